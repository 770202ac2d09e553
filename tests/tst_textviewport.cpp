#include "TextBuffer.h"
#include "TextLayoutCache.h"
#include "TextViewport.h"

#include <QFontMetricsF>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Lines "0" to "count - 1", one row each at a wide width.
QString numberedLines(int count)
{
    QStringList lines;
    for (int line = 0; line < count; ++line)
        lines.append(QString::number(line));
    return lines.join(u'\n');
}

// A buffer of short lines laid out in a view of `rowsShown` whole rows and a part of one more.
struct Shown {
    explicit Shown(int lines, int rowsShown = 5)
    {
        buffer.setText(numberedLines(lines));
        layouts.setWidth(400);
        viewport.setHeight((rowsShown + 0.5) * viewport.rowHeight(TextRow()));
    }
    TextBuffer buffer;
    TextLayoutCache layouts{buffer};
    TextViewport viewport{buffer, layouts};
};

TextRow rowOfLine(qint64 line)
{
    return {line, 0, 0};
}

} // namespace

char *toString(const TextRow &row)
{
    return QTest::toString(
        u"line %1, segment %2, row %3"_s.arg(row.line).arg(row.segment).arg(row.row));
}

// Which rows a view shows, worked out without a widget: the top row keeps its place in the text,
// goes no lower than the last screenful, turns by pages, comes to what must be seen, and stands
// for the scroll bar's value and the wheel's turns.
class TestTextViewport : public QObject {
    Q_OBJECT
private slots:
    void topKeepsItsPlaceInTheText_data();
    void topKeepsItsPlaceInTheText();
    void goesNoLowerThanTheLastScreenful();
    void turnsByPages_data();
    void turnsByPages();
    void turnsARowTallerThanTheViewAllTheSame();
    void comesToAPosition_data();
    void comesToAPosition();
    void scrollBarStandsForThePlaceInTheText();
    void wheelTurnsAddUpToRows_data();
    void wheelTurnsAddUpToRows();
};

void TestTextViewport::topKeepsItsPlaceInTheText_data()
{
    QTest::addColumn<qint64>("at");
    QTest::addColumn<qint64>("removed");
    QTest::addColumn<QString>("inserted");
    QTest::addColumn<qint64>("topLineAfter");

    // The top row is line 20, which starts at 50.
    QTest::newRow("lines added above push it down") << 0LL << 0LL << u"a\nb\nc\n"_qs << 23LL;
    QTest::newRow("lines taken above pull it up") << 0LL << 6LL << QString() << 17LL;
    QTest::newRow("lines added below leave it") << 60LL << 0LL << u"a\nb\n"_qs << 20LL;
    QTest::newRow("text taken around its start leaves it where the text was")
        << 47LL << 6LL << QString() << 19LL;
}

void TestTextViewport::topKeepsItsPlaceInTheText()
{
    QFETCH(qint64, at);
    QFETCH(qint64, removed);
    QFETCH(QString, inserted);
    QFETCH(qint64, topLineAfter);
    Shown shown(100);
    QVERIFY(shown.viewport.scrollTo(rowOfLine(20)));
    QCOMPARE(shown.viewport.positionOf(shown.viewport.top()), 50);

    shown.buffer.replace(at, removed, inserted);
    QCOMPARE(shown.viewport.top(), rowOfLine(topLineAfter));
}

void TestTextViewport::goesNoLowerThanTheLastScreenful()
{
    Shown shown(30);
    QCOMPARE(shown.viewport.lastPageTop(), rowOfLine(25));
    shown.viewport.scrollTo(rowOfLine(29));
    QCOMPARE(shown.viewport.top(), rowOfLine(25));
    QVERIFY(!shown.viewport.scrollTo(shown.viewport.topScrolledBy(3)));
    QCOMPARE(shown.viewport.topScrolledBy(-3), rowOfLine(22));
    shown.viewport.scrollTo(rowOfLine(10));
    QCOMPARE(shown.viewport.topScrolledBy(30), rowOfLine(25));

    // The last screenful follows the text.
    shown.buffer.replace(shown.buffer.length(), 0, u"\n30\n31"_qs);
    QCOMPARE(shown.viewport.lastPageTop(), rowOfLine(27));
    // And the height.
    shown.viewport.setHeight(2.5 * shown.viewport.rowHeight(TextRow()));
    QCOMPARE(shown.viewport.lastPageTop(), rowOfLine(30));

    Shown few(3);
    QCOMPARE(few.viewport.lastPageTop(), TextRow());
    QVERIFY(!few.viewport.scrollTo(rowOfLine(2)));
}

void TestTextViewport::turnsByPages_data()
{
    QTest::addColumn<qint64>("top");
    QTest::addColumn<qint64>("nextTop");
    QTest::addColumn<qint64>("previousTop");

    // The row cut off at the bottom is the first of the next page; none beyond the last page.
    QTest::newRow("at the start") << 0LL << 5LL << -1LL;
    QTest::newRow("in the middle") << 12LL << 17LL << 7LL;
    QTest::newRow("near the start") << 2LL << 7LL << 0LL;
    QTest::newRow("on the last screenful") << 25LL << -1LL << 20LL;
}

void TestTextViewport::turnsByPages()
{
    QFETCH(qint64, top);
    QFETCH(qint64, nextTop);
    QFETCH(qint64, previousTop);
    Shown shown(30);
    shown.viewport.scrollTo(rowOfLine(top));
    const std::optional<TextRow> next = shown.viewport.nextPageTop();
    const std::optional<TextRow> previous = shown.viewport.previousPageTop();
    QCOMPARE(next.has_value(), nextTop >= 0);
    QCOMPARE(previous.has_value(), previousTop >= 0);
    if (next)
        QCOMPARE(*next, rowOfLine(nextTop));
    if (previous)
        QCOMPARE(*previous, rowOfLine(previousTop));

    // The caret keeps its height from one page to the next.
    const qreal height = shown.viewport.rowHeight(TextRow());
    const TextRow third = rowOfLine(top + 2);
    QCOMPARE(shown.viewport.heightBelowTop(third), 2 * height);
    QCOMPARE(shown.viewport.rowAtHeight(2.5 * height), third);
    QCOMPARE(shown.viewport.rowAtHeight(100 * height), rowOfLine(29));
}

void TestTextViewport::turnsARowTallerThanTheViewAllTheSame()
{
    Shown shown(30, 0);
    shown.viewport.scrollTo(rowOfLine(3));
    QCOMPARE(shown.viewport.nextPageTop().value_or(TextRow()), rowOfLine(4));
    QCOMPARE(shown.viewport.previousPageTop().value_or(TextRow()), rowOfLine(2));
    QCOMPARE(shown.viewport.lastPageTop(), rowOfLine(29));
}

void TestTextViewport::comesToAPosition_data()
{
    QTest::addColumn<qint64>("line");
    QTest::addColumn<qint64>("topLine");

    // The top row is line 10.
    QTest::newRow("on screen it stays") << 14LL << 10LL;
    QTest::newRow("on the row cut off it comes up to the bottom") << 15LL << 11LL;
    QTest::newRow("below it comes up to the bottom") << 23LL << 19LL;
    QTest::newRow("above it goes to the top") << 3LL << 3LL;
}

void TestTextViewport::comesToAPosition()
{
    QFETCH(qint64, line);
    QFETCH(qint64, topLine);
    Shown shown(30);
    shown.viewport.scrollTo(rowOfLine(10));
    const std::optional<TextRow> top = shown.viewport.topShowing(shown.buffer.lineStart(line) + 1);
    QCOMPARE(top.value_or(rowOfLine(10)), rowOfLine(topLine));
    QCOMPARE(top.has_value(), topLine != 10);
}

void TestTextViewport::scrollBarStandsForThePlaceInTheText()
{
    Shown shown(1000);
    const QFontMetricsF metrics(QFont{});
    TextViewport::ScrollBar bar = shown.viewport.scrollBar(metrics);
    QCOMPARE(bar.value, 0);
    QCOMPARE(bar.pageStep, 5);
    QVERIFY(bar.maximum > 900);

    QCOMPARE(shown.viewport.topAtScrollBarValue(bar.maximum, bar.maximum),
             shown.viewport.lastPageTop());
    QCOMPARE(shown.viewport.topAtScrollBarValue(0, bar.maximum), TextRow());
    // A value in between is the place as far into the text: half of the 3870 units above the
    // last screenful is on line 511.
    const TextRow middle = shown.viewport.topAtScrollBarValue(500, 1000);
    QCOMPARE(middle, rowOfLine(511));

    // And back: the bar shows where the top went, at its end only on the last screenful.
    shown.viewport.scrollTo(middle);
    bar = shown.viewport.scrollBar(metrics);
    QVERIFY2(std::abs(bar.value - bar.maximum / 2) <= 1, qPrintable(QString::number(bar.value)));
    shown.viewport.scrollTo(rowOfLine(994));
    QVERIFY(shown.viewport.scrollBar(metrics).value < bar.maximum);
    shown.viewport.scrollTo(rowOfLine(995));
    QCOMPARE(shown.viewport.scrollBar(metrics).value, bar.maximum);

    // A text that fits needs no bar.
    QCOMPARE(Shown(3).viewport.scrollBar(metrics).maximum, 0);
}

void TestTextViewport::wheelTurnsAddUpToRows_data()
{
    QTest::addColumn<QList<qreal>>("notches");
    QTest::addColumn<bool>("byPage");
    QTest::addColumn<QList<int>>("rows");

    // A notch away from the user scrolls up, three rows a notch.
    QTest::newRow("notches of a wheel") << QList<qreal>{1, -2} << false << QList<int>{-3, 6};
    QTest::newRow("a touchpad's small steps add up")
        << QList<qreal>{0.2, 0.2, 0.2} << false << QList<int>{0, -1, 0};
    QTest::newRow("a turn the other way starts afresh")
        << QList<qreal>{0.3, -0.2, -0.2} << false << QList<int>{0, 0, 1};
    QTest::newRow("by pages a notch turns a page")
        << QList<qreal>{-1, 0.5, 0.5} << true << QList<int>{5, 0, -5};
    QTest::newRow("by pages a fast turn turns no more than one")
        << QList<qreal>{-4} << true << QList<int>{5};
}

void TestTextViewport::wheelTurnsAddUpToRows()
{
    QFETCH(QList<qreal>, notches);
    QFETCH(bool, byPage);
    QFETCH(QList<int>, rows);
    Shown shown(30);
    QList<int> turned;
    for (const qreal turn : notches)
        turned.append(shown.viewport.rowsTurned(turn, byPage, 3, 5));
    QCOMPARE(turned, rows);
}

QTEST_MAIN(TestTextViewport)
#include "tst_textviewport.moc"
