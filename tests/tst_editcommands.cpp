/*
 * Drives the edit commands of a main form through menu items and keys, then checks the editors,
 * the clipboard and the toolbar. QtTest calls init before each test and cleanup after it, so a
 * test starts with a fresh, active form and leaves an empty clipboard behind. Tests reach an
 * editor by window index through memoOf and switch windows with activate, which has to come before
 * keys meant for another window. The table in enabledStates_data pairs an editor's text, marking
 * and clipboard content with the command states expected.
 */
#include "EditFrm.h"
#include "MainFrm.h"
#include "TMemo.h"
#include "TToolBar.h"
#include "TestSupport.h"

#include <QClipboard>
#include <QImage>
#include <QMdiArea>
#include <QMenu>
#include <QMimeData>

namespace {

enum class Clipboard { Empty, Text, PictureOnly };

void fillClipboard(Clipboard content)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    switch (content) {
    case Clipboard::Empty:
        clipboard->clear();
        break;
    case Clipboard::Text:
        clipboard->setText(u"from the clipboard"_qs);
        break;
    case Clipboard::PictureOnly: {
        QImage picture(4, 4, QImage::Format_RGB32);
        picture.fill(Qt::red);
        // The clipboard takes ownership of the mime data. With image data alone it is filled yet
        // holds no text, the case that must leave Paste grey.
        auto *data = new QMimeData;
        data->setImageData(picture);
        clipboard->setMimeData(data);
        break;
    }
    }
}

} // namespace

// The test table carries the enum through Qt's metatype system; the macro must stand at global
// scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(Clipboard)

class TestEditCommands : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void enabledStates_data();
    void enabledStates();
    void commandsActOnTheActiveWindowOnly();
    void copyInOneWindowPasteInAnother();
    void deleteLeavesTheClipboardAlone();
    void pasteTheClipboardThroughTheMenuKey();

private:
    // window must be the index of an existing child, and that child an edit form: the cast is not
    // checked.
    TMemo *memoOf(int window) const
    {
        return static_cast<TEditForm *>(form->mdiChild(window))->memText;
    }
    void activate(int window);
    TMainForm *form = nullptr;
};

void TestEditCommands::init()
{
    form = TApplication::instance()->createForm<TMainForm>();
    form->resize(480, 381);
    form->show();
    QVERIFY(QTest::qWaitForWindowActive(form));
}

void TestEditCommands::cleanup()
{
    delete form;
    QGuiApplication::clipboard()->clear();
}

void TestEditCommands::activate(int window)
{
    form->workspace()->setActiveSubWindow(form->mdiChild(window));
    // Focus arrives through events, so the wait is needed before a test sends keys.
    QTRY_VERIFY(memoOf(window)->hasFocus());
}

void TestEditCommands::enabledStates_data()
{
    QTest::addColumn<bool>("documentWindow");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("marked");
    QTest::addColumn<Clipboard>("clipboard");
    QTest::addColumn<QString>("enabled"); // Cut, Copy, Paste, Select All: 1 enabled, 0 greyed

    QTest::newRow("no document window, text on the clipboard")
        << false << QString() << 0 << Clipboard::Text << u"0000"_qs;
    QTest::newRow("empty editor, empty clipboard")
        << true << QString() << 0 << Clipboard::Empty << u"0000"_qs;
    QTest::newRow("empty editor, text on the clipboard")
        << true << QString() << 0 << Clipboard::Text << u"0010"_qs;
    QTest::newRow("text, nothing marked, picture on the clipboard")
        << true << u"abc"_qs << 0 << Clipboard::PictureOnly << u"0001"_qs;
    QTest::newRow("text marked") << true << u"abc"_qs << 2 << Clipboard::Empty << u"1101"_qs;
    QTest::newRow("text marked, text on the clipboard")
        << true << u"abc"_qs << 3 << Clipboard::Text << u"1111"_qs;
    // The rows with line breaks show where Select All starts: a single break is not enough, while
    // two breaks or a space are. Marking the single break still turns on Cut and Copy, hence 1100.
    QTest::newRow("only a line break") << true << u"\n"_qs << 0 << Clipboard::Empty << u"0000"_qs;
    QTest::newRow("a line break marked") << true << u"\n"_qs << 1 << Clipboard::Empty << u"1100"_qs;
    QTest::newRow("two line breaks") << true << u"\n\n"_qs << 0 << Clipboard::Empty << u"0001"_qs;
    QTest::newRow("a space") << true << u" "_qs << 0 << Clipboard::Empty << u"0001"_qs;
}

void TestEditCommands::enabledStates()
{
    QFETCH(bool, documentWindow);
    QFETCH(QString, text);
    QFETCH(int, marked);
    QFETCH(Clipboard, clipboard);
    QFETCH(QString, enabled);

    if (documentWindow) {
        TMemo *memo = memoOf(0);
        QTRY_VERIFY(memo->hasFocus());
        memo->setText(text);
        memo->select(0, marked);
    } else {
        QPointer<TMdiChildForm> only = form->mdiChild(0);
        only->close();
        // The QPointer turns null once the window is really destroyed, which may be some time
        // after close().
        QTRY_VERIFY(only.isNull());
    }
    fillClipboard(clipboard);

    // Emitting the signal brings the menu items up to date without opening the menu on screen.
    emit form->mnuEdit->aboutToShow();
    const QList<QAction *> items = {form->mnuCut, form->mnuCopy, form->mnuPaste,
                                    form->mnuSelectAll};
    QString shown;
    for (QAction *item : items)
        shown += item->isEnabled() ? u'1' : u'0';
    QCOMPARE(shown, enabled);
    QVERIFY(form->N2->isEnabled());

    // The buttons are refreshed at idle time and have no Select All among them, so the first three
    // digits of the row apply: for 1101 they must read 110.
    waitForIdleRefresh();
    QString buttons;
    for (QWidget *button : {form->ToolButton4, form->ToolButton5, form->ToolButton6})
        buttons += button->isEnabled() ? u'1' : u'0';
    QCOMPARE(buttons, enabled.left(3));
}

void TestEditCommands::commandsActOnTheActiveWindowOnly()
{
    form->actnNewExecute(nullptr);
    // Both windows get the same text and marking, so a command that reached the wrong one would
    // show. Marking 0 to 4 takes in the space after the first word, so cutting it leaves just
    // "two".
    for (int window : {0, 1}) {
        activate(window);
        memoOf(window)->setText(u"one two"_qs);
        memoOf(window)->select(0, 4);
    }
    activate(0);
    QTest::keyClick(focused(), Qt::Key_X, Qt::ControlModifier);
    QCOMPARE(memoOf(0)->text(), u"two"_qs);
    QCOMPARE(memoOf(1)->text(), u"one two"_qs);
    QCOMPARE(QGuiApplication::clipboard()->text(), u"one "_qs);

    memoOf(0)->select(0, 1);
    chooseMenuItem(form->mnuEdit, form->N2);
    QTRY_COMPARE(memoOf(0)->text(), u"wo"_qs);
    QCOMPARE(memoOf(1)->text(), u"one two"_qs);
    QCOMPARE(memoOf(1)->markedText(), u"one "_qs);
}

void TestEditCommands::copyInOneWindowPasteInAnother()
{
    QTRY_VERIFY(memoOf(0)->hasFocus());
    memoOf(0)->setText(u"shared words"_qs);
    memoOf(0)->select(0, 6);
    QTest::keyClick(focused(), Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(memoOf(0)->text(), u"shared words"_qs);

    form->actnNewExecute(nullptr);
    activate(1);
    QTest::keyClicks(focused(), u"[]"_qs);
    // Puts the caret between the two brackets, where the pasted word must land.
    QTest::keyClick(focused(), Qt::Key_Left);
    QTest::keyClick(focused(), Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(memoOf(1)->text(), u"[shared]"_qs);
}

void TestEditCommands::deleteLeavesTheClipboardAlone()
{
    QGuiApplication::clipboard()->setText(u"kept"_qs);
    memoOf(0)->setText(u"abcdef"_qs);
    // The second argument is an end position, not a length: 1 to 3 marks bc, and removing it from
    // abcdef leaves adef.
    memoOf(0)->select(1, 3);
    chooseMenuItem(form->mnuEdit, form->N2);
    QTRY_COMPARE(memoOf(0)->text(), u"adef"_qs);
    QCOMPARE(QGuiApplication::clipboard()->text(), u"kept"_qs);

    // With nothing marked Удалить does nothing at all.
    chooseMenuItem(form->mnuEdit, form->N2);
    // Lets a delayed effect of the menu item happen before the text is compared; QTRY_COMPARE
    // would pass at once on the unchanged text and prove nothing.
    QTest::qWait(0);
    QCOMPARE(memoOf(0)->text(), u"adef"_qs);

    memoOf(0)->select(0, 2);
    chooseMenuItem(form->mnuEdit, form->mnuCut);
    QTRY_COMPARE(memoOf(0)->text(), u"ef"_qs);
    QCOMPARE(QGuiApplication::clipboard()->text(), u"ad"_qs);
}

void TestEditCommands::pasteTheClipboardThroughTheMenuKey()
{
    QTRY_VERIFY(memoOf(0)->hasFocus());
    // The picture must leave the editor empty; the text pasted next proves that the key does reach
    // it.
    fillClipboard(Clipboard::PictureOnly);
    QTest::keyClick(focused(), Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(memoOf(0)->text(), QString());
    fillClipboard(Clipboard::Text);
    QTest::keyClick(focused(), Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(memoOf(0)->text(), u"from the clipboard"_qs);
    QTest::keyClick(focused(), Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(memoOf(0)->markedText(), u"from the clipboard"_qs);
}

SCRIVLO_TEST_MAIN(TestEditCommands)
#include "tst_editcommands.moc"
