// The edit commands against the real system clipboard of an X server, shared with another
// program (xclip). Runs under a virtual X server.
#include "EditFrm.h"
#include "MainFrm.h"
#include "TMemo.h"
#include "TestSupport.h"

#include <QClipboard>
#include <QImage>
#include <QMenu>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

namespace {

// Runs xclip while our event loop keeps going, so that we can answer its requests for our text.
QByteArray runXclip(const QStringList &arguments, const QByteArray &input = {},
                    const QString &selection = u"clipboard"_qs)
{
    QProcess xclip;
    // The spy is connected before the start so that even a very quick exit is seen; its wait()
    // runs the event loop.
    QSignalSpy finished(&xclip, &QProcess::finished);
    xclip.start(u"xclip"_qs, QStringList{u"-selection"_qs, selection} + arguments);
    // Failures come back as text, so a caller's comparison fails and shows the reason.
    if (!xclip.waitForStarted())
        return "xclip did not start";
    // Only a null input, the default, leaves the channel alone; xclip -i reads until the channel
    // is closed.
    if (!input.isNull()) {
        xclip.write(input);
        xclip.closeWriteChannel();
    }
    if (!finished.wait(10000))
        return "xclip did not finish";
    return xclip.readAllStandardOutput();
}

} // namespace

// The tests share one form and memo and run in the order declared. The first one sets no text
// before it pastes and compares the whole memo, so it counts on the memo of a fresh form.
class TestX11Clipboard : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void textFromAnotherProgramEnablesPasteAndIsPasted();
    void pictureOnlyClipboardGreysPaste();
    void copyGivesAnotherProgramOurText();
    void selectingSharesTheTextAndMiddleClickPastes();
    void selectAllOffersTheWholeText_data();
    void selectAllOffersTheWholeText();
    void markedTextIsGivenAsItWasMarked_data();
    void markedTextIsGivenAsItWasMarked();

private:
    void waitForPasteState(bool enabled);

    TMainForm *form = nullptr;
    TMemo *memo = nullptr;
};

void TestX11Clipboard::initTestCase()
{
    // On another platform plugin, such as offscreen, there would be no X selection to share with
    // xclip.
    QCOMPARE(QGuiApplication::platformName(), u"xcb"_qs);
    form = TApplication::instance()->createForm<TMainForm>();
    form->resize(480, 381);
    form->show();
    form->activateWindow();
    // The window must be active before the memo can take the focus, and the tests send their keys
    // to focused().
    QVERIFY(QTest::qWaitForWindowActive(form));
    memo = form->activeEditForm()->memText;
    memo->setFocus();
    QTRY_VERIFY(memo->hasFocus());
}

void TestX11Clipboard::cleanupTestCase()
{
    delete form;
}

void TestX11Clipboard::waitForPasteState(bool enabled)
{
    // The clipboard tells of new content asynchronously; the Edit menu asks again each time it
    // is about to open.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            // The macro evaluates this lambda anew on each try, so every poll makes the menu
            // update its items before the state is read.
            emit form->mnuEdit->aboutToShow();
            return form->mnuPaste->isEnabled() == enabled;
        }(),
        10000);
}

void TestX11Clipboard::textFromAnotherProgramEnablesPasteAndIsPasted()
{
    // xclip prints nothing with -i, and stays in the background to serve the text after the
    // command returns.
    QCOMPARE(runXclip({u"-i"_qs}, "placed by xclip"), QByteArray());
    waitForPasteState(true);
    chooseMenuItem(form->mnuEdit, form->mnuPaste);
    QTRY_COMPARE_WITH_TIMEOUT(memo->text(), u"placed by xclip"_qs, 10000);
}

void TestX11Clipboard::pictureOnlyClipboardGreysPaste()
{
    QTemporaryDir folder;
    const QString picturePath = folder.filePath(u"red.png"_qs);
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QVERIFY(picture.save(picturePath));
    // Offered as image/png alone, so the clipboard has an owner but no text.
    QCOMPARE(runXclip({u"-t"_qs, u"image/png"_qs, u"-i"_qs, picturePath}), QByteArray());
    waitForPasteState(false);
    const QString before = memo->text();
    // The shortcut is tried as well as the menu item: it must leave the memo's text as it was.
    QTest::keyClick(focused(), Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(memo->text(), before);
}

void TestX11Clipboard::copyGivesAnotherProgramOurText()
{
    memo->setText(u"ours to share"_qs);
    memo->selectAll();
    chooseMenuItem(form->mnuEdit, form->mnuCopy);
    QTRY_COMPARE(QGuiApplication::clipboard()->text(), u"ours to share"_qs);
    // Here xclip asks our own process for the text, which runXclip's event loop lets us answer.
    QCOMPARE(QString::fromUtf8(runXclip({u"-o"_qs})), u"ours to share"_qs);
}

// The X11 primary selection: what is marked is offered at once, and a middle click pastes what
// another program has marked.
void TestX11Clipboard::selectingSharesTheTextAndMiddleClickPastes()
{
    memo->setText(u"pick these words"_qs);
    QTest::keyClick(focused(), Qt::Key_Home, Qt::ControlModifier);
    // Marks from the start to the next word, "pick " with its space; nothing is copied by command.
    QTest::keyClick(focused(), Qt::Key_Right, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(QString::fromUtf8(runXclip({u"-o"_qs}, {}, u"primary"_qs)), u"pick "_qs);

    QCOMPARE(runXclip({u"-i"_qs}, "marked elsewhere ", u"primary"_qs), QByteArray());
    // Until Qt has noticed the new owner, a middle click could still paste our own "pick ".
    QTRY_COMPARE_WITH_TIMEOUT(QGuiApplication::clipboard()->text(QClipboard::Selection),
                              u"marked elsewhere "_qs, 10000);
    // QTest delivers the click straight to the widget it is given, so the child under the memo's
    // middle is looked up.
    QWidget *surface = memo->childAt(QPoint(memo->width() / 2, memo->height() / 2));
    QVERIFY(surface);
    // Near the top left corner, so the text goes in before "pick".
    QTest::mouseClick(surface, Qt::MiddleButton, {}, QPoint(4, 4));
    QTRY_COMPARE_WITH_TIMEOUT(memo->text(), u"marked elsewhere pick these words"_qs, 10000);
}

void TestX11Clipboard::selectAllOffersTheWholeText_data()
{
    QTest::addColumn<QString>("command");
    QTest::newRow("ctrl+a") << u"key"_qs;
    QTest::newRow("the edit menu") << u"menu"_qs;
    QTest::newRow("the editor's own menu") << u"context menu"_qs;
}

void TestX11Clipboard::selectAllOffersTheWholeText()
{
    QFETCH(QString, command);

    memo->setText(u" pq rs"_qs);
    QTest::keyClick(focused(), Qt::Key_End);
    // Marks only "rs" first, so the primary selection is known to hold less than the whole text
    // before the command runs.
    QTest::keyClick(focused(), Qt::Key_Left, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(QString::fromUtf8(runXclip({u"-o"_qs}, {}, u"primary"_qs)), u"rs"_qs);
    if (command == u"key"_qs) {
        QTest::keyClick(focused(), Qt::Key_A, Qt::ControlModifier);
    } else if (command == u"menu"_qs) {
        chooseMenuItem(form->mnuEdit, form->mnuSelectAll);
    } else {
        QWidget *surface = memo->childAt(QPoint(memo->width() / 2, memo->height() / 2));
        QVERIFY(surface);
        bool chosen = false;
        // Queued before the click is sent, so that it can run inside the menu's event loop if the
        // menu blocks until it closes.
        QTimer::singleShot(0, [&] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            QVERIFY(menu);
            for (QAction *action : menu->actions()) {
                // Matched by its beginning, so a shortcut shown after the name does not matter.
                if (action->text().startsWith(u"Select All"_qs)) {
                    action->trigger();
                    chosen = true;
                }
            }
            menu->close();
        });
        QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(4, 4),
                                surface->mapToGlobal(QPoint(4, 4)));
        QApplication::sendEvent(surface, &click);
        // A QVERIFY that fails in the lambda leaves only the lambda; chosen then stays false and
        // the test stops here.
        QTRY_VERIFY(chosen);
    }
    QTRY_COMPARE(memo->markedText(), u" pq rs"_qs);
    QCOMPARE(QString::fromUtf8(runXclip({u"-o"_qs}, {}, u"primary"_qs)), u" pq rs"_qs);
}

void TestX11Clipboard::markedTextIsGivenAsItWasMarked_data()
{
    QTest::addColumn<QString>("caretKey");
    QTest::addColumn<QString>("edited");
    // With no caret key the mark is still there, so X replaces "these " and its space.
    QTest::newRow("typed over it") << QString() << u"keep Xwords"_qs;
    QTest::newRow("typed before it") << u"Home"_qs << u"Xkeep these words"_qs;
    QTest::newRow("typed after it") << u"End"_qs << u"keep these wordsX"_qs;
}

// The marked text is read only when another program asks for it; an edit in between, over the
// marked text or beside it, must not change what it gets.
void TestX11Clipboard::markedTextIsGivenAsItWasMarked()
{
    QFETCH(QString, caretKey);
    QFETCH(QString, edited);
    memo->setText(u"keep these words"_qs);
    QTest::keyClick(focused(), Qt::Key_Home, Qt::ControlModifier);
    QTest::keyClick(focused(), Qt::Key_Right, Qt::ControlModifier);
    // The caret went from 0 to 5, and this marks units 5 to 10, "these ".
    QTest::keyClick(focused(), Qt::Key_Right, Qt::ControlModifier | Qt::ShiftModifier);
    // A move without Shift leaves the primary selection as it was offered.
    if (caretKey == u"Home"_qs)
        QTest::keyClick(focused(), Qt::Key_Home);
    else if (caretKey == u"End"_qs)
        QTest::keyClick(focused(), Qt::Key_End);
    QTest::keyClicks(focused(), u"X"_qs);
    QCOMPARE(memo->text(), edited);
    // The same answer in all three rows, though the first has deleted those words from the memo.
    QCOMPARE(QString::fromUtf8(runXclip({u"-o"_qs}, {}, u"primary"_qs)), u"these "_qs);
}

SCRIVLO_TEST_MAIN(TestX11Clipboard)

#include "tst_x11clipboard.moc"
