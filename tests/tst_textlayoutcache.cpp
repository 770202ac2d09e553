#include "TextBuffer.h"
#include "TextLayoutCache.h"

#include <QGuiApplication>
#include <QTest>

using namespace Qt::StringLiterals;

// The layouts follow the text they watch: an edit lays out again only the lines it touched, the
// layouts after them move with their lines, and a full cache gives up the layout used longest
// ago.
class TestTextLayoutCache : public QObject {
    Q_OBJECT
private slots:
    void layoutsMoveWithTheirLines_data();
    void layoutsMoveWithTheirLines();
    void fullCacheForgetsTheLeastRecentlyUsed();
};

namespace {

QString numberedLines(int count)
{
    QString text;
    for (int line = 0; line < count; ++line)
        text += QStringLiteral("line %1 of the text\n").arg(line);
    return text;
}

} // namespace

void TestTextLayoutCache::layoutsMoveWithTheirLines_data()
{
    QTest::addColumn<qint64>("position");
    QTest::addColumn<qint64>("removed");
    QTest::addColumn<QString>("inserted");
    QTest::addColumn<qint64>("firstTouched");
    QTest::addColumn<qint64>("lastTouched");
    QTest::addColumn<qint64>("lineShift");

    // Lines 0 to 9 take 19 units each: line 5 runs from 95 to 113, line 7 from 133 to 151.
    QTest::newRow("typing inside a line") << 112LL << 0LL << u"xy"_qs << 5LL << 5LL << 0LL;
    QTest::newRow("a new line") << 112LL << 0LL << u"\n"_qs << 5LL << 5LL << 1LL;
    QTest::newRow("a paste of lines") << 112LL << 0LL << u"a\nb\nc"_qs << 5LL << 5LL << 2LL;
    QTest::newRow("lines deleted") << 112LL << 38LL << QString() << 5LL << 7LL << -2LL;
    QTest::newRow("lines replaced") << 112LL << 38LL << u"p\nq"_qs << 5LL << 7LL << -1LL;
}

void TestTextLayoutCache::layoutsMoveWithTheirLines()
{
    QFETCH(qint64, position);
    QFETCH(qint64, removed);
    QFETCH(QString, inserted);
    QFETCH(qint64, firstTouched);
    QFETCH(qint64, lastTouched);
    QFETCH(qint64, lineShift);

    TextBuffer buffer;
    buffer.setText(numberedLines(40));
    TextLayoutCache layouts(buffer);
    layouts.setWidth(400);
    QCOMPARE(buffer.lineAt(position), firstTouched);
    QCOMPARE(buffer.lineAt(position + removed), lastTouched);
    std::vector<std::shared_ptr<const TextSegment>> before;
    for (qint64 line = 0; line < 40; ++line)
        before.push_back(layouts.segment(line, 0));
    const qint64 unitShift = inserted.size() - removed;

    buffer.replace(position, removed, inserted);
    const qint64 laidOut = layouts.segmentsLaidOut();
    for (qint64 line = 0; line < 40; ++line) {
        const bool touched = line >= firstTouched && line <= lastTouched;
        if (touched)
            continue;
        const qint64 now = line > lastTouched ? line + lineShift : line;
        QVERIFY2(layouts.isLaidOut(now, 0), qPrintable(QString::number(line)));
        const auto segment = layouts.segment(now, 0);
        QCOMPARE(segment, before[std::size_t(line)]);
        QCOMPARE(segment->position, buffer.lineStart(now));
        QCOMPARE(segment->layout.text(),
                 buffer.text(buffer.lineStart(now), buffer.lineLength(now)));
        QCOMPARE(segment->position - (line > lastTouched ? unitShift : 0),
                 qint64(line < 10 ? 19 * line : 190 + 20 * (line - 10)));
    }
    QCOMPARE(layouts.segmentsLaidOut(), laidOut);
    for (qint64 line = firstTouched; line <= lastTouched + lineShift; ++line) {
        QVERIFY(!layouts.isLaidOut(line, 0));
        QCOMPARE(layouts.segment(line, 0)->layout.text(),
                 buffer.text(buffer.lineStart(line), buffer.lineLength(line)));
    }
}

void TestTextLayoutCache::fullCacheForgetsTheLeastRecentlyUsed()
{
    constexpr int lines = TextLayoutCache::keptSegments + 10;
    TextBuffer buffer;
    buffer.setText(numberedLines(lines));
    TextLayoutCache layouts(buffer);
    layouts.setWidth(400);
    const auto first = layouts.segment(0, 0);
    for (qint64 line = 1; line < lines; ++line) {
        layouts.segment(line, 0);
        // The line on screen is asked for again and again while others come and go.
        QCOMPARE(layouts.segment(0, 0), first);
    }
    QVERIFY(layouts.isLaidOut(0, 0));
    QVERIFY(layouts.isLaidOut(lines - 1, 0));
    for (qint64 line = 1; line <= 10; ++line)
        QVERIFY2(!layouts.isLaidOut(line, 0), qPrintable(QString::number(line)));
    QVERIFY(layouts.isLaidOut(11, 0));
}

QTEST_MAIN(TestTextLayoutCache)
#include "tst_textlayoutcache.moc"
