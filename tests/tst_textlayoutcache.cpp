#include "TextBuffer.h"
#include "TextLayoutCache.h"

#include <QGuiApplication>
#include <QRandomGenerator>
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
    void rowsMeasuredAsTheyAreLaidOut_data();
    void rowsMeasuredAsTheyAreLaidOut();
    void shortLinesAreMeasuredWithoutLayouts();
    void measuredRowsFollowTheirLine_data();
    void measuredRowsFollowTheirLine();
};

namespace {

QString numberedLines(int count)
{
    QString text;
    for (int line = 0; line < count; ++line)
        text += QStringLiteral("line %1 of the text\n").arg(line);
    return text;
}

// Lines of words of the alphabet's characters, of random lengths, one to about three rows of
// 400 pixels long.
QString randomLines(const QString &alphabet, int count)
{
    QRandomGenerator random(2027);
    QString text;
    for (int line = 0; line < count; ++line) {
        const int length = int(random.bounded(1, 160));
        for (int i = 0; i < length; ++i) {
            const bool space = i > 0 && random.bounded(6) == 0;
            text += space ? QChar(u' ') : alphabet.at(random.bounded(alphabet.size()));
        }
        text += u'\n';
    }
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

void TestTextLayoutCache::rowsMeasuredAsTheyAreLaidOut_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<QString>("alphabet");
    const QString sans = QStringLiteral("DejaVu Sans");
    const QString words = u"abcdefghijklmnopqrstuvwxyzABCXYZ0123456789.,;:!?()-\u00A0"_s
                          u"\u0430\u0431\u0432\u0433\u0434\u0436\u044F\u0416\u0429"_s;
    QTest::newRow("Latin, Cyrillic, digits and punctuation") << sans << words;
    QTest::newRow("Greek and symbols") << sans << words + u"\u03B1\u03B2\u03A9\u00A9\u00B0\u20AC"_s;
    QTest::newRow("ideographs") << sans << words + u"\u4E00\u4E8C\u4E09\u6587\u5B57"_s;
    QTest::newRow("right to left") << sans << words + u"\u05D0\u05D1\u0627\u0644\u0639"_s;
    QTest::newRow("combining marks") << sans << words + u"\u0301\u0308\u0483"_s;
    QTest::newRow("tabs and marks") << sans << words + u"\t\u0001\r\u200B\u00AD\uFFFC\u2028"_s;
    QTest::newRow("pairs of surrogates") << sans << words + u"\U0001F600\U0001D400"_s;
    QTest::newRow("Latin extended and IPA") << sans << words + u"\u0150\u01C4\u0250\u02A3\u1E9E"_s;
    // A face without some of the letters, which another face of other heights shows.
    QTest::newRow("letters from a fallback face")
        << QStringLiteral("Liberation Sans") << words + u"\u04D8\u0250\u0180\u0500"_s;
}

// A row's height and a line's rows, measured without a layout where the line allows, are those
// of its layout, at any width.
void TestTextLayoutCache::rowsMeasuredAsTheyAreLaidOut()
{
    QFETCH(QString, family);
    QFETCH(QString, alphabet);
    TextBuffer buffer;
    buffer.setText(randomLines(alphabet, 300));
    for (const qreal width : {30.0, 150.0, 400.0, 1000.0}) {
        TextLayoutCache layouts(buffer);
        layouts.setFont(QFont(family, 10));
        layouts.setWidth(width);
        std::vector<std::pair<int, qreal>> measured;
        for (qint64 line = 0; line < buffer.lineCount(); ++line)
            measured.emplace_back(layouts.rowCount(line, 0), layouts.rowHeight({line, 0, 0}));
        for (qint64 line = 0; line < buffer.lineCount(); ++line) {
            const auto segment = layouts.segment(line, 0);
            const QString where = QStringLiteral("line %1 at %2: %3")
                                      .arg(line)
                                      .arg(width)
                                      .arg(segment->layout.text());
            QVERIFY2(measured[size_t(line)].first == segment->rowCount(), qPrintable(where));
            QVERIFY2(measured[size_t(line)].second == segment->layout.lineAt(0).height(),
                     qPrintable(where));
        }
    }
}

void TestTextLayoutCache::shortLinesAreMeasuredWithoutLayouts()
{
    TextBuffer buffer;
    buffer.setText(QString(numberedLines(1000) + u"\u0441\u0442\u0440\u043E\u043A\u0430\n\n"_s));
    TextLayoutCache layouts(buffer);
    layouts.setWidth(400);
    TextRow row;
    qreal height = 0;
    do
        height += layouts.rowHeight(row);
    while (layouts.nextRow(row));
    QCOMPARE(row, (TextRow{1002, 0, 0}));
    QCOMPARE_GT(height, 1002 * 10);
    QCOMPARE(layouts.segmentsLaidOut(), 0);
}

void TestTextLayoutCache::measuredRowsFollowTheirLine_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("typing into the line") << QStringLiteral("typing");
    QTest::newRow("composing in the line") << QStringLiteral("composing");
    QTest::newRow("a narrower view") << QStringLiteral("width");
    QTest::newRow("a larger font") << QStringLiteral("font");
}

// A line measured as one row is measured again, or laid out, once it or the view changes: here
// each change makes it wrap.
void TestTextLayoutCache::measuredRowsFollowTheirLine()
{
    QFETCH(QString, change);
    TextBuffer buffer;
    buffer.setText(numberedLines(10));
    TextLayoutCache layouts(buffer);
    const QFont font(QStringLiteral("DejaVu Sans"), 10);
    layouts.setFont(font);
    layouts.setWidth(400);
    const TextRow row{5, 0, 0};
    QCOMPARE(layouts.rowCount(5, 0), 1);
    const qreal height = layouts.rowHeight(row);
    const QString more(200, u'w');
    if (change == u"typing") {
        buffer.replace(buffer.lineStart(5), 0, more);
    } else if (change == u"composing") {
        layouts.setPreedit(buffer.lineStart(5), more, {});
    } else if (change == u"width") {
        layouts.setWidth(50);
    } else {
        QFont larger = font;
        larger.setPointSize(40);
        layouts.setFont(larger);
    }
    QCOMPARE_GT(layouts.rowCount(5, 0), 1);
    if (change == u"font")
        QCOMPARE_GT(layouts.rowHeight(row), height);
    else
        QCOMPARE(layouts.rowHeight(row), height);
}

QTEST_MAIN(TestTextLayoutCache)
#include "tst_textlayoutcache.moc"
