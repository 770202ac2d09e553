/*
 * Drives a shown TextView with synthetic key, mouse, wheel, drag, input method and accessibility
 * events and compares the caret, anchor, text, scroll position or pixels with what is expected.
 * Before each test and each table row init() builds a fresh, focused view in a fixed monospaced
 * font, and cleanup() destroys it and empties the clipboard. A typical test sets the text, fits
 * the view to a number of columns and rows, places the caret and then sends input. That order
 * matters: expected positions are offsets in UTF-16 units worked out from how the text wraps at
 * that width. The tables describe input as key names or as points in columns and rows, which
 * press(), pointOf() and the mouse helpers turn into events.
 */
#include "TestSupport.h"
#include "TextView.h"

#include <QAbstractEventDispatcher>
#include <QAccessible>
#include <QAccessibleEvent>
#include <QClipboard>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPaintEvent>
#include <QRandomGenerator>
#include <QRegion>
#include <QScrollBar>
#include <QStyleHints>
#include <QStyleOptionSlider>
#include <QTimer>

#include <memory>

namespace {

// A caret position with its anchor, for tables.
struct Marked {
    // Equal to position when nothing is selected and greater than it when the selection was made
    // backwards. The comparison keeps that direction, so 6..13 and 13..6 are different results
    // although they mark the same text.
    qint64 anchor;
    qint64 position;
    bool operator==(const Marked &other) const
    {
        return anchor == other.anchor && position == other.position;
    }
};

// QCOMPARE finds this overload by argument-dependent lookup when it prints a mismatch, so it has
// to stay in the namespace of Marked. A backward selection reads as "13..6". The array returned is
// allocated for the caller, and Qt Test deletes it after printing.
char *toString(const Marked &marked)
{
    return QTest::toString(QStringLiteral("%1..%2").arg(marked.anchor).arg(marked.position));
}

// A braced list cannot be streamed into a table row by itself, so this gives it the QStringList
// type that the "keys" columns are declared with. In tests that fetch a column called keys, the
// fetched variable hides this function.
QStringList keys(std::initializer_list<const char *> names)
{
    QStringList list;
    for (const char *name : names)
        list.append(QString::fromUtf8(name));
    return list;
}

// Types each item: "=text" as typed characters, anything else as a key sequence.
void press(const QStringList &keys)
{
    // Items are sent strictly in turn, so {"=cd", "Home", "=ef"} types two letters, moves and
    // types two more. An item starting with '=' cannot name a key sequence: "=" alone types an
    // empty text, which sends nothing.
    for (const QString &key : keys) {
        // Looked up again for each item, since a key may move the focus. A failed check here
        // leaves press() alone: Qt Test records the failure, but the calling test runs on to its
        // next statement.
        QWidget *focused = QApplication::focusWidget();
        QVERIFY(focused);
        if (key.startsWith(QLatin1Char('='))) {
            QTest::keyClicks(focused, key.mid(1));
            continue;
        }
        const QKeySequence sequence = QKeySequence::fromString(key);
        QVERIFY2(!sequence.isEmpty(), qPrintable(key));
        // A sequence can hold several combinations, as in "Ctrl+K, Ctrl+C", and each is clicked in
        // order with its own modifiers.
        for (int i = 0; i < sequence.count(); ++i)
            QTest::keyClick(focused, sequence[i].key(), sequence[i].keyboardModifiers());
    }
}

// Takes the calls with literals, such as press({"Ctrl+Z"}). A call like press({key}) with a
// QString goes to the other overload, because a QString does not convert to const char *.
void press(std::initializer_list<const char *> names)
{
    press(keys(names));
}

// A mouse event with the left button as the one that changed, sent straight to the widget.
void sendMouse(QWidget *widget, QEvent::Type type, const QPoint &point, Qt::MouseButtons buttons)
{
    // Qt reports no changed button for a move, and the held ones come in buttons, which describes
    // the state after the event: the left button in a press or a drag, none in a release. No
    // modifiers are sent, so Shift+clicks go through QTest instead.
    QMouseEvent event(type, point, widget->mapToGlobal(point),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

// Clicks the left button once, twice or three times at point, as the platform reports a double
// and a triple click, and keeps it down after the last press.
void clickAndHold(QWidget *widget, const QPoint &point, int clicks)
{
    // Qt sends a double-click event in place of the second press, while the third click is a plain
    // press again. Three clicks are thus press, release, double click, release, press. The last
    // release is left to the caller, who can first send moves as a drag. Values from 1 to 3 are
    // meant: 4 would send the same events as 2.
    sendMouse(widget, QEvent::MouseButtonPress, point, Qt::LeftButton);
    if (clicks >= 2) {
        sendMouse(widget, QEvent::MouseButtonRelease, point, Qt::NoButton);
        sendMouse(widget, QEvent::MouseButtonDblClick, point, Qt::LeftButton);
    }
    if (clicks == 3) {
        sendMouse(widget, QEvent::MouseButtonRelease, point, Qt::NoButton);
        sendMouse(widget, QEvent::MouseButtonPress, point, Qt::LeftButton);
    }
}

// The interval of the one timer that an object runs, itself or through the parts it is made of
// that are no widgets, 0 when it runs none, -1 with more.
int intervalOfItsTimer(QObject *object)
{
    // The dispatcher lists timers by the object that owns them. A QTimer owns its own, so the
    // children are asked too, one level deep. Child widgets are left out because a viewport or
    // scroll bar may run timers that say nothing about the view.
    const QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
    QList<QAbstractEventDispatcher::TimerInfo> timers = dispatcher->registeredTimers(object);
    for (QObject *part : object->children()) {
        if (!part->isWidgetType())
            timers += dispatcher->registeredTimers(part);
    }
    // The -1 makes a comparison with a real interval fail when two timers run at once, such as the
    // blink and the scrolling; tests that measure scrolling therefore stop the blinking first. A
    // running timer with interval 0 could not be told from none.
    return timers.isEmpty() ? 0 : timers.size() == 1 ? timers.front().interval : -1;
}

// Lines of pattern, its %1 the line's number, zero-padded to width, joined by line breaks.
QString numberedLines(const QString &pattern, int count, int width = 0)
{
    QStringList lines;
    // The last line gets no line break, so count lines hold count - 1 breaks. With "row %1" and
    // width 2, number 7 becomes "row 07": lines of equal length, six units and a break, let a test
    // find the start of a line as number times 7. Width 0 pads nothing.
    for (int i = 0; i < count; ++i)
        lines.append(pattern.arg(i, width, 10, QLatin1Char('0')));
    return lines.join(QLatin1Char('\n'));
}

// The units shown as marks, each with its label.
QList<std::pair<QString, QString>> markedUnits()
{
    // Each entry is a single UTF-16 unit. The lone low surrogates 0xDC80 to 0xDCFF are labelled by
    // their low byte, so 0xDC9F gives "x9F", while other units without a short name show their
    // code in hex. The labels also serve as names of table rows and have to differ from one
    // another, as "xFF" does from "FF".
    return {
        {QStringLiteral("\r"), QStringLiteral("CR")},
        {QString(QChar(0xDC9F)), QStringLiteral("x9F")},
        {QString(QChar(0xDC80)), QStringLiteral("x80")},
        // Apart from the form feed's.
        {QString(QChar(0xDCFF)), QStringLiteral("xFF")},
        {QStringLiteral("\u2028"), QStringLiteral("LS")},
        {QStringLiteral("\u2029"), QStringLiteral("PS")},
        {QStringLiteral("\uFDD0"), QStringLiteral("FDD0")},
        {QStringLiteral("\uFDD1"), QStringLiteral("FDD1")},
        {QStringLiteral("\uFFFC"), QStringLiteral("FFFC")},
        {QStringLiteral("\uFFFF"), QStringLiteral("FFFF")},
        {QString(QChar(0xD800)), QStringLiteral("D800")},
        {QString(QChar(0)), QStringLiteral("NUL")},
        {QStringLiteral("\x1B"), QStringLiteral("ESC")},
        {QStringLiteral("\x7F"), QStringLiteral("DEL")},
        {QStringLiteral("\f"), QStringLiteral("FF")},
        {QStringLiteral("\u0085"), QStringLiteral("0085")},
    };
}

// Where a part of a scroll bar is, as its style lays it out.
QRect partOf(const QScrollBar &bar, QStyle::SubControl part)
{
    // QScrollBar fills such an option in a protected method, so it is rebuilt here from the public
    // getters. The values have to be the bar's current ones, because the style derives the thumb,
    // and the trough on both sides of it, from them. The result is in the bar's own coordinates
    // and can go straight to a click on it.
    QStyleOptionSlider option;
    option.initFrom(&bar);
    option.subControls = QStyle::SC_All;
    option.orientation = bar.orientation();
    option.minimum = bar.minimum();
    option.maximum = bar.maximum();
    option.sliderPosition = bar.sliderPosition();
    option.sliderValue = bar.value();
    option.singleStep = bar.singleStep();
    option.pageStep = bar.pageStep();
    // Styles read the direction from this state flag too, not from the orientation alone.
    if (bar.orientation() == Qt::Horizontal)
        option.state |= QStyle::State_Horizontal;
    return bar.style()->subControlRect(QStyle::CC_ScrollBar, &option, part, &bar);
}

// What a widget painted since it was made, in its own coordinates.
class PaintedRegion : public QObject {
public:
    // Create it after earlier changes have been painted, or their regions are counted as well. Qt
    // drops the filter by itself when this object is destroyed, so nothing has to be uninstalled.
    explicit PaintedRegion(QWidget *widget) { widget->installEventFilter(this); }
    QRegion painted;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        // The regions of successive paint events are united, so the result covers everything
        // repainted since creation, in whatever number of steps.
        if (event->type() == QEvent::Paint)
            painted += static_cast<QPaintEvent *>(event)->region();
        // Returning true would swallow the event, and the widget would no longer paint what is
        // being observed.
        return false;
    }
};

// Keeps the caret from blinking while it lives, so that a view runs no timer of its own unless
// it scrolls.
class NoBlinking {
public:
    // The flash time belongs to the whole application, not to one view, so the destructor has to
    // put it back or later tests on blinking would find it switched off.
    NoBlinking() { QGuiApplication::styleHints()->setCursorFlashTime(0); }
    ~NoBlinking() { QGuiApplication::styleHints()->setCursorFlashTime(m_flashTime); }
    NoBlinking(const NoBlinking &) = delete;
    NoBlinking &operator=(const NoBlinking &) = delete;

private:
    // Read by the member initialiser, which runs before the constructor's body sets the time to 0.
    // Reading it in the body after that call would save 0 and lose the old value.
    int m_flashTime = QGuiApplication::styleHints()->cursorFlashTime();
};

// Whether position falls between the two halves of a character outside the first plane.
bool splitsPair(const QString &text, qint64 position)
{
    // The bounds come first because at() must not be called outside the text; neither the start
    // nor the end can split anything. In "a\U0001F600" position 2 has a high half before it and a
    // low half after it and splits the pair, while 1 and 3 do not.
    return position > 0 && position < text.size() && text.at(position - 1).isHighSurrogate() &&
           text.at(position).isLowSurrogate();
}

// A random text of pieces that lay out in ways of their own: both directions, marks that
// combine, tabs, characters of two units, and bytes that were no text, which are lone surrogates.
QString mixedText(QRandomGenerator &random)
{
    // The pieces are joined with nothing between them, so a lone 0xD800 followed by 0xDCC3 becomes
    // a real pair, which splitsPair() then counts as one character. A combining mark can also land
    // at the start of the text or after a line break.
    static const QStringList pieces{
        QStringLiteral("a"),
        QStringLiteral("word"),
        QStringLiteral(" "),
        QStringLiteral("\t"),
        QStringLiteral("\n"),
        QStringLiteral("\u2028"),
        QStringLiteral("\u0627\u0644"),
        QStringLiteral("\u05E9\u05DC\u05D5\u05DD"),
        QStringLiteral("\u0663\u0664"),
        QStringLiteral("\u0416"),
        QStringLiteral("e\u0301"),
        QStringLiteral("\u0301"),
        QStringLiteral("\u200F"),
        QStringLiteral("\u202E"),
        QStringLiteral("\U0001F600"),
        QStringLiteral("\U00010400"),
        QStringLiteral("\U0001D11E"),
        QString(QChar(0xDCC3)),
        QString(QChar(0xD800)),
    };
    QString text;
    // One to sixty pieces, so the text is not empty. The generator is passed in by reference, and
    // the same seed gives the same sequence of texts.
    const int count = 1 + int(random.bounded(60));
    for (int i = 0; i < count; ++i)
        text += pieces.at(random.bounded(int(pieces.size())));
    return text;
}

} // namespace

// Lets Marked be the type of a table column. The declaration has to stand at global scope, after
// the type is complete, and so outside the unnamed namespace.
Q_DECLARE_METATYPE(Marked)
Q_DECLARE_METATYPE(QStyle::SubControl)

class TestTextView : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void caretMovesThroughWrappedRows_data();
    void caretMovesThroughWrappedRows();
    void pagesTurn_data();
    void pagesTurn();
    void pagesTurnedLayOutOnlyTheRowsShown_data();
    void pagesTurnedLayOutOnlyTheRowsShown();
    void scrollBarStepsAsTheKeys_data();
    void scrollBarStepsAsTheKeys();
    void holdingTheTroughTurnsPageAfterPage();
    void keysEdit_data();
    void keysEdit();
    void tabIsNotTyped();
    void typingRepaintsWhatItChanges_data();
    void typingRepaintsWhatItChanges();
    void typingInALongLineRepaintsWhatItChanges_data();
    void typingInALongLineRepaintsWhatItChanges();
    void blinkRepaintsOnlyTheCaret();
    void onlyTheViewWithTheKeyboardBlinks();
    void typedRunsUndoAsOne();
    void arrowsCollapseAndFollowTheLineDirection_data();
    void arrowsCollapseAndFollowTheLineDirection();
    void wheelScrollsByRowsAndPages_data();
    void wheelScrollsByRowsAndPages();
    void mouseSelects_data();
    void mouseSelects();
    void pressOnTheSelectionDragsIt_data();
    void pressOnTheSelectionDragsIt();
    void clicksSelectWordsAndLines_data();
    void clicksSelectWordsAndLines();
    void wordKeysAsThePlatformEditor_data();
    void wordKeysAsThePlatformEditor();
    void clicksMarkWordsAndLinesAsThePlatformEditor_data();
    void clicksMarkWordsAndLinesAsThePlatformEditor();
    void shiftClickExtendsByTheClickedUnit_data();
    void shiftClickExtendsByTheClickedUnit();
    void dragBeyondTheEdgeScrolls_data();
    void dragBeyondTheEdgeScrolls();
    void dragFartherBeyondTheEdgeScrollsFaster_data();
    void dragFartherBeyondTheEdgeScrollsFaster();
    void dragForADropScrollsNearTheEdges_data();
    void dragForADropScrollsNearTheEdges();
    void dragForADropScrollsFasterNearerTheEdge();
    void caretNeverSplitsACharacter_data();
    void caretNeverSplitsACharacter();
    void editsLeaveTheCaretBetweenCharacters();
    void wrapNeverBreaksTheText();
    void scrollingReachesTheEnd();
    void draggingTheThumbNeverGoesBack();
    void longLineWithoutSpaces();
    void caretFarAboveTheViewInALongLine();
    void longLineKeepsItsCharactersWhole_data();
    void longLineKeepsItsCharactersWhole();
    void wordMovesGoOnThroughALongLine_data();
    void wordMovesGoOnThroughALongLine();
    void longLineBreaksAtItsSpaces();
    void longParagraphFillsItsRows();
    void runsWithoutSpacesBreakWhereTheRulesAllow_data();
    void runsWithoutSpacesBreakWhereTheRulesAllow();
    void aLongRunBreaksAfterItsHyphens();
    void wordsGoOnAcrossSegments_data();
    void wordsGoOnAcrossSegments();
    void doubleClickSelectsAWordAcrossSegments();
    void oddUnitsAreShownAsMarks_data();
    void oddUnitsAreShownAsMarks();
    void marksLookApart();
    void marksTakeThePlaceOfOneUnit_data();
    void marksTakeThePlaceOfOneUnit();
    void marksMoveOnPastThePreedit();
    void copyAndPasteKeepTheExactText();
    void pastedPlainTextKeepsItsLineBreaks();
    void pasteOutOfMemoryKeepsTheText();
    void dropInsertsText();
    void contextMenuOffersTheEditCommands();
    void menuKeyOpensTheMenuAtTheCaret();
    void selectionColoursFollowTheFocus();
    void inputMethodPreeditAndCommit();
    void clickOrDropElsewhereEndsTheComposition();
    void theCompositionStaysAtTheCaret();
    void accessibleText();

private:
    void fitColumns(int columns, int rows);
    QPoint pointOf(int row, qreal column) const;
    QImage firstRowShowing(const QString &text);

    std::unique_ptr<TextView> m_view;
};

void TestTextView::init()
{
    // The monospaced font is what makes a column a fixed width. The tables count in columns, and
    // pointOf() multiplies a column by the advance of one letter, so with a proportional font both
    // would miss.
    m_view = std::make_unique<TextView>();
    m_view->setFont(QFont(QStringLiteral("DejaVu Sans Mono"), 10));
    m_view->resize(265, 207);
    m_view->show();
    // press() sends keys to the focused widget, and the view blinks and shows active colours while
    // its window is active, so a test must not start before that. When this check fails, Qt Test
    // leaves out the test function for this row.
    QVERIFY(QTest::qWaitForWindowActive(m_view.get()));
    QCOMPARE(QApplication::focusWidget(), m_view.get());
}

void TestTextView::cleanup()
{
    // The view is itself a top-level widget, so it has to go before the last check, which then
    // catches a menu or second window that a test left behind. Emptying the clipboard matters to
    // the next test as well: the context menu test expects Paste to be disabled.
    m_view.reset();
    QGuiApplication::clipboard()->clear();
    QCOMPARE(QApplication::topLevelWidgets().size(), 0);
}

void TestTextView::fitColumns(int columns, int rows)
{
    fitTextView(*m_view, columns, rows);
}

// A point inside the left half of the character at column of row, counted from the top.
QPoint TestTextView::pointOf(int row, qreal column) const
{
    // The quarter of a column keeps the point clear of the border between two characters. A
    // fraction in column adds to it: 7 gives 7.25, where a click puts the caret before the
    // character, and 7.5 gives 7.75, where it goes after it. Rows are counted from the view's top
    // and take the middle of their height.
    const QFontMetricsF metrics(m_view->font());
    return QPoint(int(TextView::margin + (column + 0.25) * metrics.horizontalAdvance(u'x')),
                  int(TextView::margin + (row + 0.5) * metrics.height()));
}

// Ten characters to a row: "aaaa bbbb " | "cccc dddd" / "xy" / "0123456789" | "012345".
void TestTextView::caretMovesThroughWrappedRows_data()
{
    // The rows start at 0, 10, 20, 23 and 33, and the text ends at 39. Positions 19 and 22 are the
    // line breaks; the wrap at 10 takes up no position of its own.
    QTest::addColumn<qint64>("start");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<Marked>("expected");

    QTest::newRow("right") << 0LL << keys({"Right"}) << Marked{1, 1};
    QTest::newRow("right over the line break") << 19LL << keys({"Right"}) << Marked{20, 20};
    QTest::newRow("left over the line break") << 20LL << keys({"Left"}) << Marked{19, 19};
    QTest::newRow("down into a wrapped row") << 1LL << keys({"Down"}) << Marked{11, 11};
    QTest::newRow("up from a wrapped row") << 11LL << keys({"Up"}) << Marked{1, 1};
    // From 14, column 4 of the second row, the first Down stops at 22, the end of "xy". The second
    // goes to 23 + 4 = 27, where the short line's own end, column 2, would give 25.
    QTest::newRow("down keeps the column past a short line")
        << 14LL << keys({"Down", "Down"}) << Marked{27, 27};
    // An edit forgets the column kept through moves up and down: the next move starts from
    // where the caret is after it.
    QTest::newRow("typing after down forgets the column")
        << 14LL << keys({"Down", "=z", "Down"}) << Marked{27, 27};
    // Down reaches 22, and Backspace leaves "x" with the caret at 21, one column in, while the
    // digits now start at 22. Down then gives 23; a column kept at 4 would give 26. In the row
    // above, "xyz" leaves the caret at column 3 and the digits at 24, which makes 27 where the
    // kept column would make 28.
    QTest::newRow("backspace after down forgets the column")
        << 14LL << keys({"Down", "Backspace", "Down"}) << Marked{23, 23};
    QTest::newRow("down on the last row stays") << 35LL << keys({"Down"}) << Marked{35, 35};
    QTest::newRow("up on the first row stays") << 3LL << keys({"Up"}) << Marked{3, 3};
    // Plain Down has no row to go to and leaves the caret at 35, but with Shift the rest of the
    // row is marked, up to 39. Up on the first row differs from Shift+Up in the same way.
    QTest::newRow("shift+down on the last row marks to the end")
        << 35LL << keys({"Shift+Down"}) << Marked{35, 39};
    QTest::newRow("shift+up on the first row marks to the start")
        << 3LL << keys({"Shift+Up"}) << Marked{3, 0};
    QTest::newRow("home goes to the start of the row") << 12LL << keys({"Home"}) << Marked{10, 10};
    // Position 10 would already be the start of the next row, so End stops at 9, in front of the
    // space that the row broke at.
    QTest::newRow("end stops before the space the row broke at")
        << 0LL << keys({"End"}) << Marked{9, 9};
    QTest::newRow("end of the line's last row") << 10LL << keys({"End"}) << Marked{19, 19};
    QTest::newRow("word right") << 0LL << keys({"Ctrl+Right"}) << Marked{5, 5};
    QTest::newRow("word left") << 7LL << keys({"Ctrl+Left"}) << Marked{5, 5};
    QTest::newRow("word right at the end of a line")
        << 19LL << keys({"Ctrl+Right"}) << Marked{20, 20};
    QTest::newRow("start of text") << 30LL << keys({"Ctrl+Home"}) << Marked{0, 0};
    QTest::newRow("end of text") << 3LL << keys({"Ctrl+End"}) << Marked{39, 39};
    // Eight rows fit and the text has five, so there is no page to turn and the caret goes to the
    // outermost row in its own column: 33 + 1 = 34. Page Up from 30, column 7, gives 0 + 7 = 7.
    QTest::newRow("page down with the end in view goes to the last row")
        << 1LL << keys({"PgDown"}) << Marked{34, 34};
    QTest::newRow("page up on the first page goes to the first row")
        << 30LL << keys({"PgUp"}) << Marked{7, 7};
    QTest::newRow("select right") << 2LL << keys({"Shift+Right", "Shift+Right"}) << Marked{2, 4};
    QTest::newRow("select down") << 2LL << keys({"Shift+Down"}) << Marked{2, 12};
    QTest::newRow("select a word back") << 9LL << keys({"Ctrl+Shift+Left"}) << Marked{9, 5};
    QTest::newRow("select to the end") << 20LL << keys({"Ctrl+Shift+End"}) << Marked{20, 39};
    QTest::newRow("moving drops the selection at its edge")
        << 2LL << keys({"Shift+Right", "Right"}) << Marked{3, 3};
}

void TestTextView::caretMovesThroughWrappedRows()
{
    QFETCH(qint64, start);
    QFETCH(QStringList, keys);
    QFETCH(Marked, expected);

    m_view->setText(u"aaaa bbbb cccc dddd\nxy\n0123456789012345");
    // Fitted before the caret is placed and moved, because Up, Down, Home and End depend on where
    // the rows break. At another width the expected offsets would not hold.
    fitColumns(10, 8);
    m_view->setSelection(start, start);
    press(keys);
    QCOMPARE((Marked{m_view->anchor(), m_view->position()}), expected);
}

void TestTextView::pagesTurn_data()
{
    QTest::addColumn<bool>("wrapped");
    QTest::addColumn<qint64>("start");
    QTest::addColumn<QStringList>("keys");
    // The row shown at the top afterwards, and where the caret and the anchor are.
    QTest::addColumn<qint64>("top");
    QTest::addColumn<Marked>("expected");

    // Seven rows to a page and forty rows, so the last page starts at row 33. Wrapped: each
    // line "aaaa bbbb cccc dddd" takes two rows; unwrapped: each line "row NN" takes one.
    const auto at = [](int row, int column) {
        // A line of 19 units and its break makes 20, and its second row starts 10 in. Row 7,
        // column 2 is therefore 7 / 2 * 20 + 10 + 2 = 72.
        return qint64(row / 2 * 20 + row % 2 * 10 + column);
    };
    const auto onLine = [](int line, int column) {
        return qint64(line * 7 + column);
    };
    const qint64 row3 = at(3, 2);
    QTest::newRow("the row cut off at the bottom comes to the top")
        << true << at(0, 2) << keys({"PgDown"}) << at(7, 0) << Marked{at(7, 2), at(7, 2)};
    // The caret stands three rows below the top. The top goes from row 0 to row 7, and the caret
    // lands at the same height, on row 7 + 3 = 10.
    QTest::newRow("the caret keeps its height in the view")
        << true << row3 << keys({"PgDown"}) << at(7, 0) << Marked{at(10, 2), at(10, 2)};
    QTest::newRow("page by page") << true << row3 << keys({"PgDown", "PgDown"}) << at(14, 0)
                                  << Marked{at(17, 2), at(17, 2)};
    QTest::newRow("page up comes back") << true << row3 << keys({"PgDown", "PgDown", "PgUp"})
                                        << at(7, 0) << Marked{at(10, 2), at(10, 2)};
    // Full pages would put the top at rows 7, 14, 21, 28 and 35, but forty rows with seven shown
    // let it go no further than 33. The caret keeps its three rows below that and lands on 36.
    QTest::newRow("the last page is turned to short")
        << true << row3 << keys({"PgDown", "PgDown", "PgDown", "PgDown", "PgDown"}) << at(33, 0)
        << Marked{at(36, 2), at(36, 2)};
    QTest::newRow("with the end in view the caret goes to the last row")
        << true << row3 << keys({"PgDown", "PgDown", "PgDown", "PgDown", "PgDown", "PgDown"})
        << at(33, 0) << Marked{at(39, 2), at(39, 2)};
    // The sixth Page Down has no page left and sends the caret to row 39, six rows below the top.
    // Page Up moves the top from 33 to 26 and puts the caret on 29, three rows below it: the
    // height remembered is the one from before the jump to the last row.
    QTest::newRow("from the last row page up comes back to the caret's height")
        << true << row3
        << keys({"PgDown", "PgDown", "PgDown", "PgDown", "PgDown", "PgDown", "PgUp"}) << at(26, 0)
        << Marked{at(29, 2), at(29, 2)};
    QTest::newRow("on the first page the caret goes to the first row")
        << true << row3 << keys({"PgUp"}) << at(0, 0) << Marked{at(0, 2), at(0, 2)};
    QTest::newRow("shift+page down keeps the anchor")
        << true << row3 << keys({"Shift+PgDown"}) << at(7, 0) << Marked{row3, at(10, 2)};
    QTest::newRow("shift+page down and up come back")
        << true << row3 << keys({"Shift+PgDown", "Shift+PgUp"}) << at(0, 0) << Marked{row3, row3};
    QTest::newRow("shift+page up on the first page marks to the first row")
        << true << row3 << keys({"Shift+PgUp"}) << at(0, 0) << Marked{row3, at(0, 2)};
    // After the first page the top is row 7 and the caret is on row 10. Down takes it to 11, so
    // the height is now four rows, and the next page gives a top of 14 and a caret on 18. With the
    // old height it would be 17.
    QTest::newRow("another move forgets the height")
        << true << row3 << keys({"PgDown", "Down", "PgDown"}) << at(14, 0)
        << Marked{at(18, 2), at(18, 2)};
    QTest::newRow("unwrapped lines") << false << onLine(2, 3) << keys({"PgDown"}) << onLine(7, 0)
                                     << Marked{onLine(9, 3), onLine(9, 3)};
    QTest::newRow("unwrapped lines to the last row")
        << false << onLine(2, 3)
        << keys({"PgDown", "PgDown", "PgDown", "PgDown", "PgDown", "PgDown"}) << onLine(33, 0)
        << Marked{onLine(39, 3), onLine(39, 3)};
    QTest::newRow("unwrapped lines back to the first row")
        << false << onLine(2, 3) << keys({"PgDown", "PgUp", "PgUp"}) << onLine(0, 0)
        << Marked{onLine(0, 3), onLine(0, 3)};
}

void TestTextView::pagesTurn()
{
    QFETCH(bool, wrapped);
    QFETCH(qint64, start);
    QFETCH(QStringList, keys);
    QFETCH(qint64, top);
    QFETCH(Marked, expected);

    // Both texts come to forty rows: twenty lines that wrap into two, or forty that do not wrap.
    // The last page therefore starts at the same row in either case.
    QStringList lines;
    for (int i = 0; i < (wrapped ? 20 : 40); ++i)
        lines.append(wrapped ? QStringLiteral("aaaa bbbb cccc dddd")
                             : QStringLiteral("row %1").arg(i, 2, 10, QLatin1Char('0')));
    m_view->setText(lines.join(QLatin1Char('\n')));
    fitColumns(10, 7);
    m_view->setSelection(start, start);
    press(keys);
    // Reads which row is at the top: the point is one pixel into the first row and at the left
    // border of the view, so the position found is the start of that row. Other tests read the
    // scroll position the same way, since the scroll bar's value does not tell rows exactly.
    QCOMPARE(m_view->positionAt(QPointF(0, TextView::margin + 1)), top);
    QCOMPARE((Marked{m_view->anchor(), m_view->position()}), expected);
}

void TestTextView::pagesTurnedLayOutOnlyTheRowsShown_data()
{
    QTest::addColumn<bool>("down");
    QTest::newRow("page down from the start") << true;
    QTest::newRow("page up from the end") << false;
}

// Page Down or Up held, or pressed many times at once, passes over rows that are never shown:
// they are measured, and only the rows that end up on screen are laid out.
void TestTextView::pagesTurnedLayOutOnlyTheRowsShown()
{
    QFETCH(bool, down);
    const qint64 lines = 20000;
    m_view->setText(numberedLines(QStringLiteral("line %1"), int(lines), 5));
    fitColumns(20, 40);
    const QString key = down ? QStringLiteral("PgDown") : QStringLiteral("PgUp");
    // Home brings the caret to the start of the last line, since the final comparison is with the
    // start of a line.
    if (!down)
        press({"Ctrl+End", "Home"});
    // The counter runs on through the life of the layouts, so what was laid out to show the text,
    // and to get to the end, is left out by taking the difference.
    const qint64 laidOut = m_view->layouts().segmentsLaidOut();
    const int turns = 200;
    // The first turn measures how many rows a page has instead of assuming it, and the remaining
    // turns are checked against that number. The lower limit of 35 makes sure that the view really
    // took about the forty rows asked for.
    press({key});
    const qint64 rowsToPage = down ? m_view->buffer().lineAt(m_view->position())
                                   : lines - 1 - m_view->buffer().lineAt(m_view->position());
    QCOMPARE_GE(rowsToPage, 35);
    press(QStringList(turns - 1, key));
    // With forty rows to a page, 200 turns pass 8000 of the 20000 lines. The end of the text is
    // not reached, and the caret moves by the same number of lines in each turn.
    const qint64 line = down ? turns * rowsToPage : lines - 1 - turns * rowsToPage;
    QCOMPARE(m_view->position(), m_view->buffer().lineStart(line));
    // The caret began in the top row and keeps its height in the view, so it has to be the first
    // position shown.
    if (down)
        QCOMPARE(m_view->positionAt(QPointF(0, TextView::margin + 1)), m_view->position());
    // Two segments a turn allow for what a turn needs at its edges. Laying out the rows passed
    // over would take a segment for each short line, about 8000 at forty rows to a page, against a
    // limit of 400.
    QCOMPARE_LE(m_view->layouts().segmentsLaidOut() - laidOut, 2 * turns);
}

void TestTextView::scrollBarStepsAsTheKeys_data()
{
    QTest::addColumn<bool>("fromTheEnd");
    // The part of the bar clicked; with none, the key pressed on the bar, or without a key a
    // step of the wheel over it, down from the start or up from the end.
    QTest::addColumn<QStyle::SubControl>("part");
    QTest::addColumn<int>("key");
    // The row shown at the top afterwards.
    QTest::addColumn<qint64>("top");

    // As for the pages: seven rows to a page, forty rows, two to each line of twenty units.
    const auto at = [](int row) {
        return qint64(row / 2 * 20 + row % 2 * 10);
    };
    const QStyle::SubControl none = QStyle::SC_None;
    QTest::newRow("below the thumb turns a page as Page Down")
        << false << QStyle::SC_ScrollBarAddPage << 0 << at(7);
    // From the end of the text the top row is 33, so a page up gives 33 - 7 = 26. An arrow gives
    // 32 and a step of the wheel 30 from the same start.
    QTest::newRow("above the thumb turns a page as Page Up")
        << true << QStyle::SC_ScrollBarSubPage << 0 << at(26);
    QTest::newRow("the arrow down scrolls a row")
        << false << QStyle::SC_ScrollBarAddLine << 0 << at(1);
    QTest::newRow("the arrow up scrolls a row")
        << true << QStyle::SC_ScrollBarSubLine << 0 << at(32);
    QTest::newRow("page down on the bar") << false << none << int(Qt::Key_PageDown) << at(7);
    QTest::newRow("page up on the bar") << true << none << int(Qt::Key_PageUp) << at(26);
    QTest::newRow("down on the bar") << false << none << int(Qt::Key_Down) << at(1);
    // As over the text, three rows a step of the wheel.
    QTest::newRow("the wheel down over the bar") << false << none << 0 << at(3);
    QTest::newRow("the wheel up over the bar") << true << none << 0 << at(30);
}

// The bar's value is only an estimate of the rows, which is more than there are here.
void TestTextView::scrollBarStepsAsTheKeys()
{
    QFETCH(bool, fromTheEnd);
    QFETCH(QStyle::SubControl, part);
    QFETCH(int, key);
    QFETCH(qint64, top);

    QStringList lines(20, QStringLiteral("aaaa bbbb cccc dddd"));
    m_view->setText(lines.join(QLatin1Char('\n')));
    fitColumns(10, 7);
    if (fromTheEnd)
        press({"Ctrl+End"});
    // Scrolling by the bar moves what is shown and nothing else, so the caret and anchor are
    // compared with this at the end, even where the caret has left the view.
    const Marked caret{m_view->anchor(), m_view->position()};
    QScrollBar *bar = m_view->verticalScrollBar();
    if (part != QStyle::SC_None) {
        // The trough and arrows are located just before the click, because the thumb's place, and
        // with it the middle of the trough, depends on where the view is scrolled.
        QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, partOf(*bar, part).center());
    } else if (key != 0) {
        QTest::keyClick(bar, Qt::Key(key));
    } else {
        const QPoint middle = bar->rect().center();
        // A positive wheel delta scrolls up, so the step is positive from the end of the text and
        // negative from its start.
        const QPoint step(0, fromTheEnd ? QWheelEvent::DefaultDeltasPerStep
                                        : -QWheelEvent::DefaultDeltasPerStep);
        QWheelEvent wheel(middle, bar->mapToGlobal(middle), QPoint(), step, Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(bar, &wheel);
    }
    QCOMPARE(m_view->positionAt(QPointF(0, TextView::margin + 1)), top);
    QCOMPARE((Marked{m_view->anchor(), m_view->position()}), caret);
}

void TestTextView::holdingTheTroughTurnsPageAfterPage()
{
    QStringList lines(20, QStringLiteral("aaaa bbbb cccc dddd"));
    m_view->setText(lines.join(QLatin1Char('\n')));
    fitColumns(10, 7);
    QScrollBar *bar = m_view->verticalScrollBar();
    const QRect trough = partOf(*bar, QStyle::SC_ScrollBarAddPage);
    // The thumb reaches this end of the trough last, which leaves the held button room to turn
    // several pages.
    const QPoint nearTheEnd(trough.center().x(), trough.bottom() - 1);
    const auto top = [this] {
        return m_view->positionAt(QPointF(0, TextView::margin + 1));
    };
    QList<qint64> tops{top()};
    // The view takes each step first, as it listened first.
    connect(bar, &QAbstractSlider::actionTriggered, this, [&] { tops.append(top()); });
    QTest::mousePress(bar, Qt::LeftButton, Qt::NoModifier, nearTheEnd);
    // Four entries are the starting row and three turns. The turns come from the bar's own repeat
    // timer while the button stays down, so the test waits on the event loop and not for a fixed
    // time.
    QTRY_VERIFY(tops.size() >= 4);
    QTest::mouseRelease(bar, Qt::LeftButton, Qt::NoModifier, nearTheEnd);
    // Seven rows a page, up to the last page, which starts at row 33.
    const qint64 lastPageTop = 16 * 20 + 10;
    // Each row here starts ten units after the one before, so a page of seven rows is 70 units and
    // the tops run 0, 70, 140, 210, 280, 330. The limit covers a last page that is turned to
    // short.
    for (qsizetype i = 1; i < tops.size(); ++i)
        QCOMPARE(tops[i], std::min(tops[i - 1] + 70, lastPageTop));
    QCOMPARE(m_view->position(), 0);
}

void TestTextView::keysEdit_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<Marked>("marked");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<qint64>("caret");

    const QString ab = QStringLiteral("ab");
    // Whatever modifier is held with Return or Enter, the text gets the same plain line break. A
    // row for each key shows by name which one failed.
    for (const char *key : {"Return", "Enter", "Shift+Return", "Ctrl+Return", "Alt+Return",
                            "Shift+Enter", "Ctrl+Shift+Return"}) {
        QTest::addRow("%s starts a line", key)
            << ab << Marked{1, 1} << keys({key}) << QStringLiteral("a\nb") << 2LL;
    }
    QTest::newRow("typing replaces the selection")
        << QStringLiteral("abcd") << Marked{1, 3} << keys({"=xy"}) << QStringLiteral("axyd") << 3LL;
    QTest::newRow("backspace") << ab << Marked{2, 2} << keys({"Backspace"}) << QStringLiteral("a")
                               << 1LL;
    QTest::newRow("backspace takes a pair whole")
        << QStringLiteral("a\U0001F600") << Marked{3, 3} << keys({"Backspace"})
        << QStringLiteral("a") << 1LL;
    QTest::newRow("backspace joins lines")
        << QStringLiteral("a\nb") << Marked{2, 2} << keys({"Backspace"}) << ab << 1LL;
    QTest::newRow("delete") << ab << Marked{0, 0} << keys({"Del"}) << QStringLiteral("b") << 0LL;
    // The selection runs backwards from 3 to 1. The edit has to take the smaller end as its start,
    // and the caret ends there, at 1.
    QTest::newRow("delete the selection")
        << QStringLiteral("abcd") << Marked{3, 1} << keys({"Del"}) << QStringLiteral("ad") << 1LL;
    QTest::newRow("ctrl+backspace takes the word before")
        << QStringLiteral("one two") << Marked{7, 7} << keys({"Ctrl+Backspace"})
        << QStringLiteral("one ") << 4LL;
    QTest::newRow("ctrl+del takes the word after")
        << QStringLiteral("one two") << Marked{0, 0} << keys({"Ctrl+Del"}) << QStringLiteral("two")
        << 0LL;
    // Shift+Del leaves "cd" and puts "ab" on the clipboard, End goes to 2, and the paste there
    // gives "cdab" with the caret at 4.
    QTest::newRow("shift+del cuts, shift+insert pastes")
        << QStringLiteral("abcd") << Marked{0, 2} << keys({"Shift+Del", "End", "Shift+Ins"})
        << QStringLiteral("cdab") << 4LL;
    QTest::newRow("ctrl+insert copies")
        << QStringLiteral("abcd") << Marked{0, 2} << keys({"Ctrl+Ins", "End", "Shift+Ins"})
        << QStringLiteral("abcdab") << 6LL;
    QTest::newRow("ctrl+x, ctrl+v")
        << QStringLiteral("abcd") << Marked{2, 4} << keys({"Ctrl+X", "Home", "Ctrl+V"})
        << QStringLiteral("cdab") << 2LL;
    QTest::newRow("insert alone changes nothing")
        << ab << Marked{1, 1} << keys({"Ins", "=x"}) << QStringLiteral("axb") << 2LL;
    QTest::newRow("ctrl+a selects all")
        << ab << Marked{1, 1} << keys({"Ctrl+A", "=z"}) << QStringLiteral("z") << 1LL;
    QTest::newRow("undo and redo") << ab << Marked{2, 2} << keys({"=cd", "Ctrl+Z", "Ctrl+Shift+Z"})
                                   << QStringLiteral("abcd") << 4LL;
    QTest::newRow("redo by ctrl+y")
        << ab << Marked{2, 2} << keys({"=c", "Ctrl+Z", "Ctrl+Y"}) << QStringLiteral("abc") << 3LL;
    // Typing and deleting are separate steps even when one directly follows the other, so undo
    // brings back the "i" and leaves the eleven typed characters in place.
    QTest::newRow("one undo takes back only the backspace after typing")
        << QString() << Marked{0, 0} << keys({"=abc def ghi", "Backspace", "Ctrl+Z"})
        << QStringLiteral("abc def ghi") << 11LL;
    QTest::newRow("one undo takes back only the typing after backspace")
        << QString() << Marked{0, 0}
        << keys({"=abc def ghi", "Backspace", "Backspace", "=XY", "Ctrl+Z"})
        << QStringLiteral("abc def g") << 9LL;
    // Typing inside the text gives "abc XYdef" with the caret at 6. Backspace removes the "Y", and
    // one undo restores it with the caret behind it, at 6 again.
    QTest::newRow("one undo takes back only a backspace inside typing")
        << QStringLiteral("abc def") << Marked{4, 4} << keys({"=XY", "Backspace", "Ctrl+Z"})
        << QStringLiteral("abc XYdef") << 6LL;
    // What keeps a run going is that typing resumes at the position where it stopped, with no edit
    // in between. Moves alone do not end it, so one undo takes back "cd" and "ef" together.
    QTest::newRow("typing goes on after the caret went away and came back")
        << ab << Marked{2, 2} << keys({"=cd", "Left", "Left", "Right", "Right", "=ef", "Ctrl+Z"})
        << ab << 2LL;
    QTest::newRow("typing goes on after a move by words and back")
        << ab << Marked{2, 2} << keys({"=cd", "Ctrl+Left", "Ctrl+Right", "=ef", "Ctrl+Z"}) << ab
        << 2LL;
    QTest::newRow("typing elsewhere is a step of its own")
        << ab << Marked{2, 2} << keys({"=cd", "Home", "=ef", "Ctrl+Z"}) << QStringLiteral("abcd")
        << 0LL;
    // Here the caret is back at the end of what was typed, but "a" was deleted meanwhile. The new
    // letters therefore form a step of their own: the text before them is "bcd", and undo puts the
    // caret at 3.
    QTest::newRow("typing back where a run ended after an edit between is a step of its own")
        << ab << Marked{2, 2} << keys({"=cd", "Home", "Del", "End", "=ef", "Ctrl+Z"})
        << QStringLiteral("bcd") << 3LL;
    QTest::newRow("backspace goes on after the caret went away and came back")
        << QStringLiteral("abcdef") << Marked{4, 4}
        << keys({"Backspace", "Left", "Right", "Backspace", "Ctrl+Z"}) << QStringLiteral("abcdef")
        << 4LL;
    QTest::newRow("typing over a selection and on undoes as one")
        << QStringLiteral("abc def") << Marked{0, 7} << keys({"=Z", "=QQ", "Ctrl+Z"})
        << QStringLiteral("abc def") << 7LL;
    // Three deletions at 1 leave "aef". Undo puts back "bcd" in one step and leaves the caret
    // behind the restored text, at 1 + 3 = 4, not at 1 where the keys were pressed.
    QTest::newRow("a delete run undoes as one")
        << QStringLiteral("abcdef") << Marked{1, 1} << keys({"Del", "Del", "Del", "Ctrl+Z"})
        << QStringLiteral("abcdef") << 4LL;
    QTest::newRow("a delete run after typing undoes apart from it")
        << QStringLiteral("abcd") << Marked{1, 1} << keys({"=q", "Del", "Del", "Ctrl+Z"})
        << QStringLiteral("aqbcd") << 4LL;
    // The first Del removes the typed "q" and the second the "b" that was in the text before. They
    // do not join into one run, so one undo restores "b" alone: the text is "abcd" again, with the
    // caret at 2.
    QTest::newRow("deleting a typed character and then the text after is two steps")
        << QStringLiteral("abcd") << Marked{1, 1} << keys({"=q", "Left", "Del", "Del", "Ctrl+Z"})
        << QStringLiteral("abcd") << 2LL;
    // "a" and "c" were typed in one run and "b" later between them, so neighbours in "abc" stem
    // from different runs, and the three deletions are three steps. The first undo restores "c",
    // the second "b" before it, which leaves "bc" with the caret at 1.
    QTest::newRow("deleting characters typed apart takes a step for each")
        << QString() << Marked{0, 0}
        << keys({"=ac", "Left", "=b", "Home", "Del", "Del", "Del", "Ctrl+Z", "Ctrl+Z"})
        << QStringLiteral("bc") << 1LL;
    // The keys remove "c", "d", "e" and "b", each next to the gap left so far, so together they
    // are one stretch, "bcde", taken from 1. A single undo restores it and puts the caret at 1 + 4
    // = 5.
    QTest::newRow("backspace and delete on one run undo as one")
        << QStringLiteral("abcdef") << Marked{3, 3}
        << keys({"Backspace", "Del", "Del", "Backspace", "Ctrl+Z"}) << QStringLiteral("abcdef")
        << 5LL;
    // "b", the break and "c" go one after the other. The first undo restores "c" and the second
    // the break alone, which gives "a\ncd" with the caret at 2. "b" stays deleted, since the break
    // separates the letters into runs of their own.
    QTest::newRow("deleting a line break is a step of its own")
        << QStringLiteral("ab\ncd") << Marked{1, 1}
        << keys({"Del", "Del", "Del", "Ctrl+Z", "Ctrl+Z"}) << QStringLiteral("a\ncd") << 2LL;
    QTest::newRow("backspace over a line break is a step of its own")
        << QStringLiteral("ab\ncd") << Marked{4, 4}
        << keys({"Backspace", "Backspace", "Backspace", "Ctrl+Z", "Ctrl+Z"})
        << QStringLiteral("ab\nd") << 3LL;
    QTest::newRow("ctrl with a letter types nothing")
        << ab << Marked{1, 1} << keys({"Ctrl+Q", "Ctrl+Shift+K"}) << ab << 1LL;
}

void TestTextView::keysEdit()
{
    QFETCH(QString, text);
    QFETCH(Marked, marked);
    QFETCH(QStringList, keys);
    QFETCH(QString, expected);
    QFETCH(qint64, caret);

    m_view->setText(text);
    m_view->setSelection(marked.anchor, marked.position);
    press(keys);
    QCOMPARE(m_view->buffer().text(), expected);
    QCOMPARE(m_view->position(), caret);
}

void TestTextView::typingRepaintsWhatItChanges_data()
{
    QTest::addColumn<qint64>("start");
    QTest::addColumn<QStringList>("keys");

    // As above: rows "aaaa bbbb ", "cccc dddd", "xy", "0123456789", "012345".
    QTest::newRow("inside a row") << 21LL << keys({"=z"});
    // "cccc dddd" fills nine of ten columns. Two more letters make the word too long for its row,
    // so the line takes another row and what lies below has to be drawn further down.
    QTest::newRow("a row more for the line") << 19LL << keys({"=zz"});
    QTest::newRow("a row less for the line")
        << 19LL << keys({"Backspace", "Backspace", "Backspace"});
    QTest::newRow("a new line") << 21LL << keys({"Return"});
    QTest::newRow("lines joined") << 23LL << keys({"Backspace"});
    QTest::newRow("undo") << 21LL << keys({"=z", "Ctrl+Z"});
}

// The screen shows what a fresh view of the same text shows, however little was repainted.
void TestTextView::typingRepaintsWhatItChanges()
{
    QFETCH(qint64, start);
    QFETCH(QStringList, keys);

    m_view->setText(u"aaaa bbbb cccc dddd\nxy\n0123456789012345");
    fitColumns(10, 8);
    m_view->setSelection(start, start);
    // Paints the starting state, so that what the keys change afterwards is repainted as a part of
    // a screen already drawn. Without it, the first paint after the keys could cover the whole
    // view and hide a region that was left out.
    QApplication::processEvents();
    press(keys);
    QApplication::processEvents();
    // Takes the pixels that are on screen. QWidget::grab() would render the widget anew and so
    // could not show a stale part left by a partial repaint.
    const QImage typed = m_view->screen()->grabWindow(m_view->winId()).toImage();
    const QString text = m_view->buffer().text();
    const qint64 caret = m_view->position();
    // Going through an empty text makes the second setText() a real change, so the picture
    // compared with comes from layouts made afresh. The caret is restored as well, because it is
    // drawn too.
    m_view->setText(u"");
    m_view->setText(text);
    m_view->setSelection(caret, caret);
    m_view->viewport()->repaint();

    QCOMPARE(typed, m_view->screen()->grabWindow(m_view->winId()).toImage());
}

void TestTextView::typingInALongLineRepaintsWhatItChanges_data()
{
    QTest::addColumn<QString>("text");
    // From the start of the line, or from where its second segment starts.
    QTest::addColumn<int>("segment");
    QTest::addColumn<qint64>("start");
    QTest::addColumn<QStringList>("keys");

    // The pattern is 27 units long, so repeating it twice segmentLength / 27 times fills close to
    // two segments. The 22 letters of the other text, repeated segmentLength / 11 times, come to
    // the same length without a space to wrap at.
    const QString words = QStringLiteral("lorem ipsum dolor sit amet ")
                              .repeated(2 * TextLayoutCache::segmentLength / 27);
    const QString letters =
        QStringLiteral("loremipsumdolorsitamet").repeated(TextLayoutCache::segmentLength / 11);
    // A few rows into a piece of the layout, the rows above it on screen of the piece before.
    const qint64 inAPiece = TextLayoutCache::pieceLength + 50;
    // Forty letters are two full rows at the twenty columns used here, so the rows below are sure
    // to move down. The 25 Backspaces of another row are more than one row and move them up.
    const QStringList rowMore{u'=' + QString(40, u'z')};
    QTest::newRow("a letter") << words << 0 << inAPiece << keys({"=z"});
    QTest::newRow("a word to the next row") << words << 0 << inAPiece << keys({"=zzzzzz"});
    QTest::newRow("a row more") << words << 0 << inAPiece << rowMore;
    QTest::newRow("a row less") << words << 0 << inAPiece << QStringList(25, u"Backspace"_qs);
    QTest::newRow("a letter at a piece's start")
        << words << 0 << qint64(TextLayoutCache::pieceLength) << keys({"=z"});
    QTest::newRow("a letter in a run of letters") << letters << 0 << inAPiece << keys({"=a"});
    QTest::newRow("a space in a run of letters") << letters << 0 << inAPiece << keys({"=a b"});
    // A negative start counts back from the start of the second segment, so the letter goes in ten
    // units before the place where the two segments meet.
    QTest::newRow("a letter where two segments meet") << words << 1 << -10LL << keys({"=z"});
    QTest::newRow("a row more where two segments meet") << words << 1 << -50LL << rowMore;
    QTest::newRow("a row more where two runs meet") << letters << 1 << -50LL << rowMore;
    QTest::newRow("undo") << words << 0 << inAPiece << keys({"=zzzzzz", "Ctrl+Z"});
}

// In a long line too, the screen shows what the rows laid out afresh show, however little was
// repainted.
void TestTextView::typingInALongLineRepaintsWhatItChanges()
{
    QFETCH(QString, text);
    QFETCH(int, segment);
    QFETCH(qint64, start);
    QFETCH(QStringList, keys);

    m_view->setText(text);
    fitColumns(20, 40);
    // Turns the table's offset into one in the text. For segment 0 it adds nothing; for segment 1
    // the layouts are asked where that segment really begins, as it need not be exactly at
    // segmentLength.
    start += m_view->layouts().segment(0, segment)->position;
    // The caret in the middle of the screen, where the rows it adds leave the top row in place.
    m_view->setSelection(start + 160, start + 160);
    // The caret first goes 160 units further, eight rows of twenty, which scrolls that far down if
    // needed. Back at start, it then has rows left below it for the added ones to push down.
    m_view->setSelection(start, start);
    QApplication::processEvents();
    press(keys);
    QApplication::processEvents();
    const QImage typed = m_view->screen()->grabWindow(m_view->winId()).toImage();
    // Another width and back lays out every row again, at the same place.
    const QSize size = m_view->size();
    // Each change of width discards the rows laid out, though a single pixel leaves the number of
    // columns alone. Unlike setting the text again, this keeps the place the view is scrolled to,
    // so the two pictures can be compared.
    m_view->resize(size + QSize(1, 0));
    m_view->resize(size);
    m_view->viewport()->repaint();

    QCOMPARE(typed, m_view->screen()->grabWindow(m_view->winId()).toImage());
}

// A blink draws the caret's few pixels again, not its row or the screen, and leaves on screen
// what a full repaint shows.
void TestTextView::blinkRepaintsOnlyTheCaret()
{
    m_view->setText(u"aaaa bbbb cccc dddd\nxy\n0123456789012345");
    fitColumns(10, 8);
    m_view->setSelection(24, 24);
    // What the changes above asked to repaint is painted now, before the first blink.
    QCoreApplication::sendPostedEvents();
    QApplication::processEvents();
    // Installed after the pending paints are done, so the region holds what the blinks painted and
    // nothing from setting up the text.
    const PaintedRegion blinks(m_view->viewport());
    // Waits for the blink timer to fire by itself. The region is empty until then, so the check
    // below cannot pass on nothing having been painted.
    QTRY_VERIFY(!blinks.painted.isEmpty());

    // A caret at a fraction of a pixel covers two, and its antialiased edges one more each side.
    const QRect caret = m_view->caretRect().adjusted(-2, 0, 2, 0);
    QString painted;
    QDebug(&painted) << blinks.painted << "beside the caret at" << caret;
    // Subtracting the widened caret from what was painted leaves the pixels painted outside it.
    // The region has to be empty, so even a single pixel column beyond the caret fails, and the
    // message names both areas.
    QVERIFY2(blinks.painted.subtracted(caret).isEmpty(), qPrintable(painted));
    const QImage blinked = m_view->screen()->grabWindow(m_view->winId()).toImage();
    m_view->viewport()->repaint();
    QCOMPARE(blinked, m_view->screen()->grabWindow(m_view->winId()).toImage());
}

// Only the view that holds the keyboard blinks: one whose window is no longer active runs no
// timer at all, so that a program left alone wakes for nothing more.
void TestTextView::onlyTheViewWithTheKeyboardBlinks()
{
    // The flash time covers a full cycle of shown and hidden, so the timer that switches between
    // them runs at half of it: 500 ms for a flash time of 1000.
    const int blinkInterval = QGuiApplication::styleHints()->cursorFlashTime() / 2;
    QCOMPARE(intervalOfItsTimer(m_view.get()), blinkInterval);

    // A second top-level window that takes the activation away. It lives on the stack and is gone
    // before cleanup() checks that no window is left.
    QWidget other;
    other.resize(100, 100);
    other.show();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    QCOMPARE(intervalOfItsTimer(m_view.get()), 0);

    m_view->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_view.get()));
    QCOMPARE(intervalOfItsTimer(m_view.get()), blinkInterval);
}

void TestTextView::tabIsNotTyped()
{
    m_view->setText(u"ab");
    press({"Tab", "Shift+Tab"});
    QCOMPARE(m_view->buffer().text(), u"ab");
    QCOMPARE(QApplication::focusWidget(), m_view.get());
}

void TestTextView::typedRunsUndoAsOne()
{
    m_view->setText(u"x");
    m_view->setSelection(1, 1);
    // Three steps come from this: "one", the line break and "two". The line break neither joins
    // the run before it nor is joined by the one after, as the three undos below show one by one.
    press({"=one", "Return", "=two"});
    press({"Ctrl+Z"});
    QCOMPARE(m_view->buffer().text(), u"xone\n");
    press({"Ctrl+Z"});
    QCOMPARE(m_view->buffer().text(), u"xone");
    press({"Ctrl+Z"});
    QCOMPARE(m_view->buffer().text(), u"x");
    QVERIFY(!m_view->buffer().canUndo());

    // Typing goes on where it ended after a click there and after the focus went and came back.
    press({"=ab", "Home"});
    // Position 3 is the end of "xab", where the typing stopped, so the click puts the caret back
    // where the run can go on.
    QTest::mouseClick(m_view->viewport(), Qt::LeftButton, Qt::NoModifier,
                      m_view->positionRect(3).center());
    QCOMPARE(m_view->position(), 3);
    press({"=c"});
    {
        QLineEdit elsewhere;
        elsewhere.show();
        elsewhere.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&elsewhere));
        QVERIFY(!m_view->hasFocus());
        m_view->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_view.get()));
    }
    QVERIFY(m_view->hasFocus());
    // "ab", "c" and "d" were typed with a move home, a click and a change of windows in between,
    // each time at the end of the run. One undo has to take back the four letters and leave "x".
    press({"=d", "Ctrl+Z"});
    QCOMPARE(m_view->buffer().text(), u"x");

    // A save ends the run: undo leads back to the saved text.
    press({"=a"});
    // Stands for a save. Without it "a" and "b" would be one run, and a single undo would go past
    // the saved text to "x"; with it, undo stops at "xa", and the buffer counts as unmodified
    // again.
    m_view->setModified(false);
    press({"=b", "Ctrl+Z"});
    QCOMPARE(m_view->buffer().text(), u"xa");
    QVERIFY(!m_view->buffer().isModified());
}

// With a selection, Left and Right collapse it to its edge and the other moves go from the caret,
// as in the platform editor (Qt 6.4's QPlainTextEdit, that is QWidgetTextControl and
// QTextCursor); a line whose first letter reads from right to left turns Left and
// Right round, by characters and by words, and a line that starts from left to right keeps them
// whatever runs it holds.
void TestTextView::arrowsCollapseAndFollowTheLineDirection_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<Marked>("marked");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<Marked>("expected");

    // Lines from 0, 17 and 34 to 39, with "beta ga" marked forwards (6..13) or backwards.
    const QString sample = QStringLiteral("alpha beta gamma\nsecond line here\nthird");
    const Marked forwards{6, 13};
    const Marked backwards{13, 6};
    QTest::newRow("left goes to the start") << sample << forwards << keys({"Left"}) << Marked{6, 6};
    QTest::newRow("left goes to the start of a backward one")
        << sample << backwards << keys({"Left"}) << Marked{6, 6};
    QTest::newRow("right goes to the end")
        << sample << backwards << keys({"Right"}) << Marked{13, 13};
    QTest::newRow("right goes to the end of a forward one")
        << sample << forwards << keys({"Right"}) << Marked{13, 13};
    // Select all leaves its ends at 0 and 39, and the arrow goes to one of them. Where the caret
    // was before, at 20, no longer counts.
    QTest::newRow("after select all, left goes to the start")
        << sample << Marked{20, 20} << keys({"Ctrl+A", "Left"}) << Marked{0, 0};
    QTest::newRow("after select all, right goes to the end")
        << sample << Marked{20, 20} << keys({"Ctrl+A", "Right"}) << Marked{39, 39};
    QTest::newRow("shift+left goes on from the caret")
        << sample << forwards << keys({"Shift+Left"}) << Marked{6, 12};
    // The caret is the end at 6, so the next word starts at 11. Counting from the other end, 13,
    // would go past "gamma" instead.
    QTest::newRow("a word right goes from the caret")
        << sample << backwards << keys({"Ctrl+Right"}) << Marked{11, 11};
    QTest::newRow("a word left goes from the caret")
        << sample << forwards << keys({"Ctrl+Left"}) << Marked{11, 11};
    // From the caret at 6 Down goes to column 6 of the second line, 17 + 6 = 23. The anchor at 13
    // plays no part.
    QTest::newRow("down goes from the caret")
        << sample << backwards << keys({"Down"}) << Marked{23, 23};
    // With no row above, the caret has nowhere to go, and a move that goes nowhere does not drop
    // the selection either. The same holds below the last row.
    QTest::newRow("up from the first row keeps the selection")
        << sample << forwards << keys({"Up"}) << forwards;
    QTest::newRow("down from the last row keeps the selection")
        << sample << Marked{39, 35} << keys({"Down"}) << Marked{39, 35};
    // The selection spans two lines, and the row used is that of the caret at 13, not that of the
    // anchor at 20: Home gives 0 and not 17. The End row swaps the two ends and gives 33, the end
    // of the second line.
    QTest::newRow("home goes to the start of the caret's row")
        << sample << Marked{20, 13} << keys({"Home"}) << Marked{0, 0};
    QTest::newRow("end goes to the end of the caret's row")
        << sample << Marked{13, 20} << keys({"End"}) << Marked{33, 33};

    // Three Hebrew words of 4, 4 and 3 letters: 0..4, 5..9, 10..13.
    const QString hebrew = QStringLiteral("\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD "
                                          "\u05D8\u05D5\u05D1");
    const QString mixed = QStringLiteral("abc ") + hebrew + QStringLiteral(" def");
    QTest::newRow("right to left: left goes on")
        << hebrew << Marked{0, 0} << keys({"Left", "Left"}) << Marked{2, 2};
    QTest::newRow("right to left: right goes back")
        << hebrew << Marked{3, 3} << keys({"Right"}) << Marked{2, 2};
    QTest::newRow("right to left: right at the start stays")
        << hebrew << Marked{0, 0} << keys({"Right"}) << Marked{0, 0};
    QTest::newRow("right to left: ctrl+left goes to the next word")
        << hebrew << Marked{0, 0} << keys({"Ctrl+Left", "Ctrl+Left"}) << Marked{10, 10};
    QTest::newRow("right to left: ctrl+right goes to the word before")
        << hebrew << Marked{10, 10} << keys({"Ctrl+Right"}) << Marked{5, 5};
    QTest::newRow("right to left: shift+left marks on")
        << hebrew << Marked{0, 0} << keys({"Shift+Left"}) << Marked{0, 1};
    QTest::newRow("right to left: ctrl+shift+left marks a word on")
        << hebrew << Marked{0, 0} << keys({"Ctrl+Shift+Left"}) << Marked{0, 5};
    // In a right-to-left line Left leads towards the end of the text, so it collapses 2..7 to 7,
    // and Right collapses to 2. This is the reverse of what a left-to-right line does.
    QTest::newRow("right to left: left collapses to the end")
        << hebrew << Marked{2, 7} << keys({"Left"}) << Marked{7, 7};
    QTest::newRow("right to left: right collapses to the start")
        << hebrew << Marked{7, 2} << keys({"Right"}) << Marked{2, 2};
    // Digits and spaces have no strong direction, so the first Hebrew letter decides that the line
    // reads from right to left. Right then goes back, from 1 to 0.
    QTest::newRow("digits first: the first letter decides")
        << QStringLiteral("123 ") + hebrew << Marked{1, 1} << keys({"Right"}) << Marked{0, 0};
    QTest::newRow("a left-to-right line goes through its right-to-left run in order")
        << mixed << Marked{3, 3} << keys({"Right", "Right", "Right"}) << Marked{6, 6};
    // The Hebrew run starts at 4 and its second word at 4 + 5 = 9. The line begins with a Latin
    // letter, so Ctrl+Right goes on through the text although the run is drawn from right to left.
    QTest::newRow("a left-to-right line moves by words in order")
        << mixed << Marked{0, 0} << keys({"Ctrl+Right", "Ctrl+Right"}) << Marked{9, 9};
    QTest::newRow("each line by its own direction")
        << hebrew + QStringLiteral("\nabc") << Marked{16, 16} << keys({"Left", "Left"})
        << Marked{14, 14};
    // The line that the caret stands in before the move decides. At 14 that is the Latin one, so
    // Left goes back over the line break to 13, into a line in which Left would go forward.
    QTest::newRow("left from a left-to-right line into a right-to-left one")
        << hebrew + QStringLiteral("\nabc") << Marked{14, 14} << keys({"Left"}) << Marked{13, 13};
}

void TestTextView::arrowsCollapseAndFollowTheLineDirection()
{
    QFETCH(QString, text);
    QFETCH(Marked, marked);
    QFETCH(QStringList, keys);
    QFETCH(Marked, expected);

    m_view->setText(text);
    fitColumns(30, 5);
    m_view->setSelection(marked.anchor, marked.position);
    press(keys);
    QCOMPARE((Marked{m_view->anchor(), m_view->position()}), expected);
}

void TestTextView::wheelScrollsByRowsAndPages_data()
{
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    // What each turn of the wheel reports, down negative; a notch is 120.
    QTest::addColumn<QList<int>>("turns");
    // The line at the top afterwards, from line 40 of 80 with seven rows to a page.
    QTest::addColumn<int>("top");

    const Qt::KeyboardModifiers none;
    const Qt::KeyboardModifiers shift(Qt::ShiftModifier);
    // A notch of 120 is three rows, so 40 is one row. Down is negative and makes the line at the
    // top larger.
    QTest::newRow("a notch down") << none << QList<int>{-120} << 43;
    QTest::newRow("a notch up") << none << QList<int>{120} << 37;
    QTest::newRow("a touchpad's small steps add up to a notch") << none << QList<int>(8, -15) << 43;
    QTest::newRow("a third of a notch is a row") << none << QList<int>{-40} << 41;
    QTest::newRow("small steps back and forth scroll back to where they started")
        << none << QList<int>{-60, 60, -30, 30} << 40;
    QTest::newRow("shift: a page down") << shift << QList<int>{-120} << 47;
    QTest::newRow("shift: a page up") << shift << QList<int>{120} << 33;
    // Three notches reported in one event still turn one page, while the eight or four small steps
    // of other rows have to reach a full notch in sum before anything like that happens.
    QTest::newRow("shift: a fast turn is a page all the same") << shift << QList<int>{-360} << 47;
    QTest::newRow("shift: small steps add up to a page") << shift << QList<int>(4, -30) << 47;
    QTest::newRow("ctrl: a page down")
        << Qt::KeyboardModifiers(Qt::ControlModifier) << QList<int>{-120} << 47;
}

void TestTextView::wheelScrollsByRowsAndPages()
{
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(QList<int>, turns);
    QFETCH(int, top);

    m_view->setText(numberedLines(QStringLiteral("row %1"), 80, 2));
    fitColumns(10, 7);
    const qint64 lineLength = 7;
    m_view->setSelection(79 * lineLength, 79 * lineLength);
    m_view->setSelection(40 * lineLength, 40 * lineLength);
    QCOMPARE(m_view->positionAt(QPointF(0, TextView::margin + 1)), 40 * lineLength);
    QCOMPARE(m_view->verticalScrollBar()->pageStep(), 7);

    QWidget *viewport = m_view->viewport();
    const QPointF middle = viewport->rect().center();
    for (const int turn : turns) {
        // The empty point is the pixel delta, so the view has the angle to go by, in units where
        // 120 is a notch.
        QWheelEvent wheel(middle, viewport->mapToGlobal(middle), QPoint(), QPoint(0, turn),
                          Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
        QApplication::sendEvent(viewport, &wheel);
    }
    QCOMPARE(m_view->positionAt(QPointF(0, TextView::margin + 1)), top * lineLength);
}

void TestTextView::mouseSelects_data()
{
    // Points as (column, row).
    QTest::addColumn<QList<QPointF>>("path");
    QTest::addColumn<bool>("shift");
    QTest::addColumn<Marked>("expected");

    // As above: row 0 "aaaa bbbb ", row 1 "cccc dddd", row 2 "xy", rows 3 and 4 the digits.
    QTest::newRow("click") << QList<QPointF>{{2, 1}} << false << Marked{12, 12};
    QTest::newRow("click after the end of a row")
        << QList<QPointF>{{8, 2}} << false << Marked{22, 22};
    // The row broke at the space at 9, so a click beyond its end gives 9; 10 would put the caret
    // at the start of the row below.
    QTest::newRow("click after the end of a row that wrapped at a space")
        << QList<QPointF>{{10, 0}} << false << Marked{9, 9};
    // No space ends this row: its digits are 23 to 32 and the next row starts at 33. A click
    // beyond the last digit gives 32, which keeps the caret in the clicked row. On the right half
    // of that digit, as in the next case, it goes to 33, the nearer edge of the character clicked.
    QTest::newRow("click after the end of a row that wrapped inside a run")
        << QList<QPointF>{{10, 3}} << false << Marked{32, 32};
    QTest::newRow("click on the second half of the last character of a row wrapped in a run")
        << QList<QPointF>{{9.5, 3}} << false << Marked{33, 33};
    // Below the last row the click counts as one in that row at the same column, 33 + 3 = 36, and
    // does not go to the end of the text.
    QTest::newRow("click below the text") << QList<QPointF>{{3, 6}} << false << Marked{36, 36};
    QTest::newRow("drag across rows")
        << QList<QPointF>{{1, 0}, {3, 1}, {4, 3}} << false << Marked{1, 27};
    QTest::newRow("drag backwards") << QList<QPointF>{{4, 3}, {2, 0}} << false << Marked{27, 2};
    QTest::newRow("shift+click extends") << QList<QPointF>{{2, 4}} << true << Marked{5, 35};
}

void TestTextView::mouseSelects()
{
    QFETCH(QList<QPointF>, path);
    QFETCH(bool, shift);
    QFETCH(Marked, expected);

    m_view->setText(u"aaaa bbbb cccc dddd\nxy\n0123456789012345");
    fitColumns(10, 8);
    m_view->setSelection(5, 5);
    QWidget *viewport = m_view->viewport();
    // The modifier is given for the press and the release alike, as with a key held down through
    // the click. With it, the anchor stays at 5, where the test put it.
    const Qt::KeyboardModifiers modifiers = shift ? Qt::ShiftModifier : Qt::NoModifier;
    const auto at = [this](const QPointF &point) {
        return pointOf(int(point.y()), point.x());
    };
    QTest::mousePress(viewport, Qt::LeftButton, modifiers, at(path.front()));
    for (const QPointF &point : path.mid(1))
        QTest::mouseMove(viewport, at(point));
    QTest::mouseRelease(viewport, Qt::LeftButton, modifiers, at(path.back()));
    QCOMPARE((Marked{m_view->anchor(), m_view->position()}), expected);
}

void TestTextView::pressOnTheSelectionDragsIt_data()
{
    QTest::addColumn<Marked>("selection");
    // Where the button goes down, as (column, row).
    QTest::addColumn<QPointF>("pressed");
    QTest::addColumn<bool>("drags");

    // As above: row 0 "aaaa bbbb ", row 1 "cccc dddd", row 2 "xy", rows 3 and 4 the digits. A
    // press is on the selection where a click there would put the caret inside it or at its ends.
    QTest::newRow("inside it") << Marked{5, 9} << QPointF(6, 0) << true;
    // The point is 9.85 columns in, on the right half of the space the row broke at. A click there
    // gives 9, the end of the selection 5..9, so it counts as on it.
    QTest::newRow("past the end of the wrapped row that it ends")
        << Marked{5, 9} << QPointF(9.6, 0) << true;
    QTest::newRow("at the far right of the wrapped row that it ends")
        << Marked{9, 5} << QPointF(10.3, 0) << true;
    QTest::newRow("past the end of the line that it ends")
        << Marked{20, 22} << QPointF(5, 2) << true;
    // A click on the left half of character 7 puts the caret at 7, which is the end of 5..7, so
    // the ends themselves count as part of the selection.
    QTest::newRow("on the first half of the character after it")
        << Marked{5, 7} << QPointF(7, 0) << true;
    // At 7.75 columns the caret would go to 8, one beyond the end, and the press starts a new
    // selection.
    QTest::newRow("on the second half of the character after it")
        << Marked{5, 7} << QPointF(7.5, 0) << false;
    QTest::newRow("on the second half of the character before it")
        << Marked{6, 8} << QPointF(5.5, 0) << true;
    // The selection starts at 10, but a click past the end of the row above gives 9. The press
    // therefore misses it, though both places are next to each other in the text.
    QTest::newRow("past the end of the row above it") << Marked{10, 14} << QPointF(9.6, 0) << false;
}

// A press on the selection leaves it as it is for a drag; elsewhere it starts a new selection.
void TestTextView::pressOnTheSelectionDragsIt()
{
    QFETCH(Marked, selection);
    QFETCH(QPointF, pressed);
    QFETCH(bool, drags);

    const QString text = QStringLiteral("aaaa bbbb cccc dddd\nxy\n0123456789012345");
    m_view->setText(text);
    fitColumns(10, 8);
    m_view->setSelection(selection.anchor, selection.position);
    QWidget *viewport = m_view->viewport();
    const QPoint from = pointOf(int(pressed.y()), pressed.x());
    // Read before the press, while the view is still as the table describes it. It is the anchor
    // expected when the press starts a new selection.
    const qint64 clicked = m_view->positionAt(from);
    const QPoint to = pointOf(4, 3);
    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, from);
    QTest::mouseMove(viewport, to);
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, to);
    QCOMPARE(m_view->buffer().text(), text);
    // The mouse is let go at row 4, column 3, which is 33 + 3 = 36. A new selection runs from the
    // pressed place to there; a press on the old one leaves both of its ends as they were.
    const Marked expected = drags ? selection : Marked{clicked, 36};
    QCOMPARE((Marked{m_view->anchor(), m_view->position()}), expected);
}

void TestTextView::clicksSelectWordsAndLines_data()
{
    // Points as (column, row); the clicks land on the first point, with the button kept down
    // after the last one while the mouse goes along the rest.
    QTest::addColumn<int>("clicks");
    QTest::addColumn<QList<QPointF>>("path");
    QTest::addColumn<Marked>("expected");

    // "alpha beta gamma delta" / "second line here" / "third": beta is 6..10, delta 17..22, the
    // lines start at 0, 23 and 40, and the text ends at 45.
    QTest::newRow("double click marks a word") << 2 << QList<QPointF>{{7, 0}} << Marked{6, 10};
    QTest::newRow("dragging on extends to the nearer start of a word")
        << 2 << QList<QPointF>{{7, 0}, {12, 0}, {17, 0}} << Marked{6, 17};
    // Column 20.75 is position 21, past the middle of "delta" at 17..22, so the caret goes to 22.
    // In the row above, 17 is the word's own start and the caret stays there.
    QTest::newRow("dragging on extends to the nearer end of a word")
        << 2 << QList<QPointF>{{7, 0}, {20.5, 0}} << Marked{6, 22};
    // Beyond the start of the word the anchor changes to its other end, 10, so that "beta" stays
    // marked while the caret goes back to the start of "alpha".
    QTest::newRow("dragging back keeps the word")
        << 2 << QList<QPointF>{{7, 0}, {1, 0}} << Marked{10, 0};
    QTest::newRow("dragging back into the word marks it alone")
        << 2 << QList<QPointF>{{7, 0}, {20.5, 0}, {8, 0}} << Marked{6, 10};
    QTest::newRow("triple click marks the line with its line break")
        << 3 << QList<QPointF>{{7, 0}} << Marked{0, 23};
    // The last line has no break to include, so its unit ends with the text at 45; a line with a
    // break ends where the next one starts, as 0..23 does.
    QTest::newRow("triple click on the last line") << 3 << QList<QPointF>{{3, 2}} << Marked{40, 45};
    QTest::newRow("dragging on after a triple click takes whole lines")
        << 3 << QList<QPointF>{{7, 0}, {3, 1}} << Marked{0, 40};
    QTest::newRow("dragging on to the last line takes it whole")
        << 3 << QList<QPointF>{{7, 0}, {3, 1}, {1, 2}} << Marked{0, 45};
    QTest::newRow("dragging back after a triple click takes whole lines")
        << 3 << QList<QPointF>{{3, 2}, {12, 0}} << Marked{45, 0};
    // The unit is the middle line, 23..40. Dragging up moves the anchor to 40, the end of its line
    // break, and the caret to the start of the line above.
    QTest::newRow("dragging back from a middle line keeps it")
        << 3 << QList<QPointF>{{5, 1}, {3, 0}} << Marked{40, 0};
    QTest::newRow("dragging back into the line marks it alone")
        << 3 << QList<QPointF>{{7, 0}, {3, 2}, {10, 0}} << Marked{0, 23};
}

void TestTextView::clicksSelectWordsAndLines()
{
    QFETCH(int, clicks);
    QFETCH(QList<QPointF>, path);
    QFETCH(Marked, expected);

    m_view->setText(u"alpha beta gamma delta\nsecond line here\nthird");
    fitColumns(30, 5);
    QWidget *viewport = m_view->viewport();
    const auto at = [this](const QPointF &point) {
        return pointOf(int(point.y()), point.x());
    };
    clickAndHold(viewport, at(path.front()), clicks);
    for (const QPointF &point : path.mid(1))
        sendMouse(viewport, QEvent::MouseMove, at(point), Qt::LeftButton);
    // The release is sent where the path ended and must not change the selection. It also
    // completes the clicks that clickAndHold() left with the button down.
    sendMouse(viewport, QEvent::MouseButtonRelease, at(path.back()), Qt::NoButton);
    QCOMPARE((Marked{m_view->anchor(), m_view->position()}), expected);
}

// What the platform's editor does with each of these, tried on it: white space and a fixed list
// of punctuation marks part words, and a run of either kind is one word.
void TestTextView::wordKeysAsThePlatformEditor_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("start");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expectedText");
    QTest::addColumn<qint64>("expected");

    const QString dotted = u"foo.bar"_qs;
    const QString marks = u"====="_qs;
    const QString ideographs = u"\u65E5\u672C\u8A9E\u306E\u30C6\u30AD\u30B9\u30C8"_qs;
    const QString emoji = u"a\U0001F600b"_qs;
    const QString number = u"3.14"_qs;
    const QString indented = u"   lead"_qs;
    const QString spaced = u"ab  cd"_qs;
    const QString lines = u"word. next\nline two "_qs;
    // For keys that move and do not edit, so the text expected afterwards is the text itself.
    const auto move = [](const char *name, const QString &text, qint64 start, const char *key,
                         qint64 expected) {
        QTest::newRow(name) << text << start << QString::fromLatin1(key) << text << expected;
    };
    move("right stops at punctuation", dotted, 0, "Ctrl+Right", 3);
    // The dot is a run of its own, from 3 to 4. Ctrl+Right goes over the run that starts at the
    // caret and then over white space behind it; here there is none, so it stops before "bar".
    move("right goes over punctuation", dotted, 3, "Ctrl+Right", 4);
    move("left stops after punctuation", dotted, 7, "Ctrl+Left", 4);
    move("left goes back over punctuation", dotted, 4, "Ctrl+Left", 3);
    move("a run of marks is one word", marks, 0, "Ctrl+Right", 5);
    move("a run of marks is one word, back", marks, 5, "Ctrl+Left", 0);
    move("ideographs and kana are one word", ideographs, 0, "Ctrl+Right", 8);
    move("ideographs and kana are one word, back", ideographs, 8, "Ctrl+Left", 0);
    move("an emoji is part of the word", emoji, 0, "Ctrl+Right", 4);
    move("an emoji is part of the word, back", emoji, 4, "Ctrl+Left", 0);
    move("a point parts digits", number, 1, "Ctrl+Right", 2);
    move("a point parts digits, back", number, 4, "Ctrl+Left", 2);
    move("over leading white space", indented, 0, "Ctrl+Right", 3);
    move("back from the first word to the line's start", indented, 3, "Ctrl+Left", 0);
    move("from white space to the next word", spaced, 2, "Ctrl+Right", 4);
    // Going back takes the white space first and then the word before it, so from 4 the caret
    // passes both spaces and "ab" and ends at 0.
    move("back over white space and a word", spaced, 4, "Ctrl+Left", 0);
    move("a run of hyphens is one word", u"a--b"_qs, 1, "Ctrl+Right", 3);
    move("a run of hyphens is one word, back", u"a--b"_qs, 3, "Ctrl+Left", 1);
    // The dot ends at 5 and the space after it at 6, and both are passed in one move.
    move("over punctuation and the space after it", lines, 4, "Ctrl+Right", 6);
    // The end of a line is a stop of its own. From 10 the move goes over the break to 11 and no
    // further, and the next row shows the same step back.
    move("from a line's end to the next line", lines, 10, "Ctrl+Right", 11);
    move("from a line's start to the line before", lines, 11, "Ctrl+Left", 10);
    // "two" ends at 19 and a space follows, so the move ends at 20, the end of the text.
    move("over white space to the line's end", lines, 16, "Ctrl+Right", 20);
    move("a no-break space is white space", u"a\u00A0b"_qs, 0, "Ctrl+Right", 2);
    move("an ideographic space is white space", u"x\u3000y"_qs, 0, "Ctrl+Right", 2);
    move("a combining mark is part of the word", u"e\u0301 x"_qs, 0, "Ctrl+Right", 3);
    move("an underscore is part of the word", u"a_b c"_qs, 0, "Ctrl+Right", 4);
    move("guillemets are part of the word", u"\u00ABa\u00BB"_qs, 0, "Ctrl+Right", 3);
    move("a backslash parts words", u"a\\b"_qs, 0, "Ctrl+Right", 1);

    QTest::newRow("ctrl+backspace takes the word after punctuation")
        << dotted << 7LL << u"Ctrl+Backspace"_qs << u"foo."_qs << 4LL;
    QTest::newRow("ctrl+del takes the punctuation")
        << dotted << 3LL << u"Ctrl+Del"_qs << u"foobar"_qs << 3LL;
    QTest::newRow("ctrl+del stops at punctuation")
        << dotted << 0LL << u"Ctrl+Del"_qs << u".bar"_qs << 0LL;
    QTest::newRow("ctrl+backspace takes a run of marks")
        << marks << 5LL << u"Ctrl+Backspace"_qs << QString() << 0LL;
    QTest::newRow("ctrl+backspace takes a word with an emoji")
        << u"a\U0001F600b c"_qs << 4LL << u"Ctrl+Backspace"_qs << u" c"_qs << 0LL;
    QTest::newRow("ctrl+backspace leaves the white space before the word")
        << spaced << 6LL << u"Ctrl+Backspace"_qs << u"ab  "_qs << 4LL;
    QTest::newRow("ctrl+del takes white space")
        << spaced << 2LL << u"Ctrl+Del"_qs << u"abcd"_qs << 2LL;
    // "y" stands alone between "=" and "+", so it is a word of one letter, and the marks on both
    // sides stay.
    QTest::newRow("ctrl+backspace takes one letter between marks")
        << u"x=y+1;"_qs << 3LL << u"Ctrl+Backspace"_qs << u"x=+1;"_qs << 2LL;
    // At the start of a line the break is what Ctrl+Backspace removes, without the word in front
    // of it. Ctrl+Del at the end of a line does the same from the other side.
    QTest::newRow("ctrl+backspace at a line's start joins the lines")
        << u"one\ntwo"_qs << 4LL << u"Ctrl+Backspace"_qs << u"onetwo"_qs << 3LL;
    QTest::newRow("ctrl+del at a line's end joins the lines")
        << u"one\ntwo"_qs << 3LL << u"Ctrl+Del"_qs << u"onetwo"_qs << 3LL;
    QTest::newRow("ctrl+del takes digits up to the point")
        << number << 0LL << u"Ctrl+Del"_qs << u".14"_qs << 0LL;
}

void TestTextView::wordKeysAsThePlatformEditor()
{
    QFETCH(QString, text);
    QFETCH(qint64, start);
    QFETCH(QString, key);
    QFETCH(QString, expectedText);
    QFETCH(qint64, expected);

    m_view->setText(text);
    fitColumns(30, 5);
    m_view->setSelection(start, start);
    press({key});
    QCOMPARE(m_view->buffer().text(), expectedText);
    // The anchor is compared too, so the key has to leave the caret without a selection.
    QCOMPARE((Marked{m_view->anchor(), m_view->position()}), (Marked{expected, expected}));
}

// Clicks as (character, fraction of its width): a double or triple click, then Shift+clicks.
// What the platform's editor marks for each, tried on it.
void TestTextView::clicksMarkWordsAndLinesAsThePlatformEditor_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("clicks");
    QTest::addColumn<QList<QPointF>>("points");
    QTest::addColumn<Marked>("expected");

    // A quarter into a character the caret goes before it, three quarters in it goes after it.
    // left(3) therefore stands for position 3 and right(3) for position 4, and the word marked is
    // the one found at that position.
    const auto left = [](int character) {
        return QPointF(character, 0.25);
    };
    const auto right = [](int character) {
        return QPointF(character, 0.75);
    };
    // Five characters' width past the end of a line.
    const auto beyond = [](int lineEnd) {
        return QPointF(lineEnd, 5);
    };
    const auto row = [](const char *name, const QString &text, const QList<QPointF> &points,
                        Marked expected, int clicks = 2) {
        QTest::newRow(name) << text << clicks << points << expected;
    };
    const QString words = u"alpha beta"_qs;
    const QString dotted = u"foo.bar"_qs;
    const QString number = u"3.14"_qs;
    const QString indented = u"   lead"_qs;
    const QString spaced = u"ab  cd"_qs;
    const QString three = u"alpha beta gamma"_qs;
    const QString lines = u"word. next\nline two "_qs;
    const QString marks = u"====="_qs;
    // The position is 5, where "alpha" ends and white space follows, so the word that ends there
    // is taken. The left half of the space gives the same position and the same word.
    row("on the right half of a word's last letter", words, {right(4)}, {0, 5});
    row("on the left half of the space after a word", words, {left(5)}, {0, 5});
    row("on the first letter", words, {left(0)}, {0, 5});
    // Position 3 is the end of "foo" and the start of the dot. The run that starts there wins, so
    // the dot is marked.
    row("on the last letter before punctuation", dotted, {right(2)}, {3, 4});
    row("on the left half of punctuation", dotted, {left(3)}, {3, 4});
    row("on the right half of punctuation", dotted, {right(3)}, {4, 7});
    row("on a run of dots", u"..."_qs, {left(1)}, {0, 3});
    // Behind the last mark there is nothing to start a word, and a run of marks that ends there is
    // not taken back the way a word is. Nothing is marked, and the caret stays at 5.
    row("on the right half of a run of marks at the line's end", marks, {right(4)}, {5, 5});
    row("on the left half of a digit", number, {left(0)}, {0, 1});
    row("on the right half of a digit before a point", number, {right(0)}, {1, 2});
    row("on the right half of a point", number, {right(1)}, {2, 4});
    row("on the digits after the point", number, {left(3)}, {2, 4});
    // White space with no word before it marks nothing, and the caret goes to the start of the
    // line, to 0 and not to the clicked 1.
    row("on leading white space", indented, {left(1)}, {0, 0});
    row("on the right half of the last leading space", indented, {right(2)}, {3, 7});
    row("on ideographs and kana", u"\u65E5\u672C\u8A9E\u306E\u30C6\u30AD\u30B9\u30C8"_qs, {left(2)},
        {0, 8});
    row("on an emoji in a word", u"a\U0001F600b"_qs, {left(1)}, {0, 4});
    // Position 3 lies between the two spaces, and the word before them is marked. Half a character
    // further the position is 4, where "cd" starts, and that word is marked instead.
    row("on the left half of white space after a word", spaced, {left(3)}, {0, 2});
    row("on the right half of white space before a word", spaced, {right(3)}, {4, 6});
    row("on the right half of the last mark of a line", u"x=y+1;"_qs, {right(5)}, {6, 6});
    row("beyond a line that ends in a word", lines, {beyond(10)}, {6, 10});
    row("beyond a line that ends in white space", lines, {beyond(20)}, {20, 20});
    row("beyond a line that ends in a mark", marks, {beyond(5)}, {5, 5});
    row("on the right half of a mark at the line's end", u"word.\nab"_qs, {right(4)}, {5, 5});
    // The double click marks "beta", 6..10. The Shift+click gives position 13 in "gamma", 11..16,
    // which is nearer its start, so the caret goes to 11.
    row("shift+click extends to the nearer start of a word", three, {left(7), right(12)}, {6, 11});
    row("shift+click extends back to the nearer start of a word", three, {left(7), left(1)},
        {10, 0});
    row("shift+click on white space keeps the word", three, {left(7), right(5)}, {6, 10});
    row("shift+click in the word keeps it", three, {left(7), left(9)}, {6, 10});
    // The double click leaves 0..0, so there is no word to extend. The Shift+click on the right
    // half of character 5 then goes to 6 as a plain one would.
    row("shift+click after a double click that marked nothing extends by characters", indented,
        {left(1), right(5)}, {0, 6});
    row("shift+click on white space nearer the next word keeps the word", u"alpha beta  gamma"_qs,
        {left(7), right(11)}, {6, 10});
    const QString threeLines = u"one two\nthree four\nfive six"_qs;
    // The lines are 0..8, 8..19 and 19..27, breaks included. The first is marked, and the click at
    // 20 takes the last one whole, up to the end of the text at 27.
    row("shift+click after a triple click extends by lines", threeLines, {left(1), left(20)},
        {0, 27}, 3);
    // The middle line, 8..19, is the unit. A click above it moves the anchor to 19 and the caret
    // to 0, so the line stays marked.
    row("shift+click back after a triple click extends by lines", threeLines, {left(12), left(1)},
        {19, 0}, 3);
}

void TestTextView::clicksMarkWordsAndLinesAsThePlatformEditor()
{
    QFETCH(QString, text);
    QFETCH(int, clicks);
    QFETCH(QList<QPointF>, points);
    QFETCH(Marked, expected);

    m_view->setText(text);
    fitColumns(30, 5);
    // A point the fraction of the way across the character that starts at the offset; at a
    // line's end, that many widths of an x past it.
    const auto pointOn = [this](const QPointF &click) {
        const qint64 offset = qint64(click.x());
        // The places come from the view itself and not from counted columns, because an emoji or
        // an ideograph need not be as wide as the letter "x".
        const QRect from = m_view->positionRect(offset);
        const bool lineEnd =
            offset == m_view->buffer().length() || m_view->buffer().unitAt(offset) == u'\n';
        // A character of two units has its right edge two positions on. Asking for the position
        // after its first half would not give the character's full width.
        const bool pair = !lineEnd && QChar::isHighSurrogate(m_view->buffer().unitAt(offset));
        const int width = lineEnd
                              ? QFontMetrics(m_view->font()).horizontalAdvance(u'x')
                              : m_view->positionRect(offset + (pair ? 2 : 1)).left() - from.left();
        // For left(7) this is a quarter of the way into character 7. With beyond(10) the width is
        // that of an "x" and the fraction is 5, so the point lies five letters to the right of the
        // line's end.
        return QPoint(from.left() + int(click.y() * width), from.center().y());
    };
    QWidget *viewport = m_view->viewport();
    clickAndHold(viewport, pointOn(points.front()), clicks);
    sendMouse(viewport, QEvent::MouseButtonRelease, pointOn(points.front()), Qt::NoButton);
    for (const QPointF &point : points.mid(1))
        QTest::mouseClick(viewport, Qt::LeftButton, Qt::ShiftModifier, pointOn(point));
    QCOMPARE((Marked{m_view->anchor(), m_view->position()}), expected);
}

void TestTextView::shiftClickExtendsByTheClickedUnit_data()
{
    // Points as (column, row): the clicks land on the first, then the keys are pressed, a
    // click lands on each further point but the last, and Shift+click on the last.
    QTest::addColumn<int>("clicks");
    QTest::addColumn<QList<QPointF>>("path");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<Marked>("expected");

    // As above: beta is 6..10, delta 17..22, the lines start at 0, 23 and 40, and the text ends
    // at 45. The platform editor remembers the unit through moves of the caret by keys.
    QTest::newRow("after a triple click to the last line")
        << 3 << QList<QPointF>{{7, 0}, {3, 2}} << QStringList() << Marked{0, 45};
    // The triple click marks 0..23 and Down drops the selection, yet the Shift+click on the second
    // line still extends by whole lines from the first, up to 40.
    QTest::newRow("after a triple click and a key move")
        << 3 << QList<QPointF>{{7, 0}, {3, 1}} << keys({"Down"}) << Marked{0, 40};
    QTest::newRow("after a double click to the end of a word")
        << 2 << QList<QPointF>{{7, 0}, {20.5, 0}} << QStringList() << Marked{6, 22};
    QTest::newRow("after a double click and a key move")
        << 2 << QList<QPointF>{{7, 0}, {20.5, 0}} << keys({"Right"}) << Marked{6, 22};
    // The click in between lands on 40 + 3 = 43 and replaces the unit, so the Shift+click at 23 +
    // 2 = 25 marks single characters backwards from there.
    QTest::newRow("a click in between extends by characters")
        << 3 << QList<QPointF>{{7, 0}, {3, 2}, {2, 1}} << QStringList() << Marked{43, 25};
}

void TestTextView::shiftClickExtendsByTheClickedUnit()
{
    QFETCH(int, clicks);
    QFETCH(QList<QPointF>, path);
    QFETCH(QStringList, keys);
    QFETCH(Marked, expected);

    m_view->setText(u"alpha beta gamma delta\nsecond line here\nthird");
    fitColumns(30, 5);
    QWidget *viewport = m_view->viewport();
    const auto at = [this](const QPointF &point) {
        return pointOf(int(point.y()), point.x());
    };
    clickAndHold(viewport, at(path.front()), clicks);
    sendMouse(viewport, QEvent::MouseButtonRelease, at(path.front()), Qt::NoButton);
    press(keys);
    // The points between the first and the last. With two points the length is 0, and no click
    // comes in between.
    for (const QPointF &point : path.mid(1, path.size() - 2))
        QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, at(point));
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::ShiftModifier, at(path.back()));
    QCOMPARE((Marked{m_view->anchor(), m_view->position()}), expected);
}

void TestTextView::dragBeyondTheEdgeScrolls_data()
{
    QTest::addColumn<int>("clicks");
    QTest::newRow("characters") << 1;
    QTest::newRow("words after a double click") << 2;
    QTest::newRow("lines after a triple click") << 3;
}

void TestTextView::dragBeyondTheEdgeScrolls()
{
    QFETCH(int, clicks);
    m_view->setText(numberedLines(QStringLiteral("line %1"), 200));
    fitColumns(20, 5);
    QWidget *viewport = m_view->viewport();
    const QPoint clicked = pointOf(0, 0);
    clickAndHold(viewport, clicked, clicks);
    // Twenty pixels below the viewport. This one move is all the mouse does, so whatever scrolls
    // after it has to be driven by the view's timer.
    const QPoint below(clicked.x(), viewport->height() + 20);
    sendMouse(viewport, QEvent::MouseMove, below, Qt::LeftButton);
    QTRY_VERIFY(m_view->verticalScrollBar()->value() > 0);
    QTRY_VERIFY(m_view->position() > 10 * 7);
    sendMouse(viewport, QEvent::MouseButtonRelease, below, Qt::NoButton);
    const qint64 reached = m_view->position();
    // The click was on the first character, where a character, word or line selection alike starts
    // at 0, and dragging down leaves that end in place.
    QCOMPARE(m_view->anchor(), 0);
    const TextBuffer &buffer = m_view->buffer();
    // The caret has to stand at the edge of a word, which shows as white space on one side of it.
    if (clicks == 2)
        QVERIFY(QChar::isSpace(buffer.unitAt(reached - 1)) ||
                QChar::isSpace(buffer.unitAt(reached)));
    if (clicks == 3)
        QCOMPARE(buffer.lineStart(buffer.lineAt(reached)), reached);
    // Longer than the 100 ms that the slowest scrolling waits between steps, so a timer still
    // running after the release would move the caret in this time.
    QTest::qWait(200);
    QCOMPARE(m_view->position(), reached);
}

void TestTextView::dragFartherBeyondTheEdgeScrollsFaster_data()
{
    QTest::addColumn<bool>("above");
    QTest::newRow("below the view") << false;
    QTest::newRow("above the view") << true;
}

// The pace shows in the interval the view's timer runs at, which the event loop reports, so no
// test waits for a rate to show.
void TestTextView::dragFartherBeyondTheEdgeScrollsFaster()
{
    QFETCH(bool, above);
    // With blinking on, the view would run a second timer and the helper would report -1. Without
    // it, 0 means that the view does not scroll.
    const NoBlinking noBlinking;
    m_view->setText(numberedLines(QStringLiteral("line %1"), 400));
    fitColumns(20, 5);
    // The middle of 400 lines leaves room to scroll in both directions, so the timer does not stop
    // because the text ends.
    const qint64 middle = m_view->buffer().lineStart(200);
    QWidget *viewport = m_view->viewport();
    const QPoint inside = pointOf(2, 3);
    QList<int> intervals;
    for (const int distance : {1, 10, 30, 100}) {
        m_view->setSelection(middle, middle);
        QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, inside);
        QCOMPARE(intervalOfItsTimer(m_view.get()), 0);
        // A distance of 1 is the first row of pixels outside: y = -1 above the view, or the
        // viewport's height below it, whose last row of pixels is height - 1.
        const int y = above ? -distance : viewport->height() - 1 + distance;
        QTest::mouseMove(viewport, QPoint(inside.x(), y));
        const int interval = intervalOfItsTimer(m_view.get());
        QVERIFY(interval > 0);
        // It scrolls, and keeps its pace while the pointer stays.
        const qint64 reached = m_view->position();
        QTRY_VERIFY(above ? m_view->position() < reached : m_view->position() > reached);
        QCOMPARE(intervalOfItsTimer(m_view.get()), interval);
        // Going back inside has to stop the timer while the button is still down, so the next
        // distance begins with no scrolling left over.
        QTest::mouseMove(viewport, inside);
        QCOMPARE(intervalOfItsTimer(m_view.get()), 0);
        QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, inside);
        intervals.append(interval);
    }
    QStringList shown;
    for (const int interval : intervals)
        shown.append(QString::number(interval));
    // Each distance is greater than the one before and has to give a strictly shorter interval;
    // two equal ones would fail.
    for (qsizetype i = 1; i < intervals.size(); ++i)
        QVERIFY2(intervals[i] < intervals[i - 1], qPrintable(shown.join(u' ')));
}

void TestTextView::dragForADropScrollsNearTheEdges_data()
{
    QTest::addColumn<bool>("top");
    QTest::newRow("near the bottom edge") << false;
    QTest::newRow("near the top edge") << true;
}

// Whether from this view or from another program, the drag comes as events to the viewport.
void TestTextView::dragForADropScrollsNearTheEdges()
{
    QFETCH(bool, top);
    const NoBlinking noBlinking;
    QStringList lines;
    for (int i = 0; i < 400; ++i)
        lines.append(QStringLiteral("line %1").arg(i, 3, 10, QLatin1Char('0')));
    m_view->setText(lines.join(QLatin1Char('\n')));
    fitColumns(20, 8);
    // Placing the caret there scrolls the view to the middle, so that a drag at the top edge has
    // lines to scroll to as well.
    const qint64 middle = m_view->buffer().lineStart(200);
    m_view->setSelection(middle, middle);
    const auto lineAtTheTop = [this] {
        return m_view->buffer().lineAt(m_view->positionAt(QPointF(0, TextView::margin + 1)));
    };
    const qint64 shownFirst = lineAtTheTop();
    QWidget *viewport = m_view->viewport();
    QMimeData data;
    data.setText(QStringLiteral("XY"));
    // The move goes to the viewport as an event, without a real drag. The check fails inside the
    // lambda alone, so a refused move is recorded while the test goes on.
    const auto dragTo = [&](const QPoint &point) {
        QDragMoveEvent move(point, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &move);
        QVERIFY(move.isAccepted());
    };
    const QPoint inside = pointOf(3, 2);
    QDragEnterEvent enter(inside, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // A view learns of a drag by this event first, so the moves come after it, as they do from a
    // real drag.
    QApplication::sendEvent(viewport, &enter);
    dragTo(inside);
    // Fifteen pixels from the edge is inside the band the drag scrolls in.
    const QPoint nearTheEdge(inside.x(), top ? 15 : viewport->height() - 16);
    dragTo(nearTheEdge);
    // The single move is followed by waiting, so the view has to scroll on its own while the
    // pointer rests near the edge, by three lines or more.
    QTRY_VERIFY(top ? lineAtTheTop() < shownFirst - 2 : lineAtTheTop() > shownFirst + 2);

    // Away from the edge it stops; a drop goes where the pointer is in the rows shown and stops
    // it too.
    dragTo(inside);
    QCOMPARE(intervalOfItsTimer(m_view.get()), 0);
    const qint64 shown = lineAtTheTop();
    dragTo(nearTheEdge);
    QTRY_VERIFY(lineAtTheTop() != shown);
    // The drop point is in row 3, hence three lines below the top one. No event loop runs between
    // this reading and the drop, so the timer cannot move the rows in between.
    const qint64 underThePointer = lineAtTheTop() + 3;
    QDropEvent drop(inside, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &drop);
    QCOMPARE(intervalOfItsTimer(m_view.get()), 0);
    const TextBuffer &buffer = m_view->buffer();
    QCOMPARE(buffer.text(buffer.lineStart(underThePointer), 10),
             u"liXY" + lines.at(underThePointer).mid(2));
}

// The pace shows in the interval of the view's timer, as for the drag of a selection.
void TestTextView::dragForADropScrollsFasterNearerTheEdge()
{
    const NoBlinking noBlinking;
    m_view->setText(numberedLines(QStringLiteral("line %1"), 400));
    fitColumns(20, 8);
    m_view->setSelection(m_view->buffer().lineStart(200), m_view->buffer().lineStart(200));
    QWidget *viewport = m_view->viewport();
    QMimeData data;
    data.setText(QStringLiteral("XY"));
    const QPoint inside = pointOf(3, 2);
    QDragEnterEvent enter(inside, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &enter);
    QList<int> intervals;
    // The band is twenty pixels deep; on its innermost row of pixels the view does not scroll.
    for (const int fromTheEdge : {19, 18, 10, 0}) {
        // The number counts rows of pixels up from the viewport's last one, which is height - 1.
        // At 19 the pointer is at depth 0 of the band, and 18, 10 and 0 are depths of 1, 9 and 19.
        QDragMoveEvent move(QPoint(inside.x(), viewport->height() - 1 - fromTheEdge),
                            Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &move);
        intervals.append(intervalOfItsTimer(m_view.get()));
        // Goes back inside after each reading, so an interval belongs to its own distance and does
        // not carry over from the one before.
        QDragMoveEvent back(inside, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &back);
        QCOMPARE(intervalOfItsTimer(m_view.get()), 0);
    }
    // The same pace as a selection dragged as far past the edge: 100 ms up to 7 pixels, then
    // faster with the square of the distance.
    QCOMPARE(intervals, (QList<int>{0, 100, 100 * 49 / (9 * 9), 100 * 49 / (19 * 19)}));
    // A drag that leaves sends neither a drop nor a further move, so this event too has to leave
    // no timer running.
    QDragLeaveEvent leave;
    QApplication::sendEvent(viewport, &leave);
    QCOMPARE(intervalOfItsTimer(m_view.get()), 0);
}

void TestTextView::caretNeverSplitsACharacter_data()
{
    QTest::addColumn<int>("columns");
    QTest::addColumn<quint32>("seed");
    // Four widths and six seeds make 24 rows. The row's name holds both numbers, and since the
    // generator is seeded with them, a failing row repeats the same steps.
    for (const int columns : {3, 7, 13, 22})
        for (quint32 seed = 1; seed <= 6; ++seed)
            QTest::addRow("%d columns, seed %u", columns, seed) << columns << seed;
}

// Whatever moves the caret, by key, by mouse, by the input method or by assistive technology,
// it stands between characters, never between the two halves of one: typing there would break
// the character into two bytes that are no text.
void TestTextView::caretNeverSplitsACharacter()
{
    QFETCH(int, columns);
    QFETCH(quint32, seed);

    static const QStringList movements = keys({
        "Right",
        "Left",
        "Up",
        "Down",
        "PgUp",
        "PgDown",
        "Home",
        "End",
        "Ctrl+Right",
        "Ctrl+Left",
        "Ctrl+Home",
        "Ctrl+End",
        "Shift+Right",
        "Shift+Left",
        "Shift+Up",
        "Shift+Down",
        "Shift+PgUp",
        "Shift+PgDown",
        "Shift+Home",
        "Shift+End",
        "Ctrl+Shift+Right",
        "Ctrl+Shift+Left",
    });
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(m_view.get());
    QVERIFY(accessible && accessible->textInterface());
    QAccessibleTextInterface *textInterface = accessible->textInterface();
    QRandomGenerator random(seed);
    fitColumns(columns, 5);
    // The first round uses a fixed text with a tab, both directions, a pair and a lone unit, so
    // these are covered whatever the seed. The later rounds draw their texts from the generator.
    for (int round = 0; round < 6; ++round) {
        const QString text = round == 0
                                 ? QStringLiteral("\thello world \u0627\u0644\t\U0001F600\u0416") +
                                       QChar(0xDCC3) + QStringLiteral("\u2028\u0416")
                                 : mixedText(random);
        m_view->setText(text);
        const int length = int(text.size());
        for (int step = 0; step < 80; ++step) {
            // From 0 to length, both included, since the end of the text is a place for the caret
            // too. The offset can fall between two halves, which is what the view has to put
            // right.
            const auto randomOffset = [&random, length] {
                return int(random.bounded(length + 1));
            };
            QString action;
            const auto randomPoint = [&random, this] {
                return QPoint(int(random.bounded(m_view->viewport()->width())),
                              int(random.bounded(m_view->viewport()->height())));
            };
            // Five of the eleven numbers stand for the mouse, assistive technology and the input
            // method; the other six press a movement key drawn from the list.
            switch (random.bounded(11)) {
            case 0: {
                const QPoint point = randomPoint();
                action = QStringLiteral("click at %1,%2").arg(point.x()).arg(point.y());
                QTest::mouseClick(m_view->viewport(), Qt::LeftButton,
                                  random.bounded(2) ? Qt::ShiftModifier : Qt::NoModifier, point);
                break;
            }
            case 10: {
                // A drag that marks by characters, words or lines; from outside a selection, as
                // a press on one would drag its text away.
                const QPoint from = randomPoint();
                const QPoint to = randomPoint();
                const int clicks = 1 + int(random.bounded(3));
                action = QStringLiteral("drag of %1 clicks from %2,%3 to %4,%5")
                             .arg(clicks)
                             .arg(from.x())
                             .arg(from.y())
                             .arg(to.x())
                             .arg(to.y());
                // Collapses the selection to the caret first, so that the press which follows can
                // hardly start on marked text.
                m_view->setSelection(m_view->position(), m_view->position());
                clickAndHold(m_view->viewport(), from, clicks);
                sendMouse(m_view->viewport(), QEvent::MouseMove, to, Qt::LeftButton);
                sendMouse(m_view->viewport(), QEvent::MouseButtonRelease, to, Qt::NoButton);
                break;
            }
            case 1: {
                const int start = randomOffset();
                const int end = randomOffset();
                action = QStringLiteral("accessible selection %1..%2").arg(start).arg(end);
                // The two offsets are drawn independently, so the end may come before the start,
                // and either one may lie inside a character.
                textInterface->setSelection(0, start, end);
                break;
            }
            case 2: {
                const int at = randomOffset();
                action = QStringLiteral("accessible caret at %1").arg(at);
                textInterface->setCursorPosition(at);
                break;
            }
            case 3: {
                // The input method marks text in the stretch it reads, counted from its start.
                const int start = randomOffset() - int(m_view->position()) +
                                  m_view->inputMethodQuery(Qt::ImCursorPosition).toInt();
                const int marked = int(random.bounded(4));
                action = QStringLiteral("input method selection %1+%2").arg(start).arg(marked);
                // The event takes a start and a length, counted from the start of the text the
                // input method sees. With the caret at 30 in the text and at 12 in that stretch,
                // the stretch begins at 18, and offset 25 is sent as 7. An offset before the
                // stretch becomes negative.
                QInputMethodEvent event(QString(), {{QInputMethodEvent::Selection, start, marked}});
                QApplication::sendEvent(m_view.get(), &event);
                break;
            }
            default:
                action = movements.at(random.bounded(int(movements.size())));
                press({action});
                break;
            }
            const auto where = [&] {
                // Lone halves cannot be printed as text, so the units are listed in hex. Together
                // with the action, round and step this is enough to replay a failure.
                QStringList units;
                for (const QChar unit : text)
                    units.append(QString::number(unit.unicode(), 16));
                return QStringLiteral("round %1, step %2: %3 gave %4..%5 in %6")
                    .arg(round)
                    .arg(step)
                    .arg(action)
                    .arg(m_view->anchor())
                    .arg(m_view->position())
                    .arg(units.join(QLatin1Char(' ')));
            };
            // Compared against the text as it was set, which holds because the actions move or
            // mark and do not edit. An action that changed the buffer would make these offsets
            // meaningless.
            QVERIFY2(!splitsPair(text, m_view->position()), qPrintable(where()));
            QVERIFY2(!splitsPair(text, m_view->anchor()), qPrintable(where()));
        }
    }
}

// An edit leaves the caret between characters too, where it joins two lone halves into one.
void TestTextView::editsLeaveTheCaretBetweenCharacters()
{
    // Text typed where the halves were asked for goes before the character, which stays whole.
    m_view->setText(QStringLiteral("ab\U0001F600\ncd"));
    // Position 3 is between the halves of the emoji at 2..4. The caret is put at 2 instead, which
    // is why the "x" lands before it.
    m_view->setSelection(3, 3);
    press({"=x"});
    QCOMPARE(m_view->buffer().text(), u"abx\U0001F600\ncd");
    // Deleting what stood between two lone halves joins them into one character.
    m_view->setText(QString(QChar(0xD83D)).append(u'x').append(QChar(0xDE00)));
    // Deleting the "x" at 1 leaves the high half and the low half side by side with the caret
    // between them. Now that they are one character, caret and anchor have to move to its start,
    // 0.
    m_view->setSelection(1, 1);
    press({"Delete"});
    QCOMPARE(m_view->buffer().text(), u"\U0001F600");
    QCOMPARE((Marked{m_view->anchor(), m_view->position()}), (Marked{0, 0}));
}

void TestTextView::wrapNeverBreaksTheText()
{
    const QString text = QStringLiteral("one two three four five six seven eight nine ten");
    m_view->setText(text);
    fitColumns(10, 10);
    // The first row breaks at the space after "two", not after ten characters.
    press({"End"});
    // "one two " leaves two columns of ten, too few for "three". End stops before the space at 7.
    QCOMPARE(m_view->position(), 7);
    fitColumns(8, 10);
    press({"Ctrl+End", "=!"});
    fitColumns(13, 10);
    // At 13 columns "one two three" just fills the first row, so Down goes to 14, the start of
    // "four", and the "?" is typed there. The breaks of the narrower widths have left no trace in
    // the text.
    press({"Ctrl+Home", "Down", "=?"});
    QCOMPARE(m_view->buffer().lineCount(), 1);
    QCOMPARE(m_view->buffer().text(), u"one two three ?four five six seven eight nine ten!");
}

void TestTextView::scrollingReachesTheEnd()
{
    m_view->setText(numberedLines(QStringLiteral("line %1 with words that wrap"), 20000));
    fitColumns(20, 6);
    QScrollBar *bar = m_view->verticalScrollBar();
    QVERIFY(bar->isVisible());
    QCOMPARE(bar->value(), 0);

    press({"Ctrl+End"});
    QCOMPARE(m_view->position(), m_view->buffer().length());
    // The range of the bar rests on an estimate of the rows, yet at the end of the text the value
    // has to be exactly the maximum, or the thumb would stop short of the end.
    QCOMPARE(bar->value(), bar->maximum());
    QVERIFY(m_view->viewport()->rect().contains(m_view->caretRect()));
    // The last row is at the bottom: nothing is left below it to scroll to.
    QTest::mouseClick(m_view->viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(5, m_view->viewport()->height() - 2));
    // The click was two pixels above the bottom of the viewport. Landing in the last of the 20000
    // lines shows that no empty space was left under the text.
    QVERIFY(m_view->position() >= m_view->buffer().lineStart(19999));

    press({"Ctrl+Home"});
    QCOMPARE(bar->value(), 0);
    QCOMPARE(m_view->positionAt(QPointF(TextView::margin, TextView::margin)), 0);

    // Few lines fit: no scroll bar.
    m_view->setText(u"short");
    // Waits, since the bar may be hidden after the text is set and not at once.
    QTRY_VERIFY(!bar->isVisible());
}

void TestTextView::draggingTheThumbNeverGoesBack()
{
    QStringList lines;
    // One line in seven has 300 letters and takes ten rows at thirty columns, the others take one.
    // Rows estimated from the text thus differ from the real ones all along the way, which is
    // where a correction could throw the view back.
    for (int i = 0; i < 3000; ++i)
        lines.append(i % 7 ? QStringLiteral("short %1").arg(i) : QString(300, QLatin1Char('w')));
    m_view->setText(lines.join(QLatin1Char('\n')));
    fitColumns(30, 6);
    QScrollBar *bar = m_view->verticalScrollBar();
    // Tells the bar that the thumb is held, as in a drag by the mouse, so the positions set below
    // count as dragging.
    bar->setSliderDown(true);
    const QPointF topLeft(TextView::margin, TextView::margin);
    qint64 top = 0;
    // About 97 steps across the range. The lower limit of 1 keeps the loop moving when the maximum
    // is below 97 and the division gives 0.
    for (int value = 0; value <= bar->maximum(); value += std::max(1, bar->maximum() / 97)) {
        bar->setSliderPosition(value);
        const qint64 shown = m_view->positionAt(topLeft);
        // The first position shown may stay the same from one step to the next but must not get
        // smaller while the thumb goes down.
        QVERIFY2(shown >= top, qPrintable(QStringLiteral("at %1").arg(value)));
        top = shown;
    }
    bar->setSliderPosition(bar->maximum());
    // Letting go must not shift the thumb: after it the value is still the maximum, and the bottom
    // row belongs to the last line, number 2999.
    bar->setSliderDown(false);
    QCOMPARE(bar->value(), bar->maximum());
    const QPoint bottom(5, m_view->viewport()->height() - TextView::margin - 2);
    QCOMPARE(m_view->buffer().lineAt(m_view->positionAt(bottom)), 2999);
}

void TestTextView::longLineWithoutSpaces()
{
    const qint64 length = 8 * 1024 * 1024;
    m_view->setText(QString(length, QLatin1Char('x')));
    fitColumns(20, 6);
    // Typing at the far end of the line has to work like anywhere else, and the caret has to be in
    // view afterwards.
    press({"Ctrl+End", "=y"});
    QCOMPARE(m_view->buffer().length(), length + 1);
    QCOMPARE(m_view->buffer().lineCount(), 1);
    QCOMPARE(m_view->buffer().unitAt(length), u'y');
    QVERIFY(m_view->viewport()->rect().contains(m_view->caretRect()));
    QCOMPARE(m_view->verticalScrollBar()->value(), m_view->verticalScrollBar()->maximum());
    // Rows stay the view's width all along the line, also where one segment meets the next.
    press({"Ctrl+Home"});
    // Each segment starts a row of its own, so its last row may be short, and the number of rows
    // is rounded up: 50 units at 20 to a row would take (50 + 19) / 20 = 3. Three segments' worth
    // of Down then ends exactly where the fourth segment starts.
    for (int row = 0; row < 3 * ((TextLayoutCache::segmentLength + 19) / 20); ++row)
        press({"Down"});
    QCOMPARE(m_view->position(), 3 * TextLayoutCache::segmentLength);
    press({"End"});
    // The row broke inside a run with no space to stop before, so End goes the full twenty units
    // on.
    QCOMPARE(m_view->position(), 3 * TextLayoutCache::segmentLength + 20);
}

// The caret blinks, and the input method asks where it is, many times a second: a caret far up a
// long line must be found off screen without laying out the line between it and the view, or
// every blink lays out more of it than the layouts kept hold, and the program freezes.
void TestTextView::caretFarAboveTheViewInALongLine()
{
    m_view->setText(QString(16 * 1024 * 1024, QLatin1Char('x')));
    fitColumns(20, 6);
    QScrollBar *bar = m_view->verticalScrollBar();
    const qint64 laidOut = m_view->layouts().segmentsLaidOut();
    // Scrolls to the end without touching the caret, which stays at 0, some 16 million units above
    // the rows shown.
    bar->triggerAction(QAbstractSlider::SliderToMaximum);
    QCOMPARE(m_view->position(), 0);
    // Stands for a hundred blinks in quick succession: each asks where the caret is and paints the
    // view, and the answer has to lie above the view. If one round laid out anything again, the
    // counter would pass the limit below.
    for (int blink = 0; blink < 100; ++blink) {
        QVERIFY(m_view->caretRect().bottom() < 0);
        m_view->viewport()->repaint();
    }
    QTest::qWait(QGuiApplication::styleHints()->cursorFlashTime());
    // The rows on screen and the caret's own segment, each laid out once.
    QCOMPARE_LE(m_view->layouts().segmentsLaidOut() - laidOut, 4);
    QCOMPARE(bar->value(), bar->maximum());
}

void TestTextView::longLineKeepsItsCharactersWhole_data()
{
    QTest::addColumn<QString>("character");
    QTest::newRow("letter and combining mark") << QStringLiteral("e\u0301");
    QTest::newRow("pair of surrogates") << QStringLiteral("\U0001F600");
    QTest::newRow("letter and two combining marks") << QStringLiteral("a\u0308\u0301");
    QTest::newRow("space and combining mark") << QStringLiteral(" \u0301");
}

// Where a long line without white space is laid out in parts, a character that spans the end
// of a part is still one step of the caret.
void TestTextView::longLineKeepsItsCharactersWhole()
{
    QFETCH(QString, character);
    // Puts the character on the last unit before segmentLength, so its remaining units reach past
    // the place where a part would end by count alone.
    const qint64 before = TextLayoutCache::segmentLength - 1;
    m_view->setText(QString(QString(before, QLatin1Char('c')) + character + u"dd"));
    fitColumns(20, 6);
    m_view->setSelection(before, before);
    press({"Right"});
    // One step covers the whole character, three units for the letter with two marks, and the step
    // back has to undo exactly that.
    QCOMPARE(m_view->position(), before + character.size());
    press({"Left"});
    QCOMPARE(m_view->position(), before);
}

void TestTextView::wordMovesGoOnThroughALongLine_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("from");
    QTest::addColumn<QString>("key");
    QTest::addColumn<qint64>("expected");

    // The runs below have part - 1 letters before the pair or the marked letter, so that character
    // straddles the nominal end of the first part.
    const qint64 part = TextLayoutCache::segmentLength;
    // A character of two units is part of the word around it.
    const QString withPair = QString(part - 1, u'a') + u"\U00010400" + QString(20, u'b');
    const QString withMark = QString(part - 1, u'c') + u"e\u0301" + QString(20, u'd');
    const QString run = QString(3 * part + 5, u'x') + u"\nnext";
    QString words;
    for (int i = 0; i < 1000; ++i)
        words += u"abcd ";
    QTest::newRow("a run with a pair at a part's end, forward")
        << withPair << 0LL << u"Ctrl+Right"_qs << withPair.size();
    QTest::newRow("a run with a pair at a part's end, back")
        << withPair << withPair.size() << u"Ctrl+Left"_qs << 0LL;
    QTest::newRow("a run with a combining mark at a part's end, forward")
        << withMark << 0LL << u"Ctrl+Right"_qs << withMark.size();
    QTest::newRow("a run with a combining mark at a part's end, back")
        << withMark << withMark.size() << u"Ctrl+Left"_qs << 0LL;
    QTest::newRow("a run of many parts ends at its line's end")
        << run << 0LL << u"Ctrl+Right"_qs << 3 * part + 5;
    QTest::newRow("a run of many parts, back") << run << 3 * part + 5 << u"Ctrl+Left"_qs << 0LL;
    // The run is 100 units longer than a move may go. Forward the caret stops at wordReach, and
    // back from the end it stops at 100, in the middle of the run both times.
    const QString beyondReach = QString(TextView::wordReach + 100, u'x');
    QTest::newRow("a run longer than a move reaches, forward")
        << beyondReach << 0LL << u"Ctrl+Right"_qs << TextView::wordReach;
    QTest::newRow("a run longer than a move reaches, back")
        << beyondReach << beyondReach.size() << u"Ctrl+Left"_qs << 100LL;
    // A move that the reach ends keeps a character of two units whole: it goes past it.
    const QString pairs = QStringLiteral("\U00010400").repeated(TextView::wordReach / 2 + 100);
    // The leading "a" shifts the pairs to odd offsets, so a move that ended at wordReach would
    // stand between two halves. It goes one unit further.
    QTest::newRow("a run of characters of two units longer than a move reaches, forward")
        << u'a' + pairs << 0LL << u"Ctrl+Right"_qs << TextView::wordReach + 1;
    // From the end behind the "b", going back wordReach units lands between the halves of a pair
    // as well, and the caret goes one unit further back, to the start of that pair.
    QTest::newRow("a run of characters of two units longer than a move reaches, back")
        << pairs + u'b' << pairs.size() + 1 << u"Ctrl+Left"_qs
        << pairs.size() - TextView::wordReach;
    // A word and its space take five units, so words start at multiples of five: the move goes
    // from 4090 to 4095, and the row after it goes back the same way.
    QTest::newRow("words where two parts meet, forward")
        << words << 4090LL << u"Ctrl+Right"_qs << 4095LL;
    QTest::newRow("words where two parts meet, back")
        << words << 4095LL << u"Ctrl+Left"_qs << 4090LL;
    QTest::newRow("a character back where two parts meet")
        << words << 4095LL << u"Left"_qs << 4094LL;
    // Here the pair ends exactly at part, so stepping back from there has to take both units from
    // the part before.
    const QString pairAtTheEnd = QString(part - 2, u'a') + u"\U0001F600" + QString(20, u'b');
    QTest::newRow("a character back over a pair at a part's end")
        << pairAtTheEnd << part << u"Left"_qs << part - 2;
}

// A long line is laid out in parts, but a word move goes as over the line laid out whole.
void TestTextView::wordMovesGoOnThroughALongLine()
{
    QFETCH(QString, text);
    QFETCH(qint64, from);
    QFETCH(QString, key);
    QFETCH(qint64, expected);

    m_view->setText(text);
    fitColumns(20, 6);
    m_view->setSelection(from, from);
    press(QStringList{key});
    QCOMPARE(m_view->position(), expected);
}

void TestTextView::longLineBreaksAtItsSpaces()
{
    const QString words = QStringLiteral("abcd ").repeated(3 * TextLayoutCache::segmentLength / 5);
    m_view->setText(words);
    fitColumns(22, 6);
    // Down goes from row to row until the last, where it stays.
    for (qint64 rowStart = -1; rowStart != m_view->position();) {
        // The start is remembered before Down is pressed. When Down leaves the caret where it was,
        // the last row is reached and the loop ends; the initial -1 lets the first pass run.
        rowStart = m_view->position();
        QVERIFY2(rowStart == 0 || words.at(rowStart - 1) == u' ',
                 qPrintable(QString::number(rowStart)));
        press({"Down"});
    }
    // What is left after the start of the last row fits the width of 22, so the caret did reach
    // the last row and did not get stuck on the way.
    QVERIFY(words.size() - m_view->position() <= 22);
}

// A paragraph of many rows wraps at the width all along: each row but the last ends where the
// next word would not fit.
void TestTextView::longParagraphFillsItsRows()
{
    const int columns = 22;
    const QString words =
        QStringLiteral("the quick brown fox jumps over the lazy dog ").repeated(250);
    m_view->setText(words);
    fitColumns(columns, 6);
    qint64 rowStart = 0;
    press({"Down"});
    // Down goes from row to row until the last, where it stays.
    while (m_view->position() != rowStart) {
        const qint64 next = m_view->position();
        // The row without the space it broke at. The first row is "the quick brown fox ", twenty
        // units, of which 19 are filled.
        const qint64 filled = words.sliced(rowStart, next - rowStart).trimmed().size();
        const qint64 nextWord = words.indexOf(QLatin1Char(' '), next) - next;
        // The next word would need a space and its own length: 19 + 1 + 5 for "jumps" is 25, more
        // than 22, so the row was right to end. A smaller sum means that a row was cut short. The
        // last row has no next one and is not checked here.
        QVERIFY2(filled + 1 + nextWord > columns, qPrintable(QString::number(next)));
        rowStart = next;
        press({"Down"});
    }
    QVERIFY(words.size() - rowStart <= columns);
}

namespace {

// The text of each row the view shows, from the first to the last.
QStringList shownRows(const TextView &view)
{
    const QString text = view.buffer().text();
    QStringList rows;
    // Steps from row to row by asking for the one around a position and going on at its end, so
    // rows beyond the visible part are included.
    for (qint64 at = 0; at < text.size();) {
        const TextBoundaries::Range row = view.rowAround(at);
        rows.append(text.sliced(row.start, row.end - row.start));
        // Takes at least one unit each time, so a row that does not end beyond the current
        // position cannot hold the loop in place.
        at = std::max(at + 1, row.end);
    }
    return rows;
}

} // namespace

// Ten characters to a row.
void TestTextView::runsWithoutSpacesBreakWhereTheRulesAllow_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("rows");

    QTest::newRow("after a hyphen")
        << u"aaaaaa-bbbbbbbb"_qs << QStringList{u"aaaaaa-"_qs, u"bbbbbbbb"_qs};
    // "ab-cd-" is six units, and "efgh-" would make it eleven, one too many for the row. The break
    // is therefore after the second hyphen and not after the first.
    QTest::newRow("after the last hyphen that fits")
        << u"ab-cd-efgh-ij"_qs << QStringList{u"ab-cd-"_qs, u"efgh-ij"_qs};
    QTest::newRow("after a slash")
        << u"path/to/somewhere"_qs << QStringList{u"path/to/"_qs, u"somewhere"_qs};
    // The hyphen comes after fourteen letters, too late for the first row, which is cut at ten.
    // The rest, "aaaa-bb", fits whole and is not broken at its hyphen.
    QTest::newRow("anywhere where nothing else fits")
        << u"aaaaaaaaaaaaaa-bb"_qs << QStringList{u"aaaaaaaaaa"_qs, u"aaaa-bb"_qs};
    // No rule allows a break in a run of one letter, so the row is filled to its ten columns and
    // cut there.
    QTest::newRow("anywhere where the rules allow nowhere")
        << u"aaaaaaaaaaaaaaa"_qs << QStringList{u"aaaaaaaaaa"_qs, u"aaaaa"_qs};
}

void TestTextView::runsWithoutSpacesBreakWhereTheRulesAllow()
{
    QFETCH(QString, text);
    QFETCH(QStringList, rows);

    m_view->setText(text);
    fitColumns(10, 6);
    QCOMPARE(shownRows(*m_view), rows);
}

// Each row of a run of several segments ends after a hyphen, but where a segment ends.
void TestTextView::aLongRunBreaksAfterItsHyphens()
{
    // Ten units repeated segmentLength / 4 times make two and a half segments. At thirteen columns
    // one "abcdefghi-" fits to a row, since two would need twenty.
    const QString run = QStringLiteral("abcdefghi-").repeated(TextLayoutCache::segmentLength / 4);
    m_view->setText(run);
    fitColumns(13, 6);
    // A segment ends where the next one starts, so the starts from number 1 on give the ends of
    // those before. The end of the run is added for the last segment, which has no successor.
    QList<qint64> segmentEnds{run.size()};
    for (int segment = 1; segment < m_view->layouts().segmentCount(0); ++segment)
        segmentEnds.append(m_view->layouts().segment(0, segment)->position);
    qint64 rowEnd = 0;
    for (const QString &row : shownRows(*m_view)) {
        rowEnd += row.size();
        QVERIFY2(row.endsWith(u'-') || segmentEnds.contains(rowEnd),
                 qPrintable(QString::number(rowEnd)));
    }
    // The rows together have to cover the run exactly, with no unit left out or shown twice.
    QCOMPARE(rowEnd, run.size());
}

namespace {

// A line with a word across the end of the first segment, far from any white space the segment
// could end at: "a..a " | "b..b" over the boundary | " c".
constexpr qint64 longWordStart = TextLayoutCache::segmentLength - 2000;
// The word is 4000 units long, 2000 on each side of the nominal segment end, so the spaces around
// it are far from where the line is cut.
constexpr qint64 longWordEnd = TextLayoutCache::segmentLength + 2000;

QString lineWithAWordAcrossSegments()
{
    // The letters before it and one space fill 0 to longWordStart, and behind the word come a
    // space and a "c". The line is thus longWordEnd + 2 units long.
    return QString(longWordStart - 1, QLatin1Char('a')) + QLatin1Char(' ') +
           QString(longWordEnd - longWordStart, QLatin1Char('b')) + QStringLiteral(" c");
}

} // namespace

void TestTextView::wordsGoOnAcrossSegments_data()
{
    QTest::addColumn<qint64>("start");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<Marked>("expected");
    QTest::addColumn<qint64>("removed");

    const qint64 inSecondSegment = TextLayoutCache::segmentLength + 100;
    // Ctrl+Right goes over the word and the space behind it, so it ends one past the word, on the
    // "c". Ctrl+Left ends at the word's own start.
    QTest::newRow("word right") << longWordStart << keys({"Ctrl+Right"})
                                << Marked{longWordEnd + 1, longWordEnd + 1} << 0LL;
    QTest::newRow("word left") << longWordEnd << keys({"Ctrl+Left"})
                               << Marked{longWordStart, longWordStart} << 0LL;
    QTest::newRow("word left from the second segment")
        << inSecondSegment << keys({"Ctrl+Left"}) << Marked{longWordStart, longWordStart} << 0LL;
    QTest::newRow("select a word right") << longWordStart << keys({"Ctrl+Shift+Right"})
                                         << Marked{longWordStart, longWordEnd + 1} << 0LL;
    // From 100 units into the second segment the deletion reaches back over its start to the
    // word's start, 100 + 2000 = 2100 units in one key.
    QTest::newRow("delete the word before")
        << inSecondSegment << keys({"Ctrl+Backspace"}) << Marked{longWordStart, longWordStart}
        << inSecondSegment - longWordStart;
    // Ten units into the word, 3990 of its letters are left, and the space behind it goes too:
    // 3991 units.
    QTest::newRow("delete the word after")
        << longWordStart + 10 << keys({"Ctrl+Del"})
        << Marked{longWordStart + 10, longWordStart + 10} << longWordEnd + 1 - (longWordStart + 10);
}

// Moving by word finds the words of the text, not of the pieces a long line is laid out in.
void TestTextView::wordsGoOnAcrossSegments()
{
    QFETCH(qint64, start);
    QFETCH(QStringList, keys);
    QFETCH(Marked, expected);
    QFETCH(qint64, removed);

    const QString line = lineWithAWordAcrossSegments();
    m_view->setText(line);
    fitColumns(20, 6);
    m_view->setSelection(start, start);
    press(keys);
    QCOMPARE((Marked{m_view->anchor(), m_view->position()}), expected);
    QCOMPARE(m_view->buffer().length(), line.size() - removed);
}

void TestTextView::doubleClickSelectsAWordAcrossSegments()
{
    m_view->setText(lineWithAWordAcrossSegments());
    fitColumns(20, 6);
    // Puts the caret five units before the nominal end of the first segment, which scrolls that
    // place into view, so that the double click at the caret lands close to where the segments
    // meet.
    m_view->setSelection(TextLayoutCache::segmentLength - 5, TextLayoutCache::segmentLength - 5);
    QTest::mouseDClick(m_view->viewport(), Qt::LeftButton, {}, m_view->caretRect().center());
    QCOMPARE((Marked{m_view->anchor(), m_view->position()}), (Marked{longWordStart, longWordEnd}));
}

void TestTextView::oddUnitsAreShownAsMarks_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<int>>("columns");
    QTest::addColumn<QStringList>("labels");

    for (const auto &[unit, label] : markedUnits())
        QTest::newRow(qPrintable(label))
            << QStringLiteral("a") + unit + u'b' << QList<int>{1} << QStringList{label};
    QTest::newRow("side by side") << QStringLiteral("\r\r\u2028") + QChar(0xDC80) + QChar(0)
                                  << QList<int>{0, 1, 2, 3, 4}
                                  << keys({"CR", "CR", "LS", "x80", "NUL"});
    // The first two units form a pair and are one character. The third has no high half left to go
    // with and becomes a mark at column 2.
    QTest::newRow("lone low surrogate after a pair")
        << QStringLiteral("\U0001F600") + QChar(0xDE00) << QList<int>{2} << keys({"DE00"});
    QTest::newRow("pair stays") << QStringLiteral("\U0001F600") << QList<int>{} << QStringList{};
    // U+FFFD, U+240D and the private-use unit look like replacements for something else, but here
    // they are the text's own characters and get no mark.
    QTest::newRow("tab, text and its own marks stay")
        << QStringLiteral("\t\u00A0\uFFFD\u240D\uF700") << QList<int>{} << QStringList{};
}

// What is drawn for a mark comes from no font: the layout holds a placeholder at its place, not a
// symbol or a private-use unit that a font may lack, and the text's other units as they are.
void TestTextView::oddUnitsAreShownAsMarks()
{
    QFETCH(QString, text);
    QFETCH(QList<int>, columns);
    QFETCH(QStringList, labels);

    m_view->setText(text);
    // Asks the layouts directly, without painting. A column here is an offset in units within the
    // segment, which for the first segment of the first line is also the offset in the text.
    const auto segment = m_view->layouts().segment(0, 0);
    QList<int> markColumns;
    QStringList markLabels;
    for (const TextMark &mark : segment->marks()) {
        markColumns << mark.column;
        markLabels << TextMarks::labelOf(mark.unit);
    }
    QCOMPARE(markColumns, columns);
    QCOMPARE(markLabels, labels);
    // A placeholder takes the place of exactly one unit, so the text laid out is as long as the
    // original and offsets in both agree.
    QString expected = text;
    for (const int column : columns)
        expected[column] = QChar(TextMarks::placeholder);
    QCOMPARE(segment->text(), expected);
}

// The first row of the view showing text, as drawn without the caret.
QImage TestTextView::firstRowShowing(const QString &text)
{
    m_view->setText(text);
    // Without the focus the view does not draw its caret, which would otherwise add pixels to the
    // picture and make equal rows differ.
    m_view->clearFocus();
    const QRect row = m_view->positionRect(0);
    return m_view->viewport()
        ->grab(QRect(0, row.y(), m_view->viewport()->width(), row.height()))
        .toImage();
}

void TestTextView::marksLookApart()
{
    // What a font draws for a unit it has no glyph for, and for U+FFFD: no mark may look like
    // either, nor like another mark.
    QList<std::pair<QString, QImage>> drawn{
        {QStringLiteral("a box"), firstRowShowing(QStringLiteral("\u0378"))},
        {QStringLiteral("U+FFFD"), firstRowShowing(QStringLiteral("\uFFFD"))},
    };
    const QImage blank = firstRowShowing(QString());
    // Each mark is compared with the empty row, with the two pictures of fonts and with the marks
    // drawn before it. As it joins the list afterwards, each pair of marks is compared once.
    for (const auto &[unit, label] : markedUnits()) {
        const QImage mark = firstRowShowing(unit);
        QVERIFY2(mark != blank, qPrintable(label));
        for (const auto &[other, image] : drawn)
            QVERIFY2(mark != image, qPrintable(label + QStringLiteral(" looks like ") + other));
        drawn.append({label, mark});
    }
}

void TestTextView::marksTakeThePlaceOfOneUnit_data()
{
    QTest::addColumn<QString>("unit");
    QTest::addColumn<QString>("label");

    for (const auto &[unit, label] : markedUnits())
        QTest::newRow(qPrintable(label)) << unit << label;
}

// A mark is one character to the caret, the mouse and the clipboard, and its box holds its label.
void TestTextView::marksTakeThePlaceOfOneUnit()
{
    QFETCH(QString, unit);
    QFETCH(QString, label);

    // The spaces draw nothing themselves, so the pixels found further down belong to the mark in
    // the middle.
    const QString text = u' ' + unit + u' ';
    m_view->setText(text);
    m_view->setSelection(1, 1);
    press({"Right"});
    QCOMPARE(m_view->position(), 2);
    // Marks the unit from 1 to 2. The copy, End and paste that follow put it at the end, so the
    // text afterwards is the old one with that unit once more.
    press({"Left", "Shift+Right"});
    QCOMPARE(m_view->selectedText(), unit);
    press({"Ctrl+C", "End", "Ctrl+V"});
    QCOMPARE(m_view->buffer().text(), text + unit);

    // Taken before the pictures below are made, because firstRowShowing() sets the text again and
    // at the end leaves the view with "x".
    const QRect place = m_view->characterRect(1);
    const qreal labelWidth =
        QFontMetricsF(m_view->layouts().marks().labelFont()).horizontalAdvance(label);
    QVERIFY2(place.width() > labelWidth, qPrintable(QString::number(place.width())));
    // Together with the check before, the box is wider than its label by less than one letter.
    QVERIFY2(place.width() < labelWidth + QFontMetricsF(m_view->font()).horizontalAdvance(u'x'),
             qPrintable(QString::number(place.width())));
    // The place behaves like a single letter under the mouse: a quarter in is before it, three
    // quarters in is after it.
    QCOMPARE(m_view->positionAt(QPointF(place.left() + place.width() * 0.25, place.center().y())),
             1);
    QCOMPARE(m_view->positionAt(QPointF(place.left() + place.width() * 0.75, place.center().y())),
             2);

    // The box is drawn where the mark's place is, and across it, in a row as high as any.
    const QImage row = firstRowShowing(text);
    QCOMPARE(row.height(), firstRowShowing(QStringLiteral("x")).height());
    const QRgb background = m_view->palette().base().color().rgb();
    // Starts with an empty range the wrong way round. If nothing is drawn, left stays at the full
    // width and right at -1, and the check after the loops fails.
    int left = row.width();
    int right = -1;
    for (int x = 0; x < row.width(); ++x) {
        for (int y = 0; y < row.height(); ++y) {
            if (row.pixel(x, y) != background) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
    }
    // Two pixels at either side are allowed for the box's margin, but it may not reach beyond the
    // character's own place.
    QVERIFY2(left >= place.left() && left <= place.left() + 2 && right <= place.right() &&
                 right >= place.right() - 2,
             qPrintable(QStringLiteral("drawn from %1 to %2 in %3 to %4")
                            .arg(left)
                            .arg(right)
                            .arg(place.left())
                            .arg(place.right())));
}

// The input method's text, shown in place, moves a mark after it on as typed text would.
void TestTextView::marksMoveOnPastThePreedit()
{
    m_view->setText(u"a\rb");
    m_view->setSelection(1, 1);
    // The cursor attribute puts the caret behind the three letters; its length of 1 asks for the
    // caret to be shown.
    QInputMethodEvent preedit(QStringLiteral("xyz"), {{QInputMethodEvent::Cursor, 3, 1, {}}});
    QApplication::sendEvent(m_view.get(), &preedit);
    const QImage shown = m_view->viewport()->grab().toImage();
    // An event without preedit or commit text ends the composition. That comes before the text is
    // set, so the second picture shows "axyz\rb" as plain text alone.
    QInputMethodEvent cancel;
    QApplication::sendEvent(m_view.get(), &cancel);
    m_view->setText(u"axyz\rb");
    m_view->setSelection(4, 4);
    QCOMPARE(m_view->viewport()->grab().toImage(), shown);
}

void TestTextView::copyAndPasteKeepTheExactText()
{
    const QString odd = QStringLiteral("a\rb") + QChar(0xDC80) + QStringLiteral("\u2029c");
    m_view->setText(odd);
    press({"Ctrl+A", "Ctrl+C"});
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    QVERIFY(data);
    // Other programs get U+FFFD for the lone surrogate, while the CR and the paragraph separator
    // stay. The exact text has to travel beside this plain form, or the paste below could not
    // restore it.
    QCOMPARE(data->text(), QStringLiteral("a\rb\uFFFD\u2029c"));

    // Pasting into a second view shows that the text comes from the clipboard alone and not from
    // something the first view remembers.
    TextView other;
    other.show();
    QVERIFY(QTest::qWaitForWindowExposed(&other));
    QTest::mouseClick(other.viewport(), Qt::LeftButton);
    QTRY_COMPARE(QApplication::focusWidget(), &other);
    press({"=x", "Ctrl+V"});
    QCOMPARE(other.buffer().text(), QStringLiteral("x") + odd);
}

void TestTextView::pastedPlainTextKeepsItsLineBreaks()
{
    QGuiApplication::clipboard()->setText(QStringLiteral("a\r\nb\rc\nd"));
    press({"Shift+Ins"});
    QCOMPARE(m_view->buffer().text(), u"a\nb\nc\nd");
}

void TestTextView::pasteOutOfMemoryKeepsTheText()
{
#ifdef __SANITIZE_ADDRESS__
    QSKIP("the address sanitizer ends the process when memory runs out instead of failing");
#endif
    constexpr qint64 megabyte = 1024 * 1024;
    m_view->setText(u"kept");
    m_view->setSelection(2, 2);
    // 32 Mi units of two bytes each are 64 MiB, far more than the 16 MiB passed to limitMemory(),
    // so pasting cannot get by on the memory left.
    QGuiApplication::clipboard()->setText(QString(32 * megabyte, u'p'));
    // Starts at 10 to stay clear of 0 and 1, which a process commonly ends with for other reasons.
    enum Outcome { raisedOutOfMemory = 10, otherOutcome };
    const int exitCode = exitCodeOfChild([&] {
        int outcome = otherOutcome;
        // The outcome stays otherOutcome unless the limit was set, paste() threw std::bad_alloc
        // and the state is untouched. A paste that succeeds or a limit that cannot be set also
        // counts as a failure.
        if (limitMemory(16 * megabyte)) {
            try {
                m_view->paste();
            } catch (const std::bad_alloc &) {
                // A paste that fails has to leave the text, the caret and the undo history as they
                // were: half an edit, or an undo step for nothing, fails here.
                if (m_view->buffer().text() == u"kept" && m_view->position() == 2 &&
                    !m_view->buffer().canUndo())
                    outcome = raisedOutOfMemory;
            } catch (...) {
                // Any other failure is an outcome of its own, not a test run on in this process.
            }
        }
        return outcome;
    });
    QCOMPARE(exitCode, int(raisedOutOfMemory));
}

void TestTextView::dropInsertsText()
{
    m_view->setText(u"abcd");
    fitColumns(10, 3);
    QMimeData data;
    data.setText(QStringLiteral("XY"));
    // A quarter into the third character, so the text is expected in front of the "c", at 2.
    const QPoint at = pointOf(0, 2);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(m_view->viewport(), &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(m_view->viewport(), &drop);
    QVERIFY(drop.isAccepted());
    QCOMPARE(m_view->buffer().text(), u"abXYcd");
    // The caret stands behind the dropped text, at 2 + 2 = 4, with nothing selected.
    QCOMPARE((Marked{m_view->anchor(), m_view->position()}), (Marked{4, 4}));
}

void TestTextView::contextMenuOffersTheEditCommands()
{
    m_view->setText(u"abc");
    m_view->setSelection(0, 1);
    QMenu *shown = nullptr;
    // Set up before the event is sent, so that it runs once the menu is open, even if the menu
    // keeps control in an event loop of its own. A check that fails in here leaves the lambda
    // alone, which is why the test looks at shown again afterwards.
    QTimer::singleShot(0, [&] {
        shown = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        QVERIFY(shown);
        QStringList texts;
        QList<bool> enabled;
        QList<QKeySequence> shortcuts;
        for (QAction *action : shown->actions()) {
            // A menu text carries its shortcut behind a tab. For a separator or an entry without a
            // shortcut there is no second part, and value(1) gives an empty string, so the lists
            // keep the same indexes.
            const QStringList parts = action->text().split(QLatin1Char('\t'));
            texts << parts.front();
            enabled << action->isEnabled();
            shortcuts << QKeySequence::fromString(parts.value(1), QKeySequence::NativeText);
        }
        QCOMPARE(texts, keys({"&Undo", "&Redo", "", "Cu&t", "&Copy", "&Paste", "Delete", "",
                              "Select All"}));
        const QKeySequence::StandardKey keysShown[] = {
            QKeySequence::Undo, QKeySequence::Redo,  QKeySequence::Cut,
            QKeySequence::Copy, QKeySequence::Paste, QKeySequence::SelectAll};
        // The places of the entries that have a standard key: 2 and 7 are separators, and 6 is
        // Delete, which is checked without one.
        const int withKeys[] = {0, 1, 3, 4, 5, 8};
        for (int i = 0; i < 6; ++i)
            QVERIFY(QKeySequence::keyBindings(keysShown[i]).contains(shortcuts.at(withKeys[i])));
        // Undo and Redo are off because nothing was edited, and Paste because cleanup() emptied
        // the clipboard after the test before. Cut, Copy and Delete are on since one letter is
        // selected.
        QCOMPARE(enabled, (QList<bool>{false, false, true, true, true, false, true, true, true}));
        // Entry 6 is Delete. It removes the selected "a", which the text compared at the end
        // shows.
        shown->actions().at(6)->trigger();
        shown->close();
    });
    // The platform turns the Menu key into this event.
    QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, QPoint(), QCursor::pos());
    QApplication::sendEvent(m_view.get(), &menuKey);
    QTRY_VERIFY(shown);
    QTRY_COMPARE(m_view->buffer().text(), u"bc");
}

void TestTextView::menuKeyOpensTheMenuAtTheCaret()
{
    m_view->setText(u"one\ntwo words");
    m_view->setSelection(8, 8);
    // Taken before the menu opens, in the coordinates of the screen, as that is what the popup's
    // position is given in.
    const QPoint caret = m_view->viewport()->mapToGlobal(m_view->caretRect().center());
    // The X11 platform turns the Menu key into this event of the window, which the toolkit
    // hands to the focused widget at the place that widget gives for its caret.
    QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, QPoint(), QCursor::pos());
    QApplication::sendEvent(m_view->windowHandle(), &menuKey);
    QTRY_VERIFY(QApplication::activePopupWidget());
    QWidget *shown = QApplication::activePopupWidget();
    QCOMPARE(shown->pos(), caret);
    shown->close();
}

void TestTextView::selectionColoursFollowTheFocus()
{
    QPalette palette = m_view->palette();
    palette.setColor(QPalette::Active, QPalette::Highlight, Qt::red);
    palette.setColor(QPalette::Inactive, QPalette::Highlight, Qt::green);
    m_view->setPalette(palette);
    // The selection starts with six spaces, so the pixel looked at, in the third column, shows the
    // background of the selection and no part of a letter.
    m_view->setText(u"      abc");
    m_view->setSelection(0, 9);
    const QPoint inside = pointOf(0, 2);
    QCOMPARE(m_view->viewport()->grab().toImage().pixelColor(inside), QColor(Qt::red));

    QWidget elsewhere;
    elsewhere.show();
    elsewhere.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&elsewhere));
    // The selection is the same, but the window is no longer active, so the inactive group of the
    // palette applies. grab() paints the view anew for this.
    QCOMPARE(m_view->viewport()->grab().toImage().pixelColor(inside), QColor(Qt::green));
}

void TestTextView::inputMethodPreeditAndCommit()
{
    m_view->setText(u"ab\ncd");
    m_view->setSelection(1, 1);
    QInputMethodEvent preedit(QStringLiteral("xyz"), {{QInputMethodEvent::Cursor, 3, 1, {}}});
    QApplication::sendEvent(m_view.get(), &preedit);
    QCOMPARE(m_view->buffer().text(), u"ab\ncd");
    // The input method sees the caret's own line, without the text being composed, and the caret's
    // place counted from the start of that line.
    QCOMPARE(m_view->inputMethodQuery(Qt::ImSurroundingText).toString(), u"ab");
    QCOMPARE(m_view->inputMethodQuery(Qt::ImCursorPosition).toInt(), 1);
    const QRect caret = m_view->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    QVERIFY(m_view->rect().contains(caret));
    // The rectangle for the input method is in the view's coordinates, positionRect() in the
    // viewport's, hence the added offset. The caret has to be right of position 1 because the
    // composed letters stand before it.
    QVERIFY(caret.x() > m_view->positionRect(1).x() + m_view->viewport()->x());
    // Shown in place: as the text would look with it typed, the caret after it.
    const QImage shown = m_view->viewport()->grab().toImage();
    QInputMethodEvent cancel;
    QApplication::sendEvent(m_view.get(), &cancel);
    m_view->setText(u"axyzb\ncd");
    m_view->setSelection(4, 4);
    QCOMPARE(m_view->viewport()->grab().toImage(), shown);

    m_view->setText(u"ab\ncd");
    m_view->setSelection(1, 1);
    QApplication::sendEvent(m_view.get(), &preedit);
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("\u4F60\u597D"));
    QApplication::sendEvent(m_view.get(), &commit);
    QCOMPARE(m_view->buffer().text(), u"a\u4F60\u597Db\ncd");
    // Two characters were committed at 1, so the caret is at 3, and the composed "xyz" is gone
    // without having been in the buffer.
    QCOMPARE(m_view->position(), 3);
    QCOMPARE(m_view->inputMethodQuery(Qt::ImSurroundingText).toString(), u"a\u4F60\u597Db");
    // The commit is one step, whatever number of characters it brings.
    press({"Ctrl+Z"});
    QCOMPARE(m_view->buffer().text(), u"ab\ncd");
}

void TestTextView::clickOrDropElsewhereEndsTheComposition()
{
    m_view->setText(u"ab cd\nef");
    // Position 5 is the end of the first line and 6 the start of the second, so a place one unit
    // after the composition's start and a place on the next line could be mistaken for each other.
    m_view->setSelection(5, 5);
    QInputMethodEvent preedit(QStringLiteral("xyz"), {{QInputMethodEvent::Cursor, 3, 1, {}}});
    QApplication::sendEvent(m_view.get(), &preedit);
    const QImage composing = m_view->viewport()->grab().toImage();
    // A click on the composition is the input method's. One at the start of the next line is
    // not, though that is as many units from the composition's start as a place in it.
    const QRect start = m_view->positionRect(5);
    QTest::mouseClick(m_view->viewport(), Qt::LeftButton, {}, start.center() + QPoint(3, 0));
    QCOMPARE(m_view->position(), 5);
    QCOMPARE(m_view->viewport()->grab().toImage(), composing);

    QTest::mouseClick(m_view->viewport(), Qt::LeftButton, {},
                      m_view->positionRect(6).topLeft() + QPoint(1, 2));
    QCOMPARE(m_view->position(), 6);
    QCOMPARE(m_view->buffer().text(), u"ab cd\nef");
    // With the composition ended, the caret reported to the input method is the plain one at 6,
    // moved from the viewport's coordinates into the view's.
    QCOMPARE(m_view->inputMethodQuery(Qt::ImCursorRectangle).toRect(),
             m_view->positionRect(6).translated(m_view->viewport()->pos()));
    // Nothing of the composition is left on screen.
    const QImage ended = m_view->viewport()->grab().toImage();
    // An input method may still send its cancel after the click has ended the composition. It must
    // change nothing on screen.
    QInputMethodEvent cancel;
    QApplication::sendEvent(m_view.get(), &cancel);
    QCOMPARE(m_view->viewport()->grab().toImage(), ended);
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("\u00E9"));
    // A commit that arrives late goes to where the caret is now, the start of the second line, and
    // not to where the composition was.
    QApplication::sendEvent(m_view.get(), &commit);
    QCOMPARE(m_view->buffer().text(), u"ab cd\n\u00E9ef");

    // So does a drop: the text lands where it fell, the composition is left nowhere.
    QApplication::sendEvent(m_view.get(), &preedit);
    QMimeData data;
    data.setText(QStringLiteral("XY"));
    const QPoint at = m_view->positionRect(1).topLeft() + QPoint(1, 2);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(m_view->viewport(), &enter);
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(m_view->viewport(), &drop);
    // "XY" is at 1, where it was dropped, and no "xyz" is in the text. The cancel sent after it
    // must again leave the picture as it is.
    QCOMPARE(m_view->buffer().text(), u"aXYb cd\n\u00E9ef");
    const QImage dropped = m_view->viewport()->grab().toImage();
    QApplication::sendEvent(m_view.get(), &cancel);
    QCOMPARE(m_view->viewport()->grab().toImage(), dropped);
}

void TestTextView::theCompositionStaysAtTheCaret()
{
    QInputMethodEvent preedit(QStringLiteral("xyz"), {{QInputMethodEvent::Cursor, 3, 1, {}}});
    QInputMethodEvent cancel;
    // Shown as the text would look with it typed at the caret, the caret after it.
    const auto shownAtTheCaret = [&] {
        // The picture and the caret are taken first, because the rest of the lambda ends the
        // composition and replaces the text. A test that goes on after calling it has to set its
        // text again.
        const QImage shown = m_view->viewport()->grab().toImage();
        const qint64 caret = m_view->position();
        QString typed = m_view->buffer().text();
        // Builds the text as if the three letters had been typed at the caret. The view then shows
        // it without a composition, and the two pictures have to be equal.
        typed.insert(caret, u"xyz");
        QApplication::sendEvent(m_view.get(), &cancel);
        m_view->setText(typed);
        m_view->setSelection(caret + 3, caret + 3);
        return m_view->viewport()->grab().toImage() == shown;
    };
    m_view->setText(u"ab\ncd");
    m_view->setSelection(1, 1);
    QApplication::sendEvent(m_view.get(), &preedit);
    QGuiApplication::clipboard()->setText(QStringLiteral("PQ"));
    // Pasting while composing moves the caret from 1 to 3, and the composition has to move along
    // and show behind "PQ".
    m_view->paste();
    QCOMPARE(m_view->buffer().text(), u"aPQb\ncd");
    QVERIFY(shownAtTheCaret());

    m_view->setText(u"ab\ncd");
    m_view->setSelection(4, 4);
    QApplication::sendEvent(m_view.get(), &preedit);
    // Inserts two units, one of them a line break, before the caret. The caret goes from 4 to 6
    // and its line from the second to the third, so a composition tied to the old line or offset
    // would show in the wrong place.
    m_view->replaceAround(0, 0, u"P\n");
    QCOMPARE(m_view->buffer().text(), u"P\nab\ncd");
    QVERIFY(shownAtTheCaret());
}

void TestTextView::accessibleText()
{
    // Eight units in all: the lone surrogate counts as one and the emoji as two.
    const QString text = QStringLiteral("a\rb") + QChar(0xDC80) + QStringLiteral("\nc\U0001F600");
    m_view->setText(text);
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(m_view.get());
    QVERIFY(accessible);
    QCOMPARE(accessible->role(), QAccessible::EditableText);
    QVERIFY(accessible->state().multiLine);
    QVERIFY(accessible->state().editable);
    QAccessibleTextInterface *textInterface = accessible->textInterface();
    QVERIFY(textInterface);
    const QString readable = QStringLiteral("a\rb\uFFFD\nc\U0001F600");
    // The readable text replaces the lone surrogate by one U+FFFD, so it is as long as the
    // buffer's, and offsets given to assistive technology mean the same in both.
    QCOMPARE(textInterface->characterCount(), text.size());
    QCOMPARE(textInterface->text(0, textInterface->characterCount()), readable);
    QCOMPARE(accessible->text(QAccessible::Value), readable);

    m_view->setSelection(2, 5);
    QCOMPARE(textInterface->cursorPosition(), 5);
    int start = 0;
    int end = 0;
    textInterface->selection(0, &start, &end);
    QCOMPARE((QList<int>{textInterface->selectionCount(), start, end}), (QList<int>{1, 2, 5}));
    // Replaces the selected 2..5, the "b", the lone unit and the line break, and leaves "a\rZc"
    // with the emoji behind it.
    press({"=Z"});
    QCOMPARE(textInterface->cursorPosition(), 3);
    QCOMPARE(textInterface->selectionCount(), 0);

    QAccessibleEditableTextInterface *editable = accessible->editableTextInterface();
    QVERIFY(editable);
    // Another program's edit leaves the caret where it was in the text.
    editable->insertText(0, QStringLiteral("<"));
    // One unit was put in before the caret, which therefore goes from 3 to 4 and still stands
    // behind the "Z".
    QCOMPARE(textInterface->cursorPosition(), 4);
    editable->replaceText(1, 2, QStringLiteral("A"));
    // The text now has seven units, and the last two are the emoji. Deleting 5..7 takes it whole
    // and leaves "<A\rZc".
    editable->deleteText(textInterface->characterCount() - 2, textInterface->characterCount());
    QCOMPARE(m_view->buffer().text(), u"<A\rZc");
    textInterface->setSelection(0, 1, 3);
    QCOMPARE(m_view->selectedText(), u"A\r");
    textInterface->setCursorPosition(4);
    QCOMPARE((Marked{m_view->anchor(), m_view->position()}), (Marked{4, 4}));
    // Where a character is drawn is where a click puts the caret before it.
    const QRect rect = textInterface->characterRect(2);
    // A quarter of the width left of the centre is the left half of the character, so the point
    // belongs to offset 2 and not to the next one.
    QCOMPARE(textInterface->offsetAtPoint(rect.center() - QPoint(rect.width() / 4, 0)), 2);
    // A magnifier outlines the character: its box is as wide as its glyph.
    const int glyphWidth = QFontMetrics(m_view->font()).horizontalAdvance(u'A');
    QVERIFY2(qAbs(textInterface->characterRect(1).width() - glyphWidth) <= 1,
             qPrintable(QString::number(textInterface->characterRect(1).width())));
}

SCRIVLO_TEST_MAIN(TestTextView)

#include "tst_textview.moc"
