#include "TextBoundaries.h"
#include "TextBuffer.h"
#include "TextLayoutCache.h"
#include "TextNavigator.h"
#include "TextViewport.h"

#include <QFontMetricsF>
#include <QTest>

using namespace Qt::StringLiterals;

using Move = TextNavigator::Move;
Q_DECLARE_METATYPE(Move)

namespace {

constexpr qint64 wordReach = 100;

// A text laid out at a width where the first row holds `firstRow` and no more, or where no line
// wraps, worked on as a view of ten rows does.
struct Laidout {
    explicit Laidout(const QString &text, const QString &firstRow = {})
    {
        buffer.setText(text);
        const QFontMetricsF metrics(QFont{});
        layouts.setWidth(firstRow.isEmpty() ? 10000 : metrics.horizontalAdvance(firstRow) + 1);
        viewport.setHeight(10.5 * viewport.rowHeight(TextRow()));
    }
    TextBuffer buffer;
    TextLayoutCache layouts{buffer};
    TextBoundaries boundaries{buffer};
    TextViewport viewport{buffer, layouts};
    TextNavigator navigator{buffer, layouts, boundaries, viewport, wordReach};
};

qreal advance(const QString &text)
{
    return QFontMetricsF(QFont{}).horizontalAdvance(text);
}

} // namespace

// Where the moves over the text as it is laid out put the caret, without a view: characters as
// the layouts step over them, words, rows at a column kept or taken from the start, the ends of
// wrapped rows, and pages.
class TestTextNavigator : public QObject {
    Q_OBJECT
private slots:
    void moves_data();
    void moves();
    void goesInReadingOrder_data();
    void goesInReadingOrder();
    void keepsAColumnOverRowsOfOtherLengths();
    void movesByPages_data();
    void movesByPages();
};

void TestTextNavigator::moves_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("firstRow");
    QTest::addColumn<qint64>("from");
    QTest::addColumn<Move>("move");
    QTest::addColumn<qint64>("to");

    const QString astral = u"a\U00010400b"_s;
    QTest::newRow("a character of two units is one step")
        << astral << QString() << 1LL << Move::nextCharacter << 3LL;
    QTest::newRow("a step back over it too")
        << astral << QString() << 3LL << Move::previousCharacter << 1LL;
    QTest::newRow("a letter with its combining mark is one step")
        << u"e\u0301x"_s << QString() << 0LL << Move::nextCharacter << 2LL;
    QTest::newRow("the line break is a step")
        << u"ab\ncd"_s << QString() << 2LL << Move::nextCharacter << 3LL;
    QTest::newRow("no step past the end")
        << u"ab"_s << QString() << 2LL << Move::nextCharacter << 2LL;
    QTest::newRow("words") << u"one two three"_s << QString() << 0LL << Move::nextWord << 4LL;
    QTest::newRow("words back") << u"one two three"_s << QString() << 13LL << Move::previousWord
                                << 8LL;
    QTest::newRow("a word goes no further than the reach")
        << QString(300, u'x') << QString() << 0LL << Move::nextWord << wordReach;

    // The rows are "one two " and "three".
    const QString wrapped = u"one two three"_s;
    const QString firstRow = u"one two "_s;
    QTest::newRow("a wrapped row ends before the space it broke at")
        << wrapped << firstRow << 1LL << Move::endOfRow << 7LL;
    QTest::newRow("the last row ends at the line's end")
        << wrapped << firstRow << 9LL << Move::endOfRow << 13LL;
    QTest::newRow("a row starts where it wrapped")
        << wrapped << firstRow << 11LL << Move::startOfRow << 8LL;
    QTest::newRow("down goes to the next row, not the next line")
        << wrapped << firstRow << 0LL << Move::nextRow << 8LL;
    QTest::newRow("down from the last row goes to the end")
        << wrapped << firstRow << 9LL << Move::nextRow << 13LL;
    QTest::newRow("up from the first row goes to the start")
        << wrapped << firstRow << 3LL << Move::previousRow << 0LL;
    QTest::newRow("the text's ends") << wrapped << firstRow << 5LL << Move::endOfText << 13LL;
    QTest::newRow("the text's start") << wrapped << firstRow << 5LL << Move::startOfText << 0LL;
}

void TestTextNavigator::moves()
{
    QFETCH(QString, text);
    QFETCH(QString, firstRow);
    QFETCH(qint64, from);
    QFETCH(Move, move);
    QFETCH(qint64, to);
    const Laidout laidOut(text, firstRow);
    QCOMPARE(laidOut.navigator.moved(from, move), to);
}

void TestTextNavigator::goesInReadingOrder_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<Move>("move");
    QTest::addColumn<Move>("inReadingOrder");

    const QString hebrew = u"\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD"_s;
    QTest::newRow("right to left, Right goes back")
        << hebrew << Move::nextCharacter << Move::previousCharacter;
    QTest::newRow("right to left, Left goes on")
        << hebrew << Move::previousCharacter << Move::nextCharacter;
    QTest::newRow("right to left, by words") << hebrew << Move::nextWord << Move::previousWord;
    QTest::newRow("right to left, rows stay") << hebrew << Move::nextRow << Move::nextRow;
    QTest::newRow("left to right") << u"shalom"_s << Move::nextCharacter << Move::nextCharacter;
    QTest::newRow("by the line's first letter")
        << u"shalom "_s + hebrew << Move::previousWord << Move::previousWord;
}

void TestTextNavigator::goesInReadingOrder()
{
    QFETCH(QString, text);
    QFETCH(Move, move);
    QFETCH(Move, inReadingOrder);
    const Laidout laidOut(text);
    QCOMPARE(laidOut.navigator.inReadingOrder(text.size() - 1, move), inReadingOrder);
}

void TestTextNavigator::keepsAColumnOverRowsOfOtherLengths()
{
    const Laidout laidOut(u"aaaaa\naa\naaaaa"_s);
    const TextNavigator &navigator = laidOut.navigator;
    // Down from the fourth letter to a short line stops at its end; the column kept brings the
    // next move back to the fourth letter, which the short line's own end would not.
    const qreal column = navigator.xOf(4);
    QCOMPARE(column, advance(u"aaaa"_s));
    QCOMPARE(navigator.moved(4, Move::nextRow, column), 8);
    QCOMPARE(navigator.moved(8, Move::nextRow, column), 13);
    QCOMPARE(navigator.moved(8, Move::nextRow), 11);
    QVERIFY(navigator.hasRowBeyond(8, true));
    QVERIFY(!navigator.hasRowBeyond(13, true));
    QVERIFY(!navigator.hasRowBeyond(4, false));
}

void TestTextNavigator::movesByPages_data()
{
    QTest::addColumn<bool>("down");
    QTest::addColumn<bool>("turned");
    QTest::addColumn<qint64>("line");

    // Lines of "aaaa", the top row at line 20 and the caret kept two rows and a half below it.
    QTest::newRow("a turned page keeps the height") << true << true << 22LL;
    QTest::newRow("with no page to turn down, the last row") << true << false << 39LL;
    QTest::newRow("with no page to turn up, the first row") << false << false << 0LL;
}

void TestTextNavigator::movesByPages()
{
    QFETCH(bool, down);
    QFETCH(bool, turned);
    QFETCH(qint64, line);
    Laidout laidOut(u"aaaa\n"_s.repeated(39) + u"aaaa"_s);
    laidOut.viewport.scrollTo({20, 0, 0});
    const qreal height = 2.5 * laidOut.viewport.rowHeight(TextRow());
    QCOMPARE(laidOut.navigator.pageMoved(down, turned, height, advance(u"aa"_s)), line * 5 + 2);
}

QTEST_MAIN(TestTextNavigator)
#include "tst_textnavigator.moc"
