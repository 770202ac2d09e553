/*
 * Checks the accessibility events raised by TextAccessibleNotices by turning each one into a short
 * string and comparing the list with the expected one. A handler installed for the whole run
 * appends these strings to one shared list, which is emptied before each data row. One test edits
 * a TextBuffer that the notices watch; the other sets a TextCursor and passes its earlier place to
 * caretMoved(). Both compare straight after the call, so the events have to arrive synchronously.
 */
#include "TextAccessibleNotices.h"
#include "TextBuffer.h"
#include "TextCursor.h"

#include <QAccessible>
#include <QAccessibleEvent>
#include <QTest>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace {

// Global because QAccessible takes a plain function as its handler, which can carry no pointer to
// the test object.
QStringList told;

// The type is tested before each static_cast, since it alone says which subclass the event is.
// Types without a case leave no trace in the list.
void recordEvent(QAccessibleEvent *event)
{
    switch (event->type()) {
    case QAccessible::TextInserted: {
        const auto *inserted = static_cast<QAccessibleTextInsertEvent *>(event);
        told.append(
            u"insert %1 %2"_s.arg(inserted->changePosition()).arg(inserted->textInserted()));
        break;
    }
    case QAccessible::TextRemoved: {
        const auto *removed = static_cast<QAccessibleTextRemoveEvent *>(event);
        told.append(u"remove %1 %2"_s.arg(removed->changePosition()).arg(removed->textRemoved()));
        break;
    }
    case QAccessible::TextUpdated: {
        const auto *updated = static_cast<QAccessibleTextUpdateEvent *>(event);
        told.append(u"update %1 %2 %3"_s.arg(updated->changePosition())
                        .arg(updated->textRemoved(), updated->textInserted()));
        break;
    }
    case QAccessible::TextCaretMoved:
        told.append(
            u"caret %1"_s.arg(static_cast<QAccessibleTextCursorEvent *>(event)->cursorPosition()));
        break;
    case QAccessible::TextSelectionChanged: {
        const auto *selection = static_cast<QAccessibleTextSelectionEvent *>(event);
        told.append(
            u"selection %1 %2"_s.arg(selection->selectionStart()).arg(selection->selectionEnd()));
        break;
    }
    default:
        break;
    }
}

} // namespace

// What assistive technology is told of a view's text and caret, without the view, whose events
// name a widget that is never shown: each change as
// the text that went and came, in pieces of a bounded size that never split a character, text
// that is no character read as U+FFFD, and the moves of the caret and the selection.
class TestTextAccessibleNotices : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    // Runs before every data row, so no row sees the strings of the one before it.
    void init() { told.clear(); }
    void tellsEachChange_data();
    void tellsEachChange();
    void tellsTheMovesOfTheCaretAndTheSelection_data();
    void tellsTheMovesOfTheCaretAndTheSelection();

private:
    QAccessible::UpdateHandler m_previousHandler = nullptr;
};

void TestTextAccessibleNotices::initTestCase()
{
    // The bridge turns active once it has found the accessibility bus.
    QTRY_VERIFY_WITH_TIMEOUT(QAccessible::isActive(), 10000);
    // Installing returns the handler that was in place, which cleanupTestCase() puts back.
    m_previousHandler = QAccessible::installUpdateHandler(recordEvent);
}

void TestTextAccessibleNotices::cleanupTestCase()
{
    QAccessible::installUpdateHandler(m_previousHandler);
}

void TestTextAccessibleNotices::tellsEachChange_data()
{
    // Column types have to match the QFETCH types exactly, hence the LL literals for qint64 in the
    // rows.
    QTest::addColumn<qint64>("at");
    QTest::addColumn<qint64>("removed");
    QTest::addColumn<QString>("inserted");
    QTest::addColumn<QStringList>("notices");

    // The text is "one two", told in pieces of 4 units at most.
    QTest::newRow("typed") << 3LL << 0LL << u"ne"_s << QStringList{u"insert 3 ne"_s};
    // The first space separates the fields and the second belongs to the removed " two".
    QTest::newRow("deleted") << 3LL << 4LL << QString() << QStringList{u"remove 3  two"_s};
    QTest::newRow("replaced") << 4LL << 3LL << u"2"_s << QStringList{u"update 4 two 2"_s};
    // Six units at 7 make a piece of four, " thr", and the rest starts at 7 + 4 = 11.
    QTest::newRow("inserted in pieces")
        << 7LL << 0LL << u" three"_s << QStringList{u"insert 7  thr"_s, u"insert 11 ee"_s};
    // A cut after four units would fall between the surrogates, so the first piece grows to five
    // and "d" follows at 5.
    QTest::newRow("a character of two units stays in one piece")
        << 0LL << 0LL << u"abc\U00010400d"_s
        << QStringList{u"insert 0 abc\U00010400"_s, u"insert 5 d"_s};
    // Seven units go as four and then three spaces. Both pieces are at 0, because what is left
    // moves up after the first removal.
    QTest::newRow("more removed than a piece is told as spaces")
        << 0LL << 7LL << QString() << QStringList{u"remove 0     "_s, u"remove 0    "_s};
    QTest::newRow("a replacement larger than a piece is told as a removal and an insertion")
        << 0LL << 7LL << u"x"_s
        << QStringList{u"remove 0     "_s, u"remove 0    "_s, u"insert 0 x"_s};
    // A lone low surrogate and a NUL are each replaced one for one, so the length stays two.
    QTest::newRow("a unit that is no character reads as U+FFFD")
        << 0LL << 0LL << QString(QChar(0xDC80)) + QChar(0)
        << QStringList{u"insert 0 \uFFFD\uFFFD"_s};
}

void TestTextAccessibleNotices::tellsEachChange()
{
    QFETCH(qint64, at);
    QFETCH(qint64, removed);
    QFETCH(QString, inserted);
    QFETCH(QStringList, notices);
    QWidget view;
    TextBuffer buffer;
    buffer.setText(u"one two");
    TextCursor cursor(buffer);
    const TextAccessibleNotices tell(view, buffer, cursor, 4);
    // Drops anything recorded during setup, leaving only what the replace() below causes.
    told.clear();
    buffer.replace(at, removed, inserted);
    QCOMPARE(told, notices);
}

void TestTextAccessibleNotices::tellsTheMovesOfTheCaretAndTheSelection_data()
{
    QTest::addColumn<qint64>("anchorBefore");
    QTest::addColumn<qint64>("positionBefore");
    QTest::addColumn<qint64>("anchor");
    QTest::addColumn<qint64>("position");
    QTest::addColumn<QStringList>("notices");

    QTest::newRow("a caret moves alone") << 2LL << 2LL << 5LL << 5LL << QStringList{u"caret 5"_s};
    QTest::newRow("a mark is made")
        << 2LL << 2LL << 2LL << 5LL << QStringList{u"caret 5"_s, u"selection 2 5"_s};
    // The caret stays at 5, so only the selection is told, now empty with both ends at 5.
    QTest::newRow("a mark goes") << 2LL << 5LL << 5LL << 5LL << QStringList{u"selection 5 5"_s};
    // Swapping anchor and caret leaves the ends at 2 and 5, so no selection notice is expected.
    QTest::newRow("a mark turns about its ends")
        << 2LL << 5LL << 5LL << 2LL << QStringList{u"caret 2"_s};
    QTest::newRow("nothing moves") << 2LL << 5LL << 2LL << 5LL << QStringList{};
}

void TestTextAccessibleNotices::tellsTheMovesOfTheCaretAndTheSelection()
{
    QFETCH(qint64, anchorBefore);
    QFETCH(qint64, positionBefore);
    QFETCH(qint64, anchor);
    QFETCH(qint64, position);
    QFETCH(QStringList, notices);
    QWidget view;
    TextBuffer buffer;
    buffer.setText(u"one two");
    TextCursor cursor(buffer);
    const TextAccessibleNotices tell(view, buffer, cursor, 4);
    cursor.select(anchor, position);
    // The cursor already holds the new place, so only the old one is passed. The caret comes first
    // here, while select() takes the anchor first.
    tell.caretMoved(positionBefore, anchorBefore);
    QCOMPARE(told, notices);
}

// QWidget needs a QApplication, which this macro creates.
QTEST_MAIN(TestTextAccessibleNotices)
#include "tst_textaccessiblenotices.moc"
