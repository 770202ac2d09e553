/*
 * Checks how a cursor over a text buffer reacts to edits and to moves of its own. The edits are
 * made on the buffer alone and the cursor is then read back, so the buffer must bring each edit to
 * the cursor made on it. Every test function takes its rows from the function of the same name
 * ending in _data, and Qt Test calls it once for each row, with a fresh buffer and cursor.
 * Positions count UTF-16 units, so a character outside the BMP takes two.
 */
#include "TextBuffer.h"
#include "TextCursor.h"

#include <QTest>

using namespace Qt::StringLiterals;

// The caret and the mark keep their places in the text through edits and never stand inside a
// character of two units; the column and the height a run of vertical moves keeps last only as
// long as the run.
class TestTextCursor : public QObject {
    Q_OBJECT
private slots:
    void followsEdits_data();
    void followsEdits();
    void standsBetweenCharacters_data();
    void standsBetweenCharacters();
    void remembersTheColumnOnlyThroughARunOfVerticalMoves_data();
    void remembersTheColumnOnlyThroughARunOfVerticalMoves();
};

void TestTextCursor::followsEdits_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("anchor");
    QTest::addColumn<qint64>("position");
    QTest::addColumn<qint64>("at");
    QTest::addColumn<qint64>("removed");
    QTest::addColumn<QString>("inserted");
    QTest::addColumn<qint64>("anchorAfter");
    QTest::addColumn<qint64>("positionAfter");

    // Five units go in at 0, so 4 becomes 9 and 7 becomes 12.
    QTest::newRow("text typed before both moves them on")
        << u"one two three"_qs << 4LL << 7LL << 0LL << 0LL << u"zero "_qs << 9LL << 12LL;
    QTest::newRow("text taken before both moves them back")
        << u"one two three"_qs << 4LL << 7LL << 0LL << 4LL << QString() << 0LL << 3LL;
    QTest::newRow("text after both leaves them")
        << u"one two three"_qs << 4LL << 7LL << 8LL << 5LL << u"3"_qs << 4LL << 7LL;
    QTest::newRow("text typed at the caret goes before it")
        << u"one two"_qs << 3LL << 3LL << 3LL << 0LL << u"!!"_qs << 5LL << 5LL;
    // The edit takes the units from 2 up to 10, which hold both ends; both land after the new
    // text, at 2 + 1 = 3.
    QTest::newRow("an edit over the selection leaves both where it was")
        << u"one two three"_qs << 4LL << 7LL << 2LL << 8LL << u"x"_qs << 3LL << 3LL;
    // The mark at 2 lies before the edit and stays; the caret at 9 loses three units and gains
    // one: 9 - 3 + 1 = 7.
    QTest::newRow("an edit inside the selection moves its end only")
        << u"one two three"_qs << 2LL << 9LL << 4LL << 3LL << u"2"_qs << 2LL << 7LL;
    // Taking the unit between two halves makes one character of them; the caret that stood
    // after the first half goes before the character.
    QTest::newRow("halves joined around the caret")
        << u"a\xD801x\xDC00"_qs << 0LL << 3LL << 2LL << 1LL << QString() << 0LL << 1LL;
    // Without the x the mark would slide from 3 to 2, between the halves now at 1 and 2, so it
    // goes back to 1; the caret after them moves from 4 to 3.
    QTest::newRow("halves joined around the mark")
        << u"a\xD801x\xDC00"_qs << 3LL << 4LL << 2LL << 1LL << QString() << 1LL << 3LL;
    QTest::newRow("a new whole text puts both at the start")
        << u"one two"_qs << 2LL << 5LL << 0LL << 7LL << u"other"_qs << 0LL << 0LL;
}

void TestTextCursor::followsEdits()
{
    QFETCH(QString, text);
    QFETCH(qint64, anchor);
    QFETCH(qint64, position);
    QFETCH(qint64, at);
    QFETCH(qint64, removed);
    QFETCH(QString, inserted);
    QFETCH(qint64, anchorAfter);
    QFETCH(qint64, positionAfter);
    TextBuffer buffer;
    buffer.setText(text);
    TextCursor cursor(buffer);
    cursor.select(anchor, position);
    // A row that takes out the whole text is run through setText(), which puts the cursor at the
    // start instead of carrying it along with an edit.
    if (removed == buffer.length() && at == 0)
        buffer.setText(inserted);
    else
        buffer.replace(at, removed, inserted);
    QCOMPARE(cursor.anchor(), anchorAfter);
    QCOMPARE(cursor.position(), positionAfter);
    QCOMPARE(cursor.selectionStart(), std::min(anchorAfter, positionAfter));
    QCOMPARE(cursor.selectionEnd(), std::max(anchorAfter, positionAfter));
    QCOMPARE(cursor.hasSelection(), anchorAfter != positionAfter);
}

void TestTextCursor::standsBetweenCharacters_data()
{
    QTest::addColumn<qint64>("anchor");
    QTest::addColumn<qint64>("position");
    QTest::addColumn<bool>("keepingColumn");
    QTest::addColumn<qint64>("anchorAfter");
    QTest::addColumn<qint64>("positionAfter");
    // "a", then U+10400 as two units at 1 and 2, then "b".
    QTest::newRow("before the pair") << 1LL << 1LL << false << 1LL << 1LL;
    QTest::newRow("after the pair") << 3LL << 3LL << false << 3LL << 3LL;
    // Position 2 lies between the two units of the character; an end put there goes back to 1, not
    // on to 3.
    QTest::newRow("caret inside the pair") << 0LL << 2LL << false << 0LL << 1LL;
    QTest::newRow("mark inside the pair") << 2LL << 4LL << false << 1LL << 4LL;
    // Asking to keep the column must not get round the rule that an end stands between characters.
    QTest::newRow("caret inside the pair, keeping the column") << 4LL << 2LL << true << 4LL << 1LL;
    // The text has four units, so 9 is cut down to 4.
    QTest::newRow("past the end") << 9LL << 9LL << false << 4LL << 4LL;
}

void TestTextCursor::standsBetweenCharacters()
{
    QFETCH(qint64, anchor);
    QFETCH(qint64, position);
    QFETCH(bool, keepingColumn);
    QFETCH(qint64, anchorAfter);
    QFETCH(qint64, positionAfter);
    TextBuffer buffer;
    buffer.setText(u"a\U00010400b"_qs);
    TextCursor cursor(buffer);
    cursor.select(anchor, position,
                  keepingColumn ? TextCursor::Keep::column : TextCursor::Keep::nothing);
    QCOMPARE(cursor.anchor(), anchorAfter);
    QCOMPARE(cursor.position(), positionAfter);
}

void TestTextCursor::remembersTheColumnOnlyThroughARunOfVerticalMoves_data()
{
    QTest::addColumn<QString>("step");
    QTest::addColumn<bool>("columnKept");
    QTest::addColumn<bool>("heightKept");
    QTest::newRow("a move by a page") << u"page move"_qs << true << true;
    QTest::newRow("a move up or down") << u"vertical move"_qs << true << false;
    QTest::newRow("any other move") << u"move"_qs << false << false;
    QTest::newRow("typing at the caret") << u"type"_qs << false << false;
    QTest::newRow("an edit elsewhere") << u"edit elsewhere"_qs << false << false;
    QTest::newRow("undo") << u"undo"_qs << false << false;
}

void TestTextCursor::remembersTheColumnOnlyThroughARunOfVerticalMoves()
{
    QFETCH(QString, step);
    QFETCH(bool, columnKept);
    QFETCH(bool, heightKept);
    TextBuffer buffer;
    buffer.setText(u"a long first line\nshort\nanother long line"_qs);
    // Gives the undo row an edit to take back. With the x the first line has 18 units, so position
    // 15 stands inside it.
    buffer.replace(0, 0, u"x");
    TextCursor cursor(buffer);
    cursor.select(15, 15);
    // A plain select() keeps neither value, so both start out empty.
    QVERIFY(!cursor.desiredX());
    QVERIFY(!cursor.pageCaretHeight());
    cursor.setDesiredX(42.5);
    cursor.setPageCaretHeight(30);
    // The mark stays at 15 and only the caret goes to 30: a page move that extends the selection
    // keeps both values as well.
    if (step == u"page move")
        cursor.select(15, 30, TextCursor::Keep::columnAndHeight);
    else if (step == u"vertical move")
        cursor.select(23, 23, TextCursor::Keep::column);
    else if (step == u"move")
        cursor.select(16, 16);
    else if (step == u"type")
        buffer.replace(cursor.position(), 0, u"z", TextBuffer::EditKind::typing);
    else if (step == u"edit elsewhere")
        buffer.replace(buffer.length(), 0, u"!");
    else if (step == u"undo")
        buffer.undo();
    // The edit at the end of the text leaves the caret where it is and still ends the run, so a
    // check of the position alone would not show it.
    QCOMPARE(cursor.desiredX().has_value(), columnKept);
    QCOMPARE(cursor.pageCaretHeight().has_value(), heightKept);
    if (columnKept)
        QCOMPARE(*cursor.desiredX(), 42.5);
    if (heightKept)
        QCOMPARE(*cursor.pageCaretHeight(), 30.0);
}

QTEST_GUILESS_MAIN(TestTextCursor)
#include "tst_textcursor.moc"
