/*
 * Drives the program's main window through Qt Test and checks its document windows, menus, tool
 * bar, keyboard handling, accessibility and painting. Each test and each data row gets a fresh
 * TMainForm from init(), and cleanup() deletes it and checks that no window stayed visible. Tests
 * that need real focus or geometry call showForm() first, then send keys and clicks either to the
 * native window, which routes them as real input, or straight to one widget. Much of the program's
 * work runs later from the event loop, so results are often awaited with QTRY macros or
 * waitForIdleRefresh() before they are compared. The functions ending in _data supply the rows
 * that the test of the same name fetches by column name.
 */
#include "AboutFrm.h"
#include "EditFrm.h"
#include "Exceptions.h"
#include "MainFrm.h"
#include "TAction.h"
#include "TImageList.h"
#include "TMemo.h"
#include "TMenuBar.h"
#include "TStatusBar.h"
#include "TToolBar.h"
#include "TestSupport.h"
#include "TextView.h"

#include <QAbstractEventDispatcher>
#include <QAccessible>
#include <QClipboard>
#include <QHash>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPaintEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyle>
#include <QTimer>
#include <QToolTip>

#include <memory>

namespace {

// Counts the key presses a widget receives, to tell keys that reached the editor. The presses of
// the modifier keys themselves do not count.
class KeyPressCounter : public QObject {
public:
    // Starts at zero for each counter, so a test installs a fresh one right before the key it
    // wants to follow.
    int count = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        // A key that Qt takes as a shortcut brings the widget no KeyPress, which is why this event
        // tells the editor's own keys from the menu's.
        if (event->type() != QEvent::KeyPress)
            return false;
        // QTest presses the modifiers as keys of their own: for Ctrl+N a press of Ctrl may come
        // before N. Counting it would make the editor seem to have received a shortcut that the
        // menu took.
        switch (static_cast<QKeyEvent *>(event)->key()) {
        case Qt::Key_Control:
        case Qt::Key_Shift:
        case Qt::Key_Alt:
        case Qt::Key_Meta:
            break;
        default:
            ++count;
        }
        // False lets the key go on to the widget, so that counting changes nothing in what the
        // editor does with it.
        return false;
    }
};

// Takes the close requests of a window, so that Выход can run without ending the test program.
class CloseRequests : public QObject {
public:
    // The number of close requests held back so far; tests compare it with 0 or 1 to tell whether
    // Выход ran.
    int count = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() != QEvent::Close)
            return false;
        ++count;
        // Ignoring the event refuses the close, and returning true keeps the event from the
        // window's own handler. Both the answer and the stop are needed for the window to stay
        // open without running its closing code.
        event->ignore();
        return true;
    }
};

// Renders an icon at 16 by 16 in one fixed pixel format, so that two icons compare by their pixels
// and not by how each image happens to be stored.
QImage pictureOf(const QIcon &icon)
{
    return icon.pixmap(QSize(16, 16)).toImage().convertToFormat(QImage::Format_ARGB32);
}

} // namespace

class TestMainForm : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void startsWithOneActiveUntitledDocument();
    void captionIsNeverTheTitle();
    void windowIconsAreSquarePictures_data();
    void windowIconsAreSquarePictures();
    void placementRule_data();
    void placementRule();
    void documentWindowsCascadeAndFollowAMaximisedOne();
    void closedWindowCountsUntilDestroyed();
    void systemMenuShortcutsCloseTheActiveDocumentWindow_data();
    void systemMenuShortcutsCloseTheActiveDocumentWindow();
    void hidingADocumentWindowFails();
    void editorKeysTabAndReturn();
    void scrollBarOnlyBelowTheBars();

    void actionList_data();
    void actionList();
    void menuItemsTakeFromTheirActionsOnlyWhatTheyLeaveUnset_data();
    void menuItemsTakeFromTheirActionsOnlyWhatTheyLeaveUnset();
    void toolButtonsTakePictureFromAction_data();
    void toolButtonsTakePictureFromAction();
    void toolButtonBindingFillsOnlyWhatIsUnset();
    void toolBarLayoutAtDesignedWidthAndWrapped();
    void pressedButtonShowsItsPictureMoved();
    void toolButtonsLeaveTheFocusInTheEditor();
    void tooltipsOnlyWhereShown_data();
    void tooltipsOnlyWhereShown();

    void commandsReachAssistiveTechnology();
    void toolBarReachesAssistiveTechnologyInItsOrderOnScreen_data();
    void toolBarReachesAssistiveTechnologyInItsOrderOnScreen();
    void removedToolButtonLeavesTheBar_data();
    void removedToolButtonLeavesTheBar();
    void menuChoiceRunsAfterTheMenuClosed();
    void menuClosedWithoutAChoiceGivesTheKeyboardBack_data();
    void menuClosedWithoutAChoiceGivesTheKeyboardBack();
    void menuChoiceLeavesTheKeyboardWhereTheCommandPutsIt_data();
    void menuChoiceLeavesTheKeyboardWhereTheCommandPutsIt();
    void menuBarFromTheKeyboard_data();
    void menuBarFromTheKeyboard();
    void highlightedTitleIsDrawn();
    void ctrlShortcutEndsTheMenuBarsHold_data();
    void ctrlShortcutEndsTheMenuBarsHold();
    void clickGivesTheKeyboardBackFromTheMenuBar_data();
    void clickGivesTheKeyboardBackFromTheMenuBar();
    void errorBoxEndsTheMenuBarsHold();
    void keyRoutingInTheEditor_data();
    void keyRoutingInTheEditor();
    void shortcutsReachTheMenuFromAMessageBox();
    void aboutDialogPassesShortcutsAndKeepsTheClockTicking();
    void leftAloneDrawsOnlyTheClockAndTheCaret();
    void greyedStatesWithoutDocumentWindow();
    void failureInACommandLeavesTheProgramWorking();

private:
    // Needs an active document window: activeEditForm() is used without a check for null. The
    // result changes as windows open and close, so tests that follow one editor keep its pointer
    // from before.
    TMemo *activeMemo() const { return form->activeEditForm()->memText; }
    void showForm();
    // Keys and clicks as the window system delivers them: to whatever holds the keyboard or the
    // pointer, an open menu included.
    void typeKey(Qt::Key key, Qt::KeyboardModifiers modifiers = {});
    // Takes plain ASCII text, one key click for each character.
    void typeText(const QString &text);
    void clickAt(QWidget *widget, QPoint position);
    void clickTitle(QMenu *menu);
    // Shows the main window with the keyboard in the first editor, which holds "abc" with "a"
    // marked.
    void showFormWithMarkedText();
    // Keys named as QKeySequence writes them, one after the other: "F10 Down Return".
    void typeKeys(const QString &keys);

    // Made in init() and deleted in cleanup(), so nothing a test keeps from the form may be used
    // after the test ends.
    TMainForm *form = nullptr;
};

// Runs before each test and each data row, so window counts and captions start afresh: one
// document window, Untitled1.
void TestMainForm::init()
{
    form = TApplication::instance()->createForm<TMainForm>();
}

void TestMainForm::cleanup()
{
    // Deleting the form takes its document windows with it without sending close requests through
    // the event loop, so a test that held back closing does not get in the way here.
    delete form;
    QToolTip::hideText();
    // Every window of the program went with the main window.
    for (QWidget *window : QApplication::topLevelWidgets()) {
        // Qt's tooltip label is a private class, so it can be told only by its name. It is let off
        // because hideText() may leave it on screen for a moment longer.
        const bool tooltip = window->inherits("QTipLabel");
        QVERIFY2(tooltip || !window->isVisible(), window->metaObject()->className());
    }
}

// Shows the window at a fixed size, on which the placement and layout tests rest, and waits until
// it is active, since focus and shortcuts need an active window. A QVERIFY that fails here returns
// from this helper; the calling test goes on, though it is already marked as failed.
void TestMainForm::showForm()
{
    form->resize(480, 381);
    form->show();
    QVERIFY(QTest::qWaitForWindowActive(form));
}

void TestMainForm::showFormWithMarkedText()
{
    showForm();
    TMemo *memo = activeMemo();
    // The focus reaches the editor only as events are handled. Text typed before that could go
    // elsewhere.
    QTRY_VERIFY(memo->hasFocus());
    typeText(u"abc"_qs);
    // The two numbers are a start and an end: 0 and 1 mark "a" of "abc". A letter typed next
    // replaces it, which the menu bar tests use to see whether the mark survived.
    memo->select(0, 1);
}

// Sends the key to the native window and not to a widget, so Qt itself chooses the receiver, such
// as an open popup, the menu bar or the focused editor.
void TestMainForm::typeKey(Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    QTest::keyClick(form->windowHandle(), key, modifiers);
}

void TestMainForm::typeText(const QString &text)
{
    // toLatin1() gives 0 for a character outside Latin-1, so Cyrillic text cannot be typed this
    // way.
    for (const QChar c : text)
        QTest::keyClick(form->windowHandle(), c.toLatin1());
}

void TestMainForm::typeKeys(const QString &keys)
{
    for (const QString &name : keys.split(u' ', Qt::SkipEmptyParts)) {
        // Each name must be one key that QKeySequence can read. "Shift+Del" gives Key_Delete with
        // ShiftModifier, and "F10" gives Key_F10 with no modifiers.
        const QKeyCombination key = QKeySequence(name)[0];
        typeKey(key.key(), key.keyboardModifiers());
    }
}

void TestMainForm::clickAt(QWidget *widget, QPoint position)
{
    // For a widget inside an open menu, window() is the menu itself, as a popup is a window of its
    // own. The position is mapped into that window, so the click lands in the menu and not in the
    // main window behind it.
    QWidget *window = widget->window();
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, widget->mapTo(window, position));
}

// A title has no widget of its own in the menu bar, so its place is asked from the bar by the
// action that stands for the menu.
void TestMainForm::clickTitle(QMenu *menu)
{
    clickAt(form->MainMenu, form->MainMenu->actionGeometry(menu->menuAction()).center());
}

// The document is there before the window is shown; its size and the focus are checked only
// afterwards, when the workspace has been laid out.
void TestMainForm::startsWithOneActiveUntitledDocument()
{
    QCOMPARE(form->mdiChildCount(), 1);
    TEditForm *first = form->activeEditForm();
    QVERIFY(first);
    QCOMPARE(first->caption(), u"Untitled1"_qs);
    QVERIFY(first->memText->text().isEmpty());
    showForm();
    QCOMPARE(first->geometry(), QRect(0, 0, 265, 207));
    QTRY_VERIFY(first->memText->hasFocus());
}

// The window's caption and the application's title are two separate texts, and this keeps one from
// being set from the other. The grey of the background is fixed too, whatever colours the desktop
// uses.
void TestMainForm::captionIsNeverTheTitle()
{
    showForm();
    QCOMPARE(form->windowTitle(), u"Notavo"_qs);
    QCOMPARE(TApplication::instance()->title(), u"Scrivlo"_qs);
    QCOMPARE(form->palette().color(QPalette::Window), QColor(192, 192, 192));
}

void TestMainForm::windowIconsAreSquarePictures_data()
{
    QTest::addColumn<bool>("document");
    QTest::addColumn<QStringList>("pictures");
    QStringList installed;
    // The loop runs in rising size, the same order into which the test sorts the icon's sizes
    // before comparing the lists.
    for (int side : {16, 32, 48, 64, 128, 256})
        installed << u":/icons/%1x%1/scrivlo.png"_qs.arg(side);
    QTest::newRow("main window: the centre of the landscape, as installed") << false << installed;
    QTest::newRow("document window: the page") << true << QStringList{u":/images/document.png"_qs};
}

void TestMainForm::windowIconsAreSquarePictures()
{
    QFETCH(bool, document);
    QFETCH(QStringList, pictures);
    showForm();
    const QIcon icon = document ? form->activeEditForm()->windowIcon() : form->windowIcon();
    QList<QSize> sizes;
    for (const QString &picture : std::as_const(pictures)) {
        const QImage expected = QImage(picture).convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(expected.width(), expected.height());
        sizes << expected.size();
        // Asking for a picture at its own size must give back exactly its pixels; a picture scaled
        // from another size would differ.
        QCOMPARE(icon.pixmap(expected.size()).toImage().convertToFormat(QImage::Format_ARGB32),
                 expected);
    }
    QList<QSize> available = icon.availableSizes();
    // The order of availableSizes() is not relied on, so the list is sorted by width. Comparing
    // whole lists also finds a size that the icon has beyond those expected.
    std::sort(available.begin(), available.end(),
              [](QSize a, QSize b) { return a.width() < b.width(); });
    QCOMPARE(available, sizes);
}

// The rows agree with count times 10, modulo each side of the workspace, less 10 and not below 0.
// For count 31 in 480 by 300, 310 gives 310 across and 10 down, so (300, 0). For count 30, 300
// gives 300 across and 0 down, so (290, 0), the -10 being raised to 0. A side of 0 gives 0 for
// that coordinate and must not lead to a division by zero.
void TestMainForm::placementRule_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QSize>("workspace");
    QTest::addColumn<QPoint>("topLeft");
    QTest::newRow("first") << 1 << QSize(480, 300) << QPoint(0, 0);
    QTest::newRow("second") << 2 << QSize(480, 300) << QPoint(10, 10);
    QTest::newRow("third") << 3 << QSize(480, 300) << QPoint(20, 20);
    QTest::newRow("height wraps") << 31 << QSize(480, 300) << QPoint(300, 0);
    QTest::newRow("height wraps below zero") << 30 << QSize(480, 300) << QPoint(290, 0);
    QTest::newRow("tiny workspace") << 2 << QSize(10, 5) << QPoint(0, 0);
    QTest::newRow("workspace of width 0") << 4 << QSize(0, 300) << QPoint(0, 30);
    QTest::newRow("workspace of no size") << 4 << QSize(0, 0) << QPoint(0, 0);
}

// The rule depends on nothing but the count and the workspace's size, so it is checked without
// showing a window. The count includes the window being placed: the first has count 1.
void TestMainForm::placementRule()
{
    QFETCH(int, count);
    QFETCH(QSize, workspace);
    QFETCH(QPoint, topLeft);
    QCOMPARE(TMdiChildForm::placement(count, workspace), topLeft);
}

// Opens windows through the action's handler itself, so each one exists when the call returns. The
// second and third stand 10 and 20 pixels in from the corner, in the size of the first.
void TestMainForm::documentWindowsCascadeAndFollowAMaximisedOne()
{
    showForm();
    form->actnNewExecute(nullptr);
    form->actnNewExecute(nullptr);
    QCOMPARE(form->mdiChild(1)->geometry(), QRect(10, 10, 265, 207));
    QCOMPARE(form->mdiChild(2)->geometry(), QRect(20, 20, 265, 207));
    QCOMPARE(form->activeEditForm(), form->mdiChild(2));
    QCOMPARE(form->activeEditForm()->caption(), u"Untitled3"_qs);

    // A window opened while the active one is maximised comes up maximised as well.
    form->mdiChild(2)->showMaximized();
    form->actnNewExecute(nullptr);
    QVERIFY(form->mdiChild(3)->isMaximized());

    // Both maximised windows are restored so that the next one opens at normal size. It is the
    // fifth: by the rule of placementRule(), 50 modulo 8 is 2, less 10 is below 0, so it stands at
    // (0, 0).
    form->workspace()->resize(8, 8);
    form->mdiChild(3)->showNormal();
    form->mdiChild(2)->showNormal();
    form->actnNewExecute(nullptr);
    QCOMPARE(form->mdiChild(4)->pos(), QPoint(0, 0));
}

// close() only starts the end of a window, which is destroyed later from the event loop. Until
// then mdiChildCount() still includes it, so code that counts windows while one is closing must
// expect the old number.
void TestMainForm::closedWindowCountsUntilDestroyed()
{
    showForm();
    form->actnNewExecute(nullptr);
    QPointer<TMdiChildForm> first = form->mdiChild(0);
    int countDuringClose = -1;
    // The close runs from the event loop, as it does for a user. The count is taken right after it
    // in the same callback, before a deferred deletion can be carried out.
    QTimer::singleShot(0, [&] {
        first->close();
        countDuringClose = form->mdiChildCount();
    });
    QTRY_VERIFY(first.isNull());
    QCOMPARE(countDuringClose, 2);
    QCOMPARE(form->mdiChildCount(), 1);
    QVERIFY(form->activeEditForm());
    QCOMPARE(form->activeEditForm()->caption(), u"Untitled2"_qs);

    // The number in the caption follows the count of windows and not the last number used. One
    // window is left, Untitled2, so the new one is the second and is called Untitled2 too;
    // captions are therefore no unique key.
    form->actnNewExecute(nullptr);
    QCOMPARE(form->activeEditForm()->caption(), u"Untitled2"_qs);
    QCOMPARE(form->mdiChildCount(), 2);
}

void TestMainForm::systemMenuShortcutsCloseTheActiveDocumentWindow_data()
{
    QTest::addColumn<QString>("key");
    QTest::newRow("Ctrl+W") << u"Ctrl+W"_qs;
    QTest::newRow("Ctrl+F4") << u"Ctrl+F4"_qs;
}

// As the window's close box does, with the keys its system menu shows; the main window's
// shortcuts go to its menu as before.
void TestMainForm::systemMenuShortcutsCloseTheActiveDocumentWindow()
{
    QFETCH(QString, key);
    showForm();
    form->actnNewExecute(nullptr);
    // A QPointer turns null when the window is destroyed, which is how the test sees that it is
    // gone and not merely hidden.
    QPointer<TEditForm> second = form->activeEditForm();
    QTRY_VERIFY(second->memText->hasFocus());
    QAction *close = nullptr;
    // The item is looked up by its key, so the test also fails if the key works but the menu does
    // not show it.
    for (QAction *item : second->systemMenu()->actions()) {
        if (item->shortcuts().contains(QKeySequence(key)))
            close = item;
    }
    QVERIFY2(close, "the system menu has no item with the key");

    typeKeys(key);
    QTRY_VERIFY(second.isNull());
    QCOMPARE(form->mdiChildCount(), 1);
    QCOMPARE(form->activeEditForm()->caption(), u"Untitled1"_qs);
    QTRY_VERIFY(activeMemo()->hasFocus());
    typeKeys(u"Ctrl+N"_qs);
    QCOMPARE(form->mdiChildCount(), 2);
    QTRY_VERIFY(activeMemo()->hasFocus());
    // Two presses in a row close both windows, so the key must find the next document window once
    // the first is on its way out.
    typeKeys(key + u' ' + key);
    QTRY_COMPARE(form->mdiChildCount(), 0);
    // With no document window left the key has nothing to close. It must not disturb the main
    // window, whose Ctrl+N still opens a document afterwards.
    typeKeys(key + u" Ctrl+N"_qs);
    QCOMPARE(form->mdiChildCount(), 1);
}

// Hide() raises for a document window, guard() turns the exception into an error box, and
// errorsShownBy() collects what the box said. The window must still be counted afterwards.
void TestMainForm::hidingADocumentWindowFails()
{
    const auto errors =
        errorsShownBy([&] { TApplication::guard([&] { form->activeEditForm()->Hide(); }); });
    QCOMPARE(errors.size(), 1);
    QCOMPARE(errors.first().text, u"Cannot hide an MDI Child Form."_qs);
    QCOMPARE(form->mdiChildCount(), 1);
}

void TestMainForm::editorKeysTabAndReturn()
{
    showForm();
    form->actnNewExecute(nullptr);
    TMemo *memo = activeMemo();
    QTRY_VERIFY(memo->hasFocus());
    QWidget *editor = focused();
    QTest::keyClicks(editor, u"ab"_qs);
    // Tab neither moves the focus nor enters a character, as the text compared below, "ab", a line
    // break and "c", has no tab in it. Shift+Tab arrives as Key_Backtab, hence the separate key.
    QTest::keyClick(editor, Qt::Key_Tab);
    QCOMPARE(focused(), editor);
    QTest::keyClick(editor, Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(focused(), editor);
    QTest::keyClick(editor, Qt::Key_Return);
    QTest::keyClicks(editor, u"c"_qs);
    QCOMPARE(memo->lineCount(), 2);
    QCOMPARE(memo->text(), u"ab\nc"_qs);
    QVERIFY(memo->modified());
    // A screen reader must find an editable text here, not a bare drawing area, so the role and
    // the read-only state are both checked.
    QAccessibleInterface *readable = QAccessible::queryAccessibleInterface(editor);
    QVERIFY(readable);
    QCOMPARE(readable->role(), QAccessible::EditableText);
    QVERIFY(!readable->state().readOnly);
}

void TestMainForm::scrollBarOnlyBelowTheBars()
{
    showForm();
    auto *scrollBox = form->findChild<QScrollArea *>(u"scrollBox"_qs);
    QVERIFY(scrollBox);
    // The window's height less the scroll box's is what the other parts take, so adding 47 leaves
    // the box exactly 47 pixels. Its content needs 48: at 47 the bar can move by 1, and at 48 it
    // disappears.
    form->resize(480, form->height() - scrollBox->height() + 47);
    QTRY_VERIFY(scrollBox->verticalScrollBar()->isVisible());
    QCOMPARE(scrollBox->verticalScrollBar()->maximum(), 1);
    form->resize(480, form->height() - scrollBox->height() + 48);
    QTRY_VERIFY(!scrollBox->verticalScrollBar()->isVisible());
    QVERIFY(!scrollBox->horizontalScrollBar()->isVisible());
}

// The rows hold the actions as the program creates them, not as the menus show them: the captions
// are English and most have no shortcut. An image index of -1 means no picture.
void TestMainForm::actionList_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("category");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("hint");
    QTest::addColumn<int>("imageIndex");
    QTest::addColumn<QKeySequence>("shortcut");
    const QString file = u"File"_qs;
    const QString edit = u"Edit"_qs;
    QTest::newRow("actnNew") << u"actnNew"_qs << u"TAction"_qs << file << u"&New"_qs
                             << u"Create a new text file"_qs << 0 << QKeySequence();
    QTest::newRow("actnCut") << u"actnCut"_qs << u"TEditCut"_qs << edit << u"Cu&t"_qs << u"Cut"_qs
                             << 3 << QKeySequence(u"Ctrl+X"_qs);
    QTest::newRow("actnCopy") << u"actnCopy"_qs << u"TEditCopy"_qs << edit << u"&Copy"_qs
                              << u"Copy"_qs << 4 << QKeySequence(u"Ctrl+C"_qs);
    QTest::newRow("actnOpen") << u"actnOpen"_qs << u"TAction"_qs << file << u"&Open"_qs
                              << u"Open a text file"_qs << 1 << QKeySequence();
    QTest::newRow("actnPaste") << u"actnPaste"_qs << u"TEditPaste"_qs << edit << u"&Paste"_qs
                               << u"Paste"_qs << 5 << QKeySequence(u"Ctrl+V"_qs);
    QTest::newRow("actnSelectAll") << u"actnSelectAll"_qs << u"TEditSelectAll"_qs << edit
                                   << u"Select &All"_qs << QString() << -1 << QKeySequence();
    QTest::newRow("actnSave") << u"actnSave"_qs << u"TAction"_qs << file << u"Save As..."_qs
                              << u"Save the current file as..."_qs << 2
                              << QKeySequence(u"Ctrl+S"_qs);
    QTest::newRow("actnExit") << u"actnExit"_qs << u"TAction"_qs << file << u"E&xit"_qs << QString()
                              << -1 << QKeySequence();
}

void TestMainForm::actionList()
{
    QFETCH(QString, name);
    QFETCH(QString, className);
    QFETCH(QString, category);
    QFETCH(QString, caption);
    QFETCH(QString, hint);
    QFETCH(int, imageIndex);
    QFETCH(QKeySequence, shortcut);
    const QList<TAction *> actions = {form->actnNew,  form->actnCut,   form->actnCopy,
                                      form->actnOpen, form->actnPaste, form->actnSelectAll,
                                      form->actnSave, form->actnExit};
    const auto row = QTest::currentDataTag();
    // A name that is not in the list gives position 8, one past the end, and value() then gives
    // null in place of reading outside the list. The comparison below fails for it, as 8 is no
    // index that indexOf() could find for null.
    const qsizetype position = std::find_if(actions.begin(), actions.end(),
                                            [&](TAction *a) { return a->objectName() == name; }) -
                               actions.begin();
    // The actions must be children of the list in this very order, so adding or moving one means
    // changing the list above as well.
    QCOMPARE(form->ActionList->children().indexOf(actions.value(position)), position);
    TAction *action = actions.value(position);
    QVERIFY2(action, row);
    QCOMPARE(QString::fromLatin1(action->metaObject()->className()), className);
    QCOMPARE(action->category(), category);
    QCOMPARE(action->text(), caption);
    QCOMPARE(action->hint(), hint);
    QCOMPARE(action->imageIndex(), imageIndex);
    QCOMPARE(action->shortcut(), shortcut);
    QVERIFY(action->isVisible());
}

// An item's own caption and shortcut win over its action's. mnuNew shows Новый with Ctrl+N
// although actnNew is "&New" with no shortcut, while its picture, number 0, comes from the action.
void TestMainForm::menuItemsTakeFromTheirActionsOnlyWhatTheyLeaveUnset_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QKeySequence>("shortcut");
    QTest::addColumn<int>("picture");
    QTest::newRow("mnuNew") << u"mnuNew"_qs << u"Новый"_qs << QKeySequence(u"Ctrl+N"_qs) << 0;
    QTest::newRow("mnuOpen") << u"mnuOpen"_qs << u"Открыть"_qs << QKeySequence(u"Ctrl+O"_qs) << 1;
    QTest::newRow("mnuSave") << u"mnuSave"_qs << u"Сохранить как..."_qs
                             << QKeySequence(u"Ctrl+S"_qs) << 2;
    QTest::newRow("mnuExit") << u"mnuExit"_qs << u"Выход"_qs << QKeySequence(u"Esc"_qs) << -1;
    QTest::newRow("mnuCut") << u"mnuCut"_qs << u"Вырезать"_qs << QKeySequence(u"Ctrl+X"_qs) << 3;
    QTest::newRow("mnuCopy") << u"mnuCopy"_qs << u"Копировать"_qs << QKeySequence(u"Ctrl+C"_qs)
                             << 4;
    QTest::newRow("mnuPaste") << u"mnuPaste"_qs << u"Вставить"_qs << QKeySequence(u"Ctrl+V"_qs)
                              << 5;
    QTest::newRow("N2") << u"N2"_qs << u"Удалить"_qs << QKeySequence(u"Del"_qs) << -1;
    QTest::newRow("mnuSelectAll") << u"mnuSelectAll"_qs << u"Выбрать всё"_qs
                                  << QKeySequence(u"Ctrl+A"_qs) << -1;
    QTest::newRow("mnuAbout") << u"mnuAbout"_qs << u"О..."_qs << QKeySequence() << -1;
}

void TestMainForm::menuItemsTakeFromTheirActionsOnlyWhatTheyLeaveUnset()
{
    QFETCH(QString, item);
    QFETCH(QString, caption);
    QFETCH(QKeySequence, shortcut);
    QFETCH(int, picture);
    auto *action = form->findChild<QAction *>(item);
    QVERIFY(action);
    QCOMPARE(action->text(), caption);
    QCOMPARE(action->shortcut(), shortcut);
    // A picture below 0 stands for an item that must have no icon at all, such as mnuExit, whose
    // action has image index -1.
    if (picture < 0)
        QVERIFY(action->icon().isNull());
    else
        QCOMPARE(pictureOf(action->icon()), pictureOf(form->ImageList->icon(picture)));
    QVERIFY(action->isEnabled());
}

// The names of the buttons do not follow their order or their picture: ToolButton7 is Open with
// picture 1, and ToolButton2 is Save As with picture 2.
void TestMainForm::toolButtonsTakePictureFromAction_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("picture");
    QTest::newRow("New") << u"ToolButton1"_qs << 0;
    QTest::newRow("Open") << u"ToolButton7"_qs << 1;
    QTest::newRow("Save As") << u"ToolButton2"_qs << 2;
    QTest::newRow("Cut") << u"ToolButton4"_qs << 3;
    QTest::newRow("Copy") << u"ToolButton5"_qs << 4;
    QTest::newRow("Paste") << u"ToolButton6"_qs << 5;
}

void TestMainForm::toolButtonsTakePictureFromAction()
{
    QFETCH(QString, button);
    QFETCH(int, picture);
    auto *item = form->findChild<TToolButton *>(button);
    QVERIFY(item);
    QCOMPARE(pictureOf(item->icon()), pictureOf(form->ImageList->icon(picture)));
    // A button that took the focus would draw it away from the editor, on which Cut, Copy and
    // Paste are to act.
    QCOMPARE(item->focusPolicy(), Qt::NoFocus);
}

void TestMainForm::toolButtonBindingFillsOnlyWhatIsUnset()
{
    // Declared before the two buttons, so it is destroyed after them and they never hold an action
    // that is gone.
    TAction action({"actnTry", u"File"_qs, u"&Try"_qs, u"Try it"_qs, 0, {}}, form->ImageList,
                   nullptr);
    TToolButton own;
    own.setObjectName(u"ToolButton8"_qs);
    own.setText(u"Своё"_qs);
    own.setToolTip(u"Своя подсказка"_qs);
    own.bind(&action);
    QCOMPARE(own.text(), u"Своё"_qs);
    QCOMPARE(own.toolTip(), u"Своя подсказка"_qs);

    TToolButton unset;
    unset.setObjectName(u"ToolButton9"_qs);
    // A text equal to the button's object name counts as unset, so bind() replaces it by the
    // action's caption. An own text, as on the first button, stays.
    unset.setText(u"ToolButton9"_qs);
    unset.bind(&action);
    QCOMPARE(unset.text(), u"&Try"_qs);
    QCOMPARE(unset.toolTip(), u"Try it"_qs);
    QCOMPARE(pictureOf(unset.icon()), pictureOf(form->ImageList->icon(0)));

    // The enabled state is not copied once but follows the action after binding, also for a button
    // that kept its own text and hint.
    action.setEnabled(false);
    QVERIFY(!own.isEnabled());
    QVERIFY(!unset.isEnabled());
}

void TestMainForm::toolBarLayoutAtDesignedWidthAndWrapped()
{
    showForm();
    TToolBar *bar = form->ToolBar1;
    QCOMPARE(bar->height(), 29);
    const QList<TToolButton *> order = {form->ToolButton1, form->ToolButton7, form->ToolButton2,
                                        form->ToolButton3, form->ToolButton4, form->ToolButton5,
                                        form->ToolButton6};
    QCOMPARE(bar->items(), order);
    // Buttons are 24 wide and the separator, fourth in order, is 8, starting from 1. So 73 plus 8
    // gives 81 for the button after the separator, and each further button adds 24.
    const QList<int> lefts = {1, 25, 49, 73, 81, 105, 129};
    for (int i = 0; i < order.size(); ++i) {
        const int width = i == 3 ? 8 : 24;
        QCOMPARE(order[i]->geometry(), QRect(lefts[i], 4, width, 23));
    }

    // In 60 pixels ToolButton2 would reach from 49 to 73, so it starts a new row at x 1, and y is
    // 4 plus 23, or 27. The separator wraps like a button. ToolButton4 ends at 57 and still fits;
    // ToolButton5 would end at 81 and goes to the third row at 50. The bar keeps its height of 29,
    // so wrapped rows do not make it grow.
    bar->resize(60, bar->height());
    QCOMPARE(form->ToolButton7->geometry(), QRect(25, 4, 24, 23));
    QCOMPARE(form->ToolButton2->geometry(), QRect(1, 27, 24, 23));
    QCOMPARE(form->ToolButton3->geometry(), QRect(25, 27, 8, 23));
    QCOMPARE(form->ToolButton4->geometry(), QRect(33, 27, 24, 23));
    QCOMPARE(form->ToolButton5->geometry(), QRect(1, 50, 24, 23));
    QCOMPARE(bar->height(), 29);
}

void TestMainForm::pressedButtonShowsItsPictureMoved()
{
    showForm();
    TToolButton *button = form->ToolButton1;
    // The picture's top-left corner: the first pixel that differs from the bar's background.
    const auto pictureCorner = [](const QImage &image) {
        // The background is read near the right edge at half height, where the picture is not
        // expected, so this point must stay free of it.
        const QRgb background = image.pixel(image.width() - 2, image.height() / 2);
        QPoint corner(image.width(), image.height());
        // The outer two pixels are left out, so that a frame drawn around a pressed button is not
        // taken for the picture.
        for (int y = 2; y < image.height() - 2; ++y) {
            for (int x = 2; x < image.width() - 2; ++x) {
                if (image.pixel(x, y) != background) {
                    // The smallest x and y are found apart, which gives the corner of the box
                    // around the picture: pixels at (5, 9) and (8, 4) give (5, 4). If no pixel
                    // differs, the result stays at the image's width and height.
                    corner.setX(std::min(corner.x(), x));
                    corner.setY(std::min(corner.y(), y));
                }
            }
        }
        return corner;
    };
    const QPoint atRest = pictureCorner(button->grab().toImage());
    // The scan starts at row 2, so a corner at 3 or lower down shows that the picture's top was
    // really found and not cut off by the scan.
    QVERIFY(atRest.y() >= 3);
    button->setDown(true);
    const QPoint pressed = pictureCorner(button->grab().toImage());
    // Released before the comparison, so the button does not stay down if the comparison fails.
    button->setDown(false);
    QCOMPARE(pressed, atRest + QPoint(2, 2));
}

void TestMainForm::toolButtonsLeaveTheFocusInTheEditor()
{
    showForm();
    QTRY_VERIFY(activeMemo()->hasFocus());
    // Each click must leave the keyboard in an editor: after New in the new one, after Cut in the
    // same one, whose marked text then goes to the clipboard.
    QTest::mouseClick(form->ToolButton1, Qt::LeftButton);
    QCOMPARE(form->mdiChildCount(), 2);
    QTRY_VERIFY(activeMemo()->hasFocus());
    QTest::keyClicks(focused(), u"abc"_qs);
    activeMemo()->selectAll();
    // The buttons follow the selection only when the program is idle. Without the wait Cut would
    // still be disabled and the click on it would do nothing.
    waitForIdleRefresh();
    QVERIFY(form->ToolButton5->isEnabled());
    QTest::mouseClick(form->ToolButton4, Qt::LeftButton);
    QVERIFY(activeMemo()->hasFocus());
    QVERIFY(activeMemo()->text().isEmpty());
    QCOMPARE(QGuiApplication::clipboard()->text(), u"abc"_qs);
}

// An empty tooltip means that hovering over the button must show none. That is the case for Open
// alone, though its action has a hint.
void TestMainForm::tooltipsOnlyWhereShown_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("tooltip");
    QTest::newRow("New") << u"ToolButton1"_qs << u"Новый"_qs;
    QTest::newRow("Open shows none") << u"ToolButton7"_qs << QString();
    QTest::newRow("Save As") << u"ToolButton2"_qs << u"Сохранить как..."_qs;
    QTest::newRow("Cut") << u"ToolButton4"_qs << u"Вырезать"_qs;
    QTest::newRow("Copy") << u"ToolButton5"_qs << u"Копировать"_qs;
    QTest::newRow("Paste") << u"ToolButton6"_qs << u"Вставить"_qs;
}

void TestMainForm::tooltipsOnlyWhereShown()
{
    QFETCH(QString, button);
    QFETCH(QString, tooltip);
    showForm();
    QToolTip::hideText();
    // A tooltip left over from before would be taken for this button's, above all in the row that
    // expects none.
    QTRY_VERIFY(!QToolTip::isVisible());
    auto *item = form->findChild<TToolButton *>(button);
    const QPoint inside = item->rect().center();
    // The help event is sent straight to the button, so the test need not hold the pointer still
    // and wait. The delay of 500 milliseconds is checked apart, from the style.
    QHelpEvent help(QEvent::ToolTip, inside, item->mapToGlobal(inside));
    QApplication::sendEvent(item, &help);
    if (tooltip.isEmpty()) {
        QVERIFY(!QToolTip::isVisible());
        return;
    }
    QTRY_VERIFY(QToolTip::isVisible());
    QCOMPARE(QToolTip::text(), tooltip);
    QCOMPARE(QToolTip::palette().color(QPalette::ToolTipBase), QColor(0xFF, 0xFF, 0xE1));
    QCOMPARE(QApplication::style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay), 500);
    QToolTip::hideText();
}

void TestMainForm::commandsReachAssistiveTechnology()
{
    showForm();
    waitForIdleRefresh();
    // A missing interface gives a text that no command has, so the comparison fails with a
    // readable message and not with a crash.
    const auto nameOf = [](QAccessibleInterface *item) {
        return item ? item->text(QAccessible::Name) : u"<none>"_qs;
    };
    QAccessibleInterface *cut = QAccessible::queryAccessibleInterface(form->ToolButton4);
    QCOMPARE(nameOf(cut), u"Вырезать"_qs);
    // Nothing is marked in the editor, so Cut is disabled, and a screen reader must hear of that
    // as well as of the name.
    QVERIFY(cut->state().disabled);
    QAccessibleInterface *fresh = QAccessible::queryAccessibleInterface(form->ToolButton1);
    QCOMPARE(nameOf(fresh), u"Новый"_qs);
    QVERIFY(!fresh->state().disabled);

    QAccessibleInterface *bar = QAccessible::queryAccessibleInterface(form->MainMenu);
    QVERIFY(bar);
    QStringList menus;
    for (int i = 0; i < bar->childCount(); ++i)
        menus << nameOf(bar->child(i));
    QCOMPARE(menus, QStringList({u"Файл"_qs, u"Правка"_qs, u"Помощь"_qs}));

    // The menu's items get their enabled states when the menu is about to show. Sending the signal
    // brings them up to date without opening a popup. Удалить stays enabled even with nothing
    // marked.
    emit form->mnuEdit->aboutToShow();
    QAccessibleInterface *edit = QAccessible::queryAccessibleInterface(form->mnuEdit);
    QVERIFY(edit);
    QCOMPARE(nameOf(edit->child(0)), u"Вырезать"_qs);
    QVERIFY(edit->child(0)->state().disabled);
    QCOMPARE(nameOf(edit->child(3)), u"Удалить"_qs);
    QVERIFY(!edit->child(3)->state().disabled);
}

// The index is the place on screen, not the order of creation: ToolButton7 is created last but
// stands second. The separator counts as a child too, with its own role and no name. Open has a
// name here although it shows no tooltip.
void TestMainForm::toolBarReachesAssistiveTechnologyInItsOrderOnScreen_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QAccessible::Role>("role");
    const QAccessible::Role button = QAccessible::PushButton;
    QTest::newRow("New") << 0 << u"ToolButton1"_qs << u"Новый"_qs << button;
    QTest::newRow("Open, created last") << 1 << u"ToolButton7"_qs << u"Открыть"_qs << button;
    QTest::newRow("Save As") << 2 << u"ToolButton2"_qs << u"Сохранить как..."_qs << button;
    QTest::newRow("separator") << 3 << u"ToolButton3"_qs << QString() << QAccessible::Separator;
    QTest::newRow("Cut") << 4 << u"ToolButton4"_qs << u"Вырезать"_qs << button;
    QTest::newRow("Copy") << 5 << u"ToolButton5"_qs << u"Копировать"_qs << button;
    QTest::newRow("Paste") << 6 << u"ToolButton6"_qs << u"Вставить"_qs << button;
}

void TestMainForm::toolBarReachesAssistiveTechnologyInItsOrderOnScreen()
{
    QFETCH(int, index);
    QFETCH(QString, button);
    QFETCH(QString, name);
    QFETCH(QAccessible::Role, role);
    showForm();
    waitForIdleRefresh();
    QAccessibleInterface *bar = QAccessible::queryAccessibleInterface(form->ToolBar1);
    QVERIFY(bar);
    QCOMPARE(bar->role(), QAccessible::ToolBar);
    QCOMPARE(bar->childCount(), 7);

    QAccessibleInterface *item = bar->child(index);
    QVERIFY(item);
    auto *widget = form->ToolBar1->findChild<TToolButton *>(button);
    QCOMPARE(item->object(), widget);
    QCOMPARE(item->role(), role);
    QCOMPARE(item->text(QAccessible::Name), name);
    // Compared with the widget and not with a fixed value, since which buttons are enabled depends
    // on the editor and the clipboard.
    QCOMPARE(item->state().disabled, !widget->isEnabled());
    QCOMPARE(item->parent(), bar);
    // Going down by index and back up by parent() and indexOfChild() must agree, or a screen
    // reader loses its place in the bar.
    QCOMPARE(bar->indexOfChild(item), index);
}

void TestMainForm::removedToolButtonLeavesTheBar_data()
{
    QTest::addColumn<bool>("destroyed");
    QTest::newRow("destroyed") << true;
    QTest::newRow("given to another parent") << false;
}

void TestMainForm::removedToolButtonLeavesTheBar()
{
    QFETCH(bool, destroyed);
    showForm();
    // Takes the button over from the bar, its parent, so exactly one of them may delete it. In one
    // case it is destroyed at once, which takes it off its parent; in the other it loses its
    // parent and is deleted when the test ends. After reset() the form's pointer to it must not be
    // used.
    std::unique_ptr<TToolButton> removed(form->ToolButton5);
    if (destroyed)
        removed.reset();
    else
        removed->setParent(nullptr);
    const QList<TToolButton *> order = {form->ToolButton1, form->ToolButton7, form->ToolButton2,
                                        form->ToolButton3, form->ToolButton4, form->ToolButton6};
    QCOMPARE(form->ToolBar1->items(), order);
    QCOMPARE(QAccessible::queryAccessibleInterface(form->ToolBar1)->childCount(), 6);
    // The idle refresh and the layout walk the bar's items.
    waitForIdleRefresh();
    form->ToolBar1->resize(60, form->ToolBar1->height());
    // ToolButton4 ends at 57 of 60, so ToolButton6 starts the third row, in the place that the
    // removed ToolButton5 had.
    QCOMPARE(form->ToolButton6->geometry(), QRect(1, 50, 24, 23));
}

void TestMainForm::menuChoiceRunsAfterTheMenuClosed()
{
    showForm();
    emit form->mnuFile->aboutToShow();
    // The choice is only noted while the menu counts as open: the window count stays 1 right after
    // trigger() and becomes 2 once the event loop runs. A command thus does not start inside the
    // menu's own handling.
    form->mnuNew->trigger();
    QCOMPARE(form->mdiChildCount(), 1);
    QTRY_COMPARE(form->mdiChildCount(), 2);
    QCOMPARE(form->activeEditForm()->caption(), u"Untitled2"_qs);
}

void TestMainForm::menuClosedWithoutAChoiceGivesTheKeyboardBack_data()
{
    QTest::addColumn<QString>("menu");
    QTest::addColumn<QString>("closing");
    QTest::newRow("Файл, Esc") << u"mnuFile"_qs << u"Esc"_qs;
    QTest::newRow("Правка, Esc") << u"mnuEdit"_qs << u"Esc"_qs;
    QTest::newRow("Помощь, Esc") << u"mnuHelp"_qs << u"Esc"_qs;
    QTest::newRow("Файл, a click outside") << u"mnuFile"_qs << u"click outside"_qs;
    QTest::newRow("Правка, its title clicked again") << u"mnuEdit"_qs << u"title"_qs;
}

void TestMainForm::menuClosedWithoutAChoiceGivesTheKeyboardBack()
{
    QFETCH(QString, menu);
    QFETCH(QString, closing);
    showForm();
    TMemo *memo = activeMemo();
    QTRY_VERIFY(memo->hasFocus());
    typeText(u"abc"_qs);
    auto *opened = form->findChild<QMenu *>(menu);
    clickTitle(opened);
    QTRY_COMPARE(QApplication::activePopupWidget(), opened);
    // Esc is also the shortcut of Выход. While the menu is open it must only close the menu; the
    // end of the test checks that it has its other meaning again.
    if (closing == u"Esc")
        typeKey(Qt::Key_Escape);
    else if (closing == u"title")
        clickTitle(opened);
    else
        clickAt(form->StatusBar1, form->StatusBar1->rect().center());
    QTRY_VERIFY(!QApplication::activePopupWidget());
    QVERIFY(memo->hasFocus());
    typeText(u"def"_qs);
    QCOMPARE(memo->text(), u"abcdef"_qs);
    // Esc in the editor runs Выход at once.
    CloseRequests closes;
    // Installed only now, after the menu has been closed, so the single request counted is the one
    // from the Esc that follows.
    form->installEventFilter(&closes);
    typeKey(Qt::Key_Escape);
    QCOMPARE(closes.count, 1);
}

void TestMainForm::menuChoiceLeavesTheKeyboardWhereTheCommandPutsIt_data()
{
    QTest::addColumn<QString>("keys");
    QTest::addColumn<int>("windowsAfter");
    QTest::addColumn<QString>("firstTextAfter");
    // The first editor holds "abc"; "def" is typed after the choice. No keys: the mouse chooses.
    QTest::newRow("Новый chosen with the mouse: the new editor") << QString() << 2 << u"abc"_qs;
    QTest::newRow("Новый chosen with F10 Down Return: the new editor")
        << u"F10 Down Return"_qs << 2 << u"abc"_qs;
    // Right goes to Правка, Down opens it and Up goes round its top to the last item, Выбрать всё.
    // With all of "abc" marked, the "def" typed next replaces it, so the first editor ends with
    // "def".
    QTest::newRow("Выбрать всё chosen with F10: the editor, all of it marked")
        << u"F10 Right Down Up Return"_qs << 1 << u"def"_qs;
}

void TestMainForm::menuChoiceLeavesTheKeyboardWhereTheCommandPutsIt()
{
    QFETCH(QString, keys);
    QFETCH(int, windowsAfter);
    QFETCH(QString, firstTextAfter);
    showForm();
    TMemo *first = activeMemo();
    QTRY_VERIFY(first->hasFocus());
    typeText(u"abc"_qs);
    if (keys.isEmpty()) {
        clickTitle(form->mnuFile);
        QTRY_COMPARE(QApplication::activePopupWidget(), form->mnuFile);
        // The item is clicked at its place inside the open popup, so the mouse row goes through
        // the menu's own handling and not through trigger().
        clickAt(form->mnuFile, form->mnuFile->actionGeometry(form->mnuNew).center());
    } else {
        typeKeys(keys);
    }
    // The command runs only after the menu has closed, so the count is awaited. In the row that
    // opens no window it matches at once, and the waits below do the work.
    QTRY_COMPARE(form->mdiChildCount(), windowsAfter);
    QTRY_VERIFY(!QApplication::activePopupWidget());
    QVERIFY(!form->MainMenu->holdsKeyboard());
    QTRY_VERIFY(activeMemo()->hasFocus());
    typeText(u"def"_qs);
    QCOMPARE(activeMemo()->text(), u"def"_qs);
    QCOMPARE(first->text(), firstTextAfter);
}

// An empty title means that the bar does not hold the keyboard at the end, and an empty openMenu
// that no menu is open. There are three titles, so Right three times from Файл comes back to Файл,
// and Left once goes to Помощь.
void TestMainForm::menuBarFromTheKeyboard_data()
{
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("openMenu");
    QTest::addColumn<QString>("item");
    // The editor holds "abc" with "a" marked; the keys typed after that.
    QTest::newRow("F10 highlights the first title")
        << u"F10"_qs << u"Файл"_qs << QString() << QString();
    QTest::newRow("Right moves to the next title")
        << u"F10 Right"_qs << u"Правка"_qs << QString() << QString();
    QTest::newRow("Right wraps round")
        << u"F10 Right Right Right"_qs << u"Файл"_qs << QString() << QString();
    QTest::newRow("Left wraps round") << u"F10 Left"_qs << u"Помощь"_qs << QString() << QString();
    QTest::newRow("Down opens the menu at its first item")
        << u"F10 Down"_qs << u"Файл"_qs << u"Файл"_qs << u"Новый"_qs;
    QTest::newRow("Return opens the menu")
        << u"F10 Left Return"_qs << u"Помощь"_qs << u"Помощь"_qs << u"О..."_qs;
    QTest::newRow("Down moves through the items")
        << u"F10 Down Down Down"_qs << u"Файл"_qs << u"Файл"_qs << u"Сохранить как..."_qs;
    QTest::newRow("Esc after moving through the items")
        << u"F10 Down Down Esc"_qs << u"Файл"_qs << QString() << QString();
    QTest::newRow("Up moves back")
        << u"F10 Down Down Up"_qs << u"Файл"_qs << u"Файл"_qs << u"Новый"_qs;
    QTest::newRow("Right in an open menu opens the next one")
        << u"F10 Down Right"_qs << u"Правка"_qs << u"Правка"_qs << u"Вырезать"_qs;
    QTest::newRow("Esc closes the menu and leaves its title highlighted")
        << u"F10 Down Right Esc"_qs << u"Правка"_qs << QString() << QString();
    QTest::newRow("Esc on a title gives the keyboard back")
        << u"F10 Esc"_qs << QString() << QString() << QString();
    QTest::newRow("F10 on a title gives the keyboard back")
        << u"F10 Right F10"_qs << QString() << QString() << QString();
    QTest::newRow("Esc twice from an open menu gives the keyboard back")
        << u"F10 Down Esc Esc"_qs << QString() << QString() << QString();
    QTest::newRow("a letter stays in the bar")
        << u"F10 X"_qs << u"Файл"_qs << QString() << QString();
    QTest::newRow("Del stays in the bar: Удалить does not run")
        << u"F10 Del"_qs << u"Файл"_qs << QString() << QString();
    QTest::newRow("Shift+Del stays in the bar")
        << u"F10 Shift+Del"_qs << u"Файл"_qs << QString() << QString();
    QTest::newRow("Tab stays in the bar") << u"F10 Tab"_qs << u"Файл"_qs << QString() << QString();
    QTest::newRow("F10 with Shift is not the bar's key")
        << u"Shift+F10"_qs << QString() << QString() << QString();
}

void TestMainForm::menuBarFromTheKeyboard()
{
    QFETCH(QString, keys);
    QFETCH(QString, title);
    QFETCH(QString, openMenu);
    QFETCH(QString, item);
    showFormWithMarkedText();
    TMemo *memo = activeMemo();
    CloseRequests closes;
    form->installEventFilter(&closes);

    typeKeys(keys);
    TMenuBar *bar = form->MainMenu;
    // The rows have no column for this: a highlighted title and a held keyboard go together, so
    // the title alone decides what is expected.
    const bool held = !title.isEmpty();
    QCOMPARE(bar->holdsKeyboard(), held);
    QCOMPARE(bar->highlightedTitle() ? bar->highlightedTitle()->text() : QString(), title);
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    QCOMPARE(menu ? menu->title() : QString(), openMenu);
    QCOMPARE(menu && menu->activeAction() ? menu->activeAction()->text() : QString(), item);
    // Nothing typed reached the editor, nothing ran, and Esc never ran Выход.
    QCOMPARE(memo->text(), u"abc"_qs);
    QCOMPARE(closes.count, 0);
    QCOMPARE(form->mdiChildCount(), 1);
    if (held) {
        // With a menu open the popup gets the keys, so the focus is checked only for a bare
        // highlighted title.
        if (!menu)
            QCOMPARE(QApplication::focusWidget(), bar);
        return;
    }
    QVERIFY(memo->hasFocus());
    // "d" takes the place of the marked "a" and gives "dbc". So the editor has not only the focus
    // again but also the selection it had before F10.
    typeText(u"d"_qs);
    QCOMPARE(memo->text(), u"dbc"_qs);
}

void TestMainForm::highlightedTitleIsDrawn()
{
    showForm();
    TMenuBar *bar = form->MainMenu;
    const QRect title = bar->actionGeometry(form->mnuFile->menuAction());
    // Taken before F10 as the standard for a title at rest. After Right the first title must look
    // like this again, so the highlight has to be drawn and also taken away.
    const QImage plain = bar->grab(title).toImage();
    typeKey(Qt::Key_F10);
    const QImage highlighted = bar->grab(title).toImage();
    typeKey(Qt::Key_Right);
    QCOMPARE(bar->grab(title).toImage(), plain);
    QVERIFY(highlighted != plain);
}

// A shortcut with Ctrl lets go of the bar and then runs as if typed in the editor. Plain letters
// and Del, in contrast, stay in the bar, as menuBarFromTheKeyboard_data() shows.
void TestMainForm::ctrlShortcutEndsTheMenuBarsHold_data()
{
    QTest::addColumn<QString>("keys");
    QTest::addColumn<int>("windowsAfter");
    QTest::addColumn<QString>("markedAfter");
    // The editor holds "abc" with "a" marked.
    QTest::newRow("Ctrl+N runs Новый") << u"F10 Ctrl+N"_qs << 2 << QString();
    QTest::newRow("Ctrl+A marks the editor's whole text")
        << u"F10 Right Ctrl+A"_qs << 1 << u"abc"_qs;
    QTest::newRow("Ctrl+C copies from the editor") << u"F10 Ctrl+C"_qs << 1 << u"a"_qs;
}

void TestMainForm::ctrlShortcutEndsTheMenuBarsHold()
{
    QFETCH(QString, keys);
    QFETCH(int, windowsAfter);
    QFETCH(QString, markedAfter);
    showFormWithMarkedText();
    TMemo *memo = activeMemo();
    // The clipboard outlives a test, so it is emptied first; otherwise "a" could come from an
    // earlier row.
    QGuiApplication::clipboard()->clear();

    typeKeys(keys);
    QVERIFY(!form->MainMenu->holdsKeyboard());
    QCOMPARE(form->mdiChildCount(), windowsAfter);
    QTRY_VERIFY(activeMemo()->hasFocus());
    // Where Ctrl+N opened a window, another editor is active and the mark in the first one is not
    // what the row is about, so these checks are left out.
    if (windowsAfter == 1) {
        QCOMPARE(memo->markedText(), markedAfter);
        // Only the row with Ctrl+C may fill the clipboard. It is told by the last letter of its
        // keys, so a new row whose keys end in C would be expected to copy "a" as well.
        QCOMPARE(QGuiApplication::clipboard()->text(), keys.endsWith(u"C") ? u"a"_qs : QString());
    }
}

void TestMainForm::clickGivesTheKeyboardBackFromTheMenuBar_data()
{
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("clicked");
    QTest::newRow("a click on the status bar") << u"F10"_qs << u"status bar"_qs;
    QTest::newRow("a click outside a menu opened from the keyboard")
        << u"F10 Down"_qs << u"status bar"_qs;
    QTest::newRow("a click on another title: its menu opens for the mouse")
        << u"F10"_qs << u"Правка"_qs;
}

void TestMainForm::clickGivesTheKeyboardBackFromTheMenuBar()
{
    QFETCH(QString, keys);
    QFETCH(QString, clicked);
    showForm();
    TMemo *memo = activeMemo();
    QTRY_VERIFY(memo->hasFocus());
    typeKeys(keys);
    QVERIFY(form->MainMenu->holdsKeyboard());
    if (clicked == u"status bar") {
        clickAt(form->StatusBar1, form->StatusBar1->rect().center());
    } else {
        clickTitle(form->mnuEdit);
        QTRY_COMPARE(QApplication::activePopupWidget(), form->mnuEdit);
        // This menu was opened with the mouse, so one Esc gives the keyboard straight back to the
        // editor. After opening from the keyboard, the first Esc would only go back to the title.
        typeKey(Qt::Key_Escape);
    }
    QTRY_VERIFY(!QApplication::activePopupWidget());
    QVERIFY(!form->MainMenu->holdsKeyboard());
    QVERIFY(memo->hasFocus());
    typeText(u"abc"_qs);
    QCOMPARE(memo->text(), u"abc"_qs);
}

void TestMainForm::errorBoxEndsTheMenuBarsHold()
{
    showForm();
    TMemo *memo = activeMemo();
    QTRY_VERIFY(memo->hasFocus());
    // The bar holds the keyboard when the box appears. The box takes the activation away, and the
    // bar must let go, or it would still swallow keys once the box has closed.
    typeKey(Qt::Key_F10);
    QVERIFY(form->MainMenu->holdsKeyboard());
    const auto errors = errorsShownBy([] {
        TApplication::guard([] { throw EWriteError(QStringLiteral("Stream write error")); });
    });
    QCOMPARE(errors.size(), 1);
    QVERIFY(!form->MainMenu->holdsKeyboard());
    // The window system gives the main window back its activation, and the bar hands the
    // keyboard on.
    form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form));
    QTRY_VERIFY(memo->hasFocus());
}

// Keys on a menu run the menu's command and do not reach the editor, even where the command has
// nothing to do, as Ctrl+X with no mark. Del and Shift+Del are left to the editor, and Shift+Del
// changes nothing here as no text is marked.
void TestMainForm::keyRoutingInTheEditor_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("windowsAfter");
    QTest::addColumn<QString>("textAfter");
    QTest::addColumn<bool>("reachedEditor");
    // The editor holds "abc" with the cursor at its start and nothing marked.
    QTest::newRow("Ctrl+N runs Новый")
        << int(Qt::Key_N) << int(Qt::ControlModifier) << 2 << u"abc"_qs << false;
    QTest::newRow("Ctrl+X with nothing marked does nothing")
        << int(Qt::Key_X) << int(Qt::ControlModifier) << 1 << u"abc"_qs << false;
    QTest::newRow("Ctrl+C with nothing marked does nothing")
        << int(Qt::Key_C) << int(Qt::ControlModifier) << 1 << u"abc"_qs << false;
    QTest::newRow("Del is the editor's")
        << int(Qt::Key_Delete) << int(Qt::NoModifier) << 1 << u"bc"_qs << true;
    QTest::newRow("Shift+Del is the editor's")
        << int(Qt::Key_Delete) << int(Qt::ShiftModifier) << 1 << u"abc"_qs << true;
    QTest::newRow("letters are the editor's")
        << int(Qt::Key_X) << int(Qt::NoModifier) << 1 << u"xabc"_qs << true;
    QTest::newRow("Ctrl+Z is on no menu: the editor undoes the typing")
        << int(Qt::Key_Z) << int(Qt::ControlModifier) << 1 << QString() << true;
}

void TestMainForm::keyRoutingInTheEditor()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, windowsAfter);
    QFETCH(QString, textAfter);
    QFETCH(bool, reachedEditor);
    showForm();
    TMemo *memo = activeMemo();
    QTRY_VERIFY(memo->hasFocus());
    QWidget *editor = focused();
    QTest::keyClicks(editor, u"abc"_qs);
    // Puts the cursor before "abc", so Del gives "bc" and a typed x gives "xabc".
    memo->select(0, 0);
    KeyPressCounter counter;
    editor->installEventFilter(&counter);
    QTest::keyClick(editor, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    // Taken off before the checks, so only the one key click above is counted.
    editor->removeEventFilter(&counter);
    QCOMPARE(form->mdiChildCount(), windowsAfter);
    QCOMPARE(memo->text(), textAfter);
    QCOMPARE(counter.count > 0, reachedEditor);
}

void TestMainForm::shortcutsReachTheMenuFromAMessageBox()
{
    showForm();
    TMemo *memo = activeMemo();
    QTRY_VERIFY(memo->hasFocus());
    QTest::keyClicks(focused(), u"abc"_qs);
    memo->select(1, 2);

    // A QVERIFY that fails inside the lambda leaves the lambda and not the test. The flag is set
    // after the last check in it, so a box that never came or a check that broke off shows below.
    bool checked = false;
    // Must be set up before guard() is called, since the box runs its own event loop and guard()
    // returns only once Return has closed it.
    whenModalShown([&](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        QVERIFY(box);
        // The box's focused control: its OK button.
        QWidget *focused = box->focusWidget();
        QCOMPARE(focused, box->button(QMessageBox::Ok));
        QTest::keyClick(focused, Qt::Key_N, Qt::ControlModifier);
        // The new window is now the active one, so the first must be made active again before Del,
        // or Del would act on an empty document.
        QCOMPARE(form->mdiChildCount(), 2);
        // Del outside an editor runs Удалить, which acts on the active document window.
        form->workspace()->setActiveSubWindow(form->mdiChild(0));
        QTest::keyClick(focused, Qt::Key_Delete);
        // Characters 1 to 2 were marked, the "b", so "ac" is left.
        QCOMPARE(memo->text(), u"ac"_qs);
        QVERIFY(box->isVisible());
        QSignalSpy ticks(form->Timer1, &QTimer::timeout);
        // The box's event loop must go on serving the timer, so that the clock does not stand
        // still while a message is open.
        QVERIFY(ticks.wait(2000));
        checked = true;
        QTest::keyClick(focused, Qt::Key_Return);
    });
    TApplication::guard([] { throw EWriteError(QStringLiteral("Stream write error")); });
    QVERIFY(checked);
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
}

void TestMainForm::aboutDialogPassesShortcutsAndKeepsTheClockTicking()
{
    showForm();
    TMemo *memo = activeMemo();
    memo->setText(u"abc"_qs);
    memo->select(0, 1);

    // A click as the window system delivers it, onto the New button.
    const QPoint onNew = form->ToolButton1->mapTo(form, form->ToolButton1->rect().center());
    // The same click is made once before the dialog opens. It opens a window, which proves that
    // the point hits the button; only then does it mean something that the later click opens none.
    QTest::mouseClick(form->windowHandle(), Qt::LeftButton, {}, onNew);
    QCOMPARE(form->mdiChildCount(), 2);

    bool checked = false;
    whenModalShown([&](QWidget *modal) {
        QVERIFY(qobject_cast<TAboutForm *>(modal));
        // Shown is not yet active: until then the keyboard is still in the editor behind it.
        QTRY_COMPARE(QApplication::activeWindow(), modal);
        QWidget *ok = modal->focusWidget();
        QVERIFY(ok);
        QTest::keyClick(ok, Qt::Key_N, Qt::ControlModifier);
        QCOMPARE(form->mdiChildCount(), 3);
        QVERIFY(modal->isVisible());
        // The menu bar takes no keyboard from behind a modal window.
        QTest::keyClick(ok, Qt::Key_F10);
        QVERIFY(!form->MainMenu->holdsKeyboard());
        QCOMPARE(QApplication::focusWidget(), ok);
        form->workspace()->setActiveSubWindow(form->mdiChild(0));
        QTest::keyClick(ok, Qt::Key_Delete);
        QCOMPARE(memo->text(), u"bc"_qs);
        // The main window takes no clicks of its own meanwhile.
        QTest::mouseClick(form->windowHandle(), Qt::LeftButton, {}, onNew);
        QCOMPARE(form->mdiChildCount(), 3);
        QSignalSpy ticks(form->Timer1, &QTimer::timeout);
        QVERIFY(ticks.wait(2000));
        checked = true;
        QTest::keyClick(ok, Qt::Key_Return);
    });
    chooseMenuItem(form->mnuHelp, form->mnuAbout);
    // The menu's command runs later from the event loop, so the test waits for the dialog to open,
    // be checked and close.
    QTRY_VERIFY(checked);
    QTRY_COMPARE(QApplication::activeModalWidget(), nullptr);
}

namespace {

// What each widget of a window draws while it lives. A hint that the pointer calls up is a window
// of its own.
class PaintedRegions : public QObject {
public:
    // The filter sits on the application, so it sees the paint events of widgets that are created
    // later too. It comes off by itself when the object is destroyed.
    explicit PaintedRegions(QWidget *window)
        : m_window(window)
    {
        qApp->installEventFilter(this);
    }
    // Regions add up over time, in each widget's own coordinates. They hold what was asked to be
    // redrawn, whether or not a pixel changed, which is what costs time.
    QHash<QWidget *, QRegion> painted;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *widget = qobject_cast<QWidget *>(watched);
        if (event->type() == QEvent::Paint && widget && widget->window() == m_window)
            painted[widget] += static_cast<QPaintEvent *>(event)->region();
        return false;
    }

private:
    // Not owned; the window must outlive this object.
    QWidget *m_window;
};

} // namespace

// Left alone, the program draws what changes and nothing else: the clock's text as it changes
// once a second and the blinking caret of the editor with the keyboard, not the status line's
// frames, the file panel, the bars or the other document window, whose editor runs no timer.
void TestMainForm::leftAloneDrawsOnlyTheClockAndTheCaret()
{
    // Two document windows are needed: one with the keyboard, whose caret blinks, and one behind
    // it that must stay still.
    showForm();
    typeKeys(u"Ctrl+N"_qs);
    QCOMPARE(form->mdiChildCount(), 2);
    QTRY_VERIFY(activeMemo()->hasFocus());
    typeText(u"abc"_qs);
    auto *editor = activeMemo()->findChild<TextView *>();
    auto *behind = qobject_cast<TEditForm *>(form->mdiChild(0))->memText->findChild<TextView *>();
    QVERIFY(editor && behind && behind != editor);
    // What the program had to draw until now, the panels' widths set by the first tick
    // included, is drawn before it is left alone.
    QSignalSpy ticks(form->Timer1, &QTimer::timeout);
    QVERIFY(ticks.wait(2000));
    QCoreApplication::sendPostedEvents();

    const PaintedRegions paints(form);
    // Long enough for the clock to change and the caret to blink.
    for (int tick = 0; tick < 3; ++tick)
        QVERIFY(ticks.wait(2000));
    QCoreApplication::sendPostedEvents();
    // Both must have been drawn; otherwise a program that draws nothing would pass the loop below.
    QVERIFY(paints.painted.contains(form->StatusBar1));
    QVERIFY(paints.painted.contains(editor->viewport()));
    for (auto it = paints.painted.cbegin(); it != paints.painted.cend(); ++it) {
        // Stays empty for a widget that is neither the status bar nor the active editor, so
        // whatever that widget drew is left over and fails the check.
        QRect allowed;
        // Panel 1 holds the clock. One pixel is taken off each side for its frame, which must not
        // be redrawn with the text.
        if (it.key() == form->StatusBar1)
            allowed = form->StatusBar1->panelRect(1)->adjusted(1, 1, -1, -1);
        else if (it.key() == editor->viewport())
            // A caret at a fraction of a pixel covers two, its antialiased edges one more each.
            allowed = editor->caretRect().adjusted(-2, 0, 2, 0);
        QString drawn;
        QDebug(&drawn) << it.key() << "drew" << it.value() << "beyond" << allowed;
        QVERIFY2(it.value().subtracted(allowed).isEmpty(), qPrintable(drawn));
    }
    // A timer in the editor behind would wake the program even if it drew nothing, so the lack of
    // one is checked by itself.
    QVERIFY(QAbstractEventDispatcher::instance()->registeredTimers(behind).isEmpty());
}

void TestMainForm::greyedStatesWithoutDocumentWindow()
{
    showForm();
    QPointer<TMdiChildForm> only = form->mdiChild(0);
    only->close();
    QTRY_VERIFY(only.isNull());
    // The enabled states follow the closed window only at the next idle refresh.
    waitForIdleRefresh();
    QVERIFY(!form->ToolButton4->isEnabled());
    QVERIFY(!form->ToolButton5->isEnabled());
    QVERIFY(!form->ToolButton6->isEnabled());
    QVERIFY(form->ToolButton1->isEnabled());
    QVERIFY(form->ToolButton7->isEnabled());
    QVERIFY(form->ToolButton2->isEnabled());

    emit form->mnuEdit->aboutToShow();
    // Four commands need an editor and are greyed without one. Удалить is not among them: it stays
    // enabled and must cope with having no document window.
    for (QAction *greyed : {form->mnuCut, form->mnuCopy, form->mnuPaste, form->mnuSelectAll})
        QVERIFY2(!greyed->isEnabled(), qPrintable(greyed->objectName()));
    for (QAction *enabled :
         {form->mnuNew, form->mnuOpen, form->mnuSave, form->mnuExit, form->N2, form->mnuAbout})
        QVERIFY2(enabled->isEnabled(), qPrintable(enabled->objectName()));

    // Del with no document window runs Удалить, which has nothing to act on.
    QTest::keyClick(form, Qt::Key_Delete);
    QTest::keyClick(form, Qt::Key_N, Qt::ControlModifier);
    QCOMPARE(form->mdiChildCount(), 1);
    // No window was left, so the count starts over and the caption is Untitled1 again.
    QCOMPARE(form->activeEditForm()->caption(), u"Untitled1"_qs);
}

void TestMainForm::failureInACommandLeavesTheProgramWorking()
{
    showForm();
    const auto errors = errorsShownBy([&] {
        TApplication::guard([&] {
            // The window is opened before the exception is raised and must stay: guard() reports
            // the failure but undoes nothing, so the count is 2.
            form->actnNewExecute(nullptr);
            throw EFOpenError(QStringLiteral("Cannot open file x"));
        });
    });
    QCOMPARE(errors.size(), 1);
    QCOMPARE(form->mdiChildCount(), 2);
    // As the window system delivers it: the error box took the focus with it.
    QTest::keyClick(form->windowHandle(), Qt::Key_N, Qt::ControlModifier);
    // The next command runs as usual, which shows that neither the exception nor the box left the
    // shortcuts blocked.
    QCOMPARE(form->mdiChildCount(), 3);
}

SCRIVLO_TEST_MAIN(TestMainForm)
#include "tst_mainform.moc"
