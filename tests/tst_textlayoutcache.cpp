#include "TextBuffer.h"
#include "TextLayoutCache.h"

#include <QGuiApplication>
#include <QRandomGenerator>
#include <QTest>

using namespace Qt::StringLiterals;

// The layouts follow the text they watch: an edit lays out again only the lines it touched, and
// inside a long line only the rows around it, the layouts after them move with their lines, and
// a full cache gives up the layout used longest ago, however long the lines.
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
    void editsInALongLineLayOutTheRowsAroundThem_data();
    void editsInALongLineLayOutTheRowsAroundThem();
    void longLinesKeepNoMoreUnitsThanTheBound();
    void segmentsMoveWithTheTextBeforeThem_data();
    void segmentsMoveWithTheTextBeforeThem();
    void anEditTellsTheRowsItKept_data();
    void anEditTellsTheRowsItKept();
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

// The rows of every segment of a line, as their starts and lengths in the text, their tops and
// their text.
QStringList rowsOf(const TextLayoutCache &layouts, const TextBuffer &buffer, qint64 line)
{
    QStringList rows;
    for (int index = 0; index < layouts.segmentCount(line); ++index) {
        const auto segment = layouts.segment(line, index);
        for (int row = 0; row < segment->rowCount(); ++row) {
            const TextSegmentRow shown = segment->rowAt(row);
            const qint64 start = segment->position + shown.textStart();
            rows.append(QStringLiteral("%1+%2 at %3: %4")
                            .arg(start)
                            .arg(shown.textLength())
                            .arg(shown.y())
                            .arg(buffer.text(start, shown.textLength())));
        }
    }
    return rows;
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
        QCOMPARE(segment->text(), buffer.text(buffer.lineStart(now), buffer.lineLength(now)));
        QCOMPARE(segment->position - (line > lastTouched ? unitShift : 0),
                 qint64(line < 10 ? 19 * line : 190 + 20 * (line - 10)));
    }
    QCOMPARE(layouts.segmentsLaidOut(), laidOut);
    for (qint64 line = firstTouched; line <= lastTouched + lineShift; ++line) {
        QVERIFY(!layouts.isLaidOut(line, 0));
        QCOMPARE(layouts.segment(line, 0)->text(),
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
            const QString where =
                QStringLiteral("line %1 at %2: %3").arg(line).arg(width).arg(segment->text());
            QVERIFY2(measured[size_t(line)].first == segment->rowCount(), qPrintable(where));
            QVERIFY2(measured[size_t(line)].second == segment->rowAt(0).height(),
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

void TestTextLayoutCache::editsInALongLineLayOutTheRowsAroundThem_data()
{
    QTest::addColumn<QStringList>("pieces");

    QTest::newRow("words") << QStringList{u"lorem "_qs, u"ipsum "_qs, u"dolor "_qs, u"sit "_qs};
    QTest::newRow("words joined by hyphens") << QStringList{u"lorem-"_qs, u"ipsum-"_qs, u"do"_qs};
    QTest::newRow("letters without white space") << QStringList{u"x"_qs};
    QTest::newRow("units without width") << QStringList{u"\uFEFF"_qs};
    QTest::newRow("combining marks") << QStringList{u"\u0301"_qs};
    QTest::newRow("letters and marks") << QStringList{u"e\u0301"_qs, u"ab"_qs, u" "_qs};
    QTest::newRow("right to left")
        << QStringList{u"\u05E9\u05DC\u05D5\u05DD "_qs, u"\u05E2\u05D5\u05DC\u05DD "_qs};
    QTest::newRow("odd units shown as marks") << QStringList{u"ab\r"_qs, u"cd "_qs, u"\u2028"_qs};
}

// After each of many edits at random inside a line of several segments, the rows are those of
// layouts made afresh for the text, and what was laid out again is a few pieces' rows.
void TestTextLayoutCache::editsInALongLineLayOutTheRowsAroundThem()
{
    QFETCH(QStringList, pieces);

    QRandomGenerator random(7);
    const auto someOf = [&](qsizetype length) {
        QString text;
        while (text.size() < length)
            text += pieces.at(random.bounded(int(pieces.size())));
        return text;
    };
    TextBuffer buffer;
    buffer.setText(QString(u"first line\n"_qs + someOf(3 * TextLayoutCache::segmentLength) +
                           u"\nlast line"_qs));
    TextLayoutCache layouts(buffer);
    layouts.setWidth(300);
    QStringList rows = rowsOf(layouts, buffer, 1);
    const QStringList first = rows;
    for (int edit = 0; edit < 30; ++edit) {
        const qint64 length = buffer.lineLength(1);
        const qint64 position = buffer.lineStart(1) + random.bounded(int(length));
        const qint64 removed = std::min<qint64>(random.bounded(3), length - position);
        const QStringList before = rows;
        const qint64 laidOut = layouts.rowsLaidOut();
        const QString inserted = someOf(1 + random.bounded(3));
        buffer.replace(position, removed, inserted);
        rows = rowsOf(layouts, buffer, 1);
        const qint64 laidOutAgain = layouts.rowsLaidOut() - laidOut;

        TextLayoutCache fresh(buffer);
        fresh.setWidth(300);
        QCOMPARE(rows, rowsOf(fresh, buffer, 1));
        // The rows the edit changed lie between those before it, the same, and those after it,
        // the same rows moved by what it added or took.
        qsizetype same = 0;
        while (same < rows.size() && same < before.size() && rows[same] == before[same])
            ++same;
        const auto moved = [&](const QString &row) -> QString {
            const qint64 start = row.section(u'+', 0, 0).toLongLong();
            return QString::number(start + inserted.size() - removed) + u'+' + row.section(u'+', 1);
        };
        for (qsizetype row = rows.size() - 1, old = before.size() - 1;
             row > same && old > same && rows[row] == moved(before[old]); --row, --old)
            ++same;
        const qsizetype changed = rows.size() - same;
        // Theirs, the piece before them and the one where the rows are again as they were, each
        // laid out with the rows after it that it looks at.
        const qsizetype rowsOfAPiece = rows.size() * TextLayoutCache::pieceLength / length + 1;
        QVERIFY2(laidOutAgain <= (changed + 3 * rowsOfAPiece) * 3 / 2,
                 qPrintable(QStringLiteral("%1 rows laid out again, %2 changed of %3")
                                .arg(laidOutAgain)
                                .arg(changed)
                                .arg(rows.size())));
    }
    QVERIFY(rows != first);
}

// Showing all of a line of many segments keeps layouts of no more units than the bound, those
// asked for last: the memory they take does not grow with the length of the line.
void TestTextLayoutCache::longLinesKeepNoMoreUnitsThanTheBound()
{
    TextBuffer buffer;
    buffer.setText(QStringLiteral("lorem ipsum ").repeated(4 * TextLayoutCache::keptUnits / 12));
    TextLayoutCache layouts(buffer);
    layouts.setWidth(300);
    const int count = layouts.segmentCount(0);
    for (int index = 0; index < count; ++index) {
        layouts.segment(0, index);
        QCOMPARE_LE(layouts.unitsKept(), TextLayoutCache::keptUnits);
    }
    QVERIFY(layouts.isLaidOut(0, count - 1));
    QVERIFY(!layouts.isLaidOut(0, 0));
    QCOMPARE_GE(layouts.unitsKept(), TextLayoutCache::keptUnits - TextLayoutCache::segmentLength);
}

void TestTextLayoutCache::segmentsMoveWithTheTextBeforeThem_data()
{
    QTest::addColumn<QString>("text");

    const QString words = QStringLiteral("lorem ipsum dolor sit amet consectetur adipiscing elit ");
    QTest::newRow("words") << words.repeated(3 * TextLayoutCache::segmentLength / words.size());
    QString joined = words;
    joined.remove(u' ');
    QTest::newRow("words without white space")
        << joined.repeated(3 * TextLayoutCache::segmentLength / joined.size());
}

// Typing in a segment leaves where the next one starts in its text, and so its rows: it moves on
// with the text instead of starting a letter or a word earlier there.
void TestTextLayoutCache::segmentsMoveWithTheTextBeforeThem()
{
    QFETCH(QString, text);

    TextBuffer buffer;
    buffer.setText(text);
    TextLayoutCache layouts(buffer);
    layouts.setWidth(300);
    const qint64 start = layouts.segment(0, 1)->position;
    const QString second = buffer.text(start, layouts.segment(0, 1)->length);
    for (qint64 typed = 1; typed <= 16; ++typed) {
        buffer.replace(100, 0, u"a"_qs);
        const auto moved = layouts.segment(0, 1);
        QCOMPARE(moved->position, start + typed);
        QCOMPARE(buffer.text(moved->position, moved->length), second);
    }
}

void TestTextLayoutCache::anEditTellsTheRowsItKept_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("heightChanged");

    QTest::newRow("a letter") << u"z"_qs << false;
    QTest::newRow("rows more") << QString(60, u'z') << true;
}

// After an edit inside a long line its segment tells which rows show what they showed, in the same
// place, and whether the rows below it moved: what the view needs to repaint.
void TestTextLayoutCache::anEditTellsTheRowsItKept()
{
    QFETCH(QString, typed);
    QFETCH(bool, heightChanged);

    const QStringList words{u"lorem"_qs, u"ipsum"_qs, u"dolor"_qs, u"sit"_qs, u"amet"_qs};
    QRandomGenerator random(3);
    QString text;
    while (text.size() < 2 * TextLayoutCache::segmentLength)
        text += words.at(random.bounded(int(words.size()))) + u' ';
    TextBuffer buffer;
    buffer.setText(text);
    TextLayoutCache layouts(buffer);
    layouts.setWidth(300);
    const auto before = layouts.segment(0, 0);
    const qint64 at = 8 * TextLayoutCache::pieceLength;
    const int editedRow = before->rowShowing(int(at)).index();
    buffer.replace(at, 0, typed);
    const auto after = layouts.segment(0, 0);

    QCOMPARE(after->heightChanged, heightChanged);
    QVERIFY(after->isRowKept(0));
    QVERIFY(after->isRowKept(editedRow / 2));
    QVERIFY(!after->isRowKept(editedRow));
    // The last rows are those of before, moved down when there are more.
    QCOMPARE(after->isRowKept(after->rowCount() - 1), !heightChanged);
    QCOMPARE(after->rowAt(after->rowCount() - 1).textLength(),
             before->rowAt(before->rowCount() - 1).textLength());
}

QTEST_MAIN(TestTextLayoutCache)
#include "tst_textlayoutcache.moc"
