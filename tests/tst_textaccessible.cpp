#include "TestSupport.h"
#include "TextMime.h"
#include "TextView.h"

#include <QAccessible>
#include <QAccessibleEvent>
#include <QClipboard>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRandomGenerator>
#include <QTextBoundaryFinder>

#include <memory>
#include <vector>

namespace {

// What the view told assistive technology, one line an event.
QStringList told;

QString quoted(const QString &text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

void recordEvent(QAccessibleEvent *event)
{
    if (!qobject_cast<TextView *>(event->object()))
        return;
    switch (event->type()) {
    case QAccessible::TextInserted: {
        const auto *insertion = static_cast<QAccessibleTextInsertEvent *>(event);
        told << QStringLiteral("insert %1 %2")
                    .arg(insertion->changePosition())
                    .arg(quoted(insertion->textInserted()));
        break;
    }
    case QAccessible::TextRemoved: {
        const auto *removal = static_cast<QAccessibleTextRemoveEvent *>(event);
        told << QStringLiteral("remove %1 %2")
                    .arg(removal->changePosition())
                    .arg(quoted(removal->textRemoved()));
        break;
    }
    case QAccessible::TextUpdated: {
        const auto *update = static_cast<QAccessibleTextUpdateEvent *>(event);
        told << QStringLiteral("update %1 %2 %3")
                    .arg(update->changePosition())
                    .arg(quoted(update->textRemoved()), quoted(update->textInserted()));
        break;
    }
    case QAccessible::TextCaretMoved:
        told << QStringLiteral("caret %1")
                    .arg(static_cast<QAccessibleTextCursorEvent *>(event)->cursorPosition());
        break;
    case QAccessible::TextSelectionChanged: {
        const auto *selection = static_cast<QAccessibleTextSelectionEvent *>(event);
        told << QStringLiteral("select %1 %2")
                    .arg(selection->selectionStart())
                    .arg(selection->selectionEnd());
        break;
    }
    default:
        break;
    }
}

// Types each item: "=text" as typed characters, anything else as a key sequence.
void press(const QStringList &keys)
{
    for (const QString &key : keys) {
        if (key.startsWith(QLatin1Char('='))) {
            QTest::keyClicks(QApplication::focusWidget(), key.mid(1));
            continue;
        }
        const QKeySequence sequence = QKeySequence::fromString(key);
        QVERIFY2(!sequence.isEmpty(), qPrintable(key));
        QTest::keyClick(QApplication::focusWidget(), sequence[0].key(),
                        sequence[0].keyboardModifiers());
    }
}

enum class Around { at, before, after };

// Two lines, the first wrapped at ten columns into "aaaa bbbb " | "cccc dddd"; characters of
// two units; a byte that was no text.
const QString aroundText = QStringLiteral("aaaa bbbb cccc dddd\nHi. Yo.\nc") +
                           QStringLiteral("\U0001F600e\u0301") + QChar(0xDC80);

// Where a line starts and ends in a text, whatever the unit at an offset.
class Lines {
public:
    explicit Lines(const QString &text)
        : m_text(text)
    {}

    bool isLineEnd(qsizetype position) const
    {
        return position == m_text.size() || m_text.at(position) == u'\n';
    }
    bool isLineStart(qsizetype position) const
    {
        return position == 0 || m_text.at(position - 1) == u'\n';
    }

protected:
    QString m_text;
};

// Where the characters of a text start, by Unicode's rules.
class CharacterStarts {
public:
    explicit CharacterStarts(const QString &text)
        : m_starts(text.size() + 1, false)
    {
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
        for (qsizetype at = 0; at >= 0; at = finder.toNextBoundary())
            m_starts.at(at) = true;
    }

    bool isCharacterStart(qsizetype position) const { return m_starts.at(position); }

private:
    std::vector<bool> m_starts;
};

// The editor's words in a text as runs: a word is a longest run of units of one kind, either
// the punctuation marks the platform's editor (Qt 6.4's QPlainTextEdit, that is
// QWidgetTextControl and QTextCursor) parts words at or what is neither those nor white
// space (a CR and the separators inside a line are shown as marks, so they are not white space).
class EditorWords : public Lines {
public:
    explicit EditorWords(const QString &text)
        : Lines(text)
        , m_starts(text.size() + 1, false)
    {
        for (qsizetype at = 0; at < text.size(); ++at)
            m_starts.at(at) =
                kindAt(at) != blank && (isLineStart(at) || kindAt(at - 1) != kindAt(at));
    }

    // The start of the next word on the line, or its end; from the end, the next line's start.
    qsizetype nextWordStart(qsizetype position) const
    {
        if (isLineEnd(position))
            return std::min(m_text.size(), position + 1);
        qsizetype to = position + 1;
        while (!isLineEnd(to) && !isStart(to))
            ++to;
        return to;
    }

    // The start of the last word that starts before position on the line, or the line's start.
    qsizetype previousWordStart(qsizetype position) const
    {
        if (isLineStart(position))
            return std::max<qsizetype>(0, position - 1);
        qsizetype to = position - 1;
        while (!isLineStart(to) && !isStart(to))
            --to;
        return to;
    }

    // The word that starts last at or before the caret at position, if it starts on the line and
    // the caret is not at the line's end after a blank or a mark.
    QList<qsizetype> wordAtCaret(qsizetype position) const
    {
        if (!isLineStart(position) && isLineEnd(position) && kindAt(position - 1) != letter)
            return {position, position};
        qsizetype start = position;
        while (!isLineStart(start) && !isStart(start))
            --start;
        if (!isStart(start))
            return {start, start};
        qsizetype end = start + 1;
        while (!isLineEnd(end) && !isStart(end) && kindAt(end) != blank)
            ++end;
        return {start, end};
    }

private:
    enum Kind { blank, punctuation, letter };
    Kind kindAt(qsizetype position) const
    {
        const QChar unit = m_text.at(position);
        if (QStringView(u".,?!@#$:;-<>[](){}=/+%&^*'\"`~|\\").contains(unit))
            return punctuation;
        const bool shownAsMark =
            unit == u'\r' || unit == QChar::LineSeparator || unit == QChar::ParagraphSeparator;
        return unit.isSpace() && !shownAsMark ? blank : letter;
    }

    bool isStart(qsizetype position) const { return m_starts.at(position); }

    std::vector<bool> m_starts;
};

// Units whose words the rules tell apart: punctuation inside and between words, digits, CJK,
// combining marks, emoji (with a modifier, a flag), a lone CR and the odd units a text holds.
const QStringList wordPieces{QStringLiteral("ab"),
                             QStringLiteral("=="),
                             QStringLiteral("(x)"),
                             QStringLiteral("a\\b"),
                             QStringLiteral("_"),
                             QStringLiteral("x1"),
                             QStringLiteral("2.5"),
                             QStringLiteral("3,000"),
                             QStringLiteral("."),
                             QStringLiteral(","),
                             QStringLiteral("-"),
                             QStringLiteral("don't"),
                             QStringLiteral("a.b"),
                             QStringLiteral("e\u0301"),
                             QStringLiteral("\u0301"),
                             QStringLiteral("\u65E5\u672C"),
                             QStringLiteral("\u30C6\u30AD"),
                             QStringLiteral("\U0001F600"),
                             QStringLiteral("\U0001F44D\U0001F3FD"),
                             QStringLiteral("\U0001F1EF\U0001F1F5"),
                             QStringLiteral("\r"),
                             QStringLiteral("\u2028"),
                             QStringLiteral("\u2029"),
                             QStringLiteral("\uFDD0"),
                             QStringLiteral("\uFFFC"),
                             QString(QChar(0xDC80)),
                             QString(QChar(0xD800)),
                             QStringLiteral("\U00010400")};
const QStringList blankPieces{QStringLiteral(" "),      QStringLiteral("  "),
                              QStringLiteral("\t"),     QStringLiteral("\u00A0"),
                              QStringLiteral("\u3000"), QStringLiteral("\n")};

QString randomText(quint32 seed, qsizetype length, const QStringList &pieces)
{
    QRandomGenerator random(seed);
    QString text;
    while (text.size() < length)
        text += pieces.at(random.bounded(int(pieces.size())));
    return text;
}

} // namespace

Q_DECLARE_METATYPE(Around)
Q_DECLARE_METATYPE(QAccessible::TextBoundaryType)

class TestTextAccessible : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void textAroundAnOffset_data();
    void textAroundAnOffset();
    void itemsAsThePlatformEditorReadsThem();
    void aLongWordIsReadInPart();
    void keysClicksAndQueriesAgreeOnWords_data();
    void keysClicksAndQueriesAgreeOnWords();
    void eventsTellEachChange_data();
    void eventsTellEachChange();
    void replacingTheWholeTextIsOneUpdate();
    void aNulReadsAsTheReplacementCharacter();
    void largeChangesAreToldInPieces_data();
    void largeChangesAreToldInPieces();
    void characterExtents();
    void characterExtentsFarAway_data();
    void characterExtentsFarAway();
    void eachEditIsOneUndoStep();

private:
    QAccessibleTextInterface *textInterface() const;

    std::unique_ptr<TextView> m_view;
    QAccessible::UpdateHandler m_previousHandler = nullptr;
};

void TestTextAccessible::init()
{
    m_view = std::make_unique<TextView>();
    m_view->setFont(QFont(QStringLiteral("DejaVu Sans Mono"), 10));
    m_view->show();
    m_view->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_view.get()));
    // The bridge turns active once it has found the accessibility bus, which a loaded machine
    // may answer only after the window shows.
    QTRY_VERIFY_WITH_TIMEOUT(QAccessible::isActive(), 10000);
    m_previousHandler = QAccessible::installUpdateHandler(recordEvent);
    told.clear();
}

void TestTextAccessible::cleanup()
{
    QAccessible::installUpdateHandler(m_previousHandler);
    m_view.reset();
    QGuiApplication::clipboard()->clear();
    QCOMPARE(QApplication::topLevelWidgets().size(), 0);
}

QAccessibleTextInterface *TestTextAccessible::textInterface() const
{
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(m_view.get());
    return accessible ? accessible->textInterface() : nullptr;
}

void TestTextAccessible::textAroundAnOffset_data()
{
    QTest::addColumn<Around>("around");
    QTest::addColumn<QAccessible::TextBoundaryType>("boundary");
    QTest::addColumn<int>("offset");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("end");

    const auto character = QAccessible::CharBoundary;
    const auto word = QAccessible::WordBoundary;
    const auto sentence = QAccessible::SentenceBoundary;
    const auto line = QAccessible::LineBoundary;
    const auto paragraph = QAccessible::ParagraphBoundary;
    const QString emoji = QStringLiteral("\U0001F600");
    const QString lastLine = TextMime::readableText(aroundText.mid(28));
    QTest::newRow("character of two units") << Around::at << character << 29 << emoji << 29 << 31;
    QTest::newRow("character with an accent")
        << Around::at << character << 31 << QStringLiteral("e\u0301") << 31 << 33;
    QTest::newRow("byte that was no text")
        << Around::at << character << 33 << QStringLiteral("\uFFFD") << 33 << 34;
    QTest::newRow("line break") << Around::at << character << 19 << QStringLiteral("\n") << 19
                                << 20;
    QTest::newRow("character at the end") << Around::at << character << 34 << QString() << 34 << 34;
    QTest::newRow("character before") << Around::before << character << 31 << emoji << 29 << 31;
    QTest::newRow("character after") << Around::after << character << 28 << emoji << 29 << 31;
    QTest::newRow("word") << Around::at << word << 2 << QStringLiteral("aaaa") << 0 << 4;
    QTest::newRow("white space after a word")
        << Around::at << word << 4 << QStringLiteral("aaaa") << 0 << 4;
    QTest::newRow("word at a line's end")
        << Around::at << word << 19 << QStringLiteral("dddd") << 15 << 19;
    QTest::newRow("line's end after punctuation")
        << Around::at << word << 27 << QString() << 27 << 27;
    QTest::newRow("word at the text's end") << Around::at << word << 34 << lastLine << 28 << 34;
    QTest::newRow("word before") << Around::before << word << 6 << QStringLiteral("aaaa") << 0 << 4;
    QTest::newRow("no word before the first")
        << Around::before << word << 2 << QString() << -1 << -1;
    QTest::newRow("word after, over white space")
        << Around::after << word << 5 << QStringLiteral("cccc") << 10 << 14;
    QTest::newRow("word after, over a line break")
        << Around::after << word << 16 << QStringLiteral("Hi") << 20 << 22;
    QTest::newRow("sentence") << Around::at << sentence << 21 << QStringLiteral("Hi. ") << 20 << 24;
    QTest::newRow("sentence after")
        << Around::after << sentence << 21 << QStringLiteral("Yo.") << 24 << 27;
    QTest::newRow("sentence at a line's end")
        << Around::at << sentence << 27 << QStringLiteral("Yo.") << 24 << 27;
    QTest::newRow("sentence at the text's end")
        << Around::at << sentence << 34 << lastLine << 28 << 34;
    QTest::newRow("sentence after, on the next line")
        << Around::after << sentence << 25 << lastLine << 28 << 34;
    QTest::newRow("sentence before, on the line before")
        << Around::before << sentence << 21 << QStringLiteral("aaaa bbbb cccc dddd") << 0 << 19;
    QTest::newRow("row without the white space it wraps at")
        << Around::at << line << 3 << QStringLiteral("aaaa bbbb") << 0 << 9;
    QTest::newRow("row at the text's end") << Around::at << line << 34 << lastLine << 28 << 34;
    QTest::newRow("wrapped row") << Around::at << line << 12 << QStringLiteral("cccc dddd") << 10
                                 << 19;
    QTest::newRow("row at its line break")
        << Around::at << line << 19 << QStringLiteral("cccc dddd") << 10 << 19;
    QTest::newRow("row after a wrapped one")
        << Around::after << line << 3 << QStringLiteral("cccc dddd") << 10 << 19;
    QTest::newRow("row after a line break")
        << Around::after << line << 12 << QStringLiteral("Hi. Yo.") << 20 << 27;
    QTest::newRow("row before a line break")
        << Around::before << line << 22 << QStringLiteral("cccc dddd") << 10 << 19;
    QTest::newRow("no row before the first")
        << Around::before << line << 5 << QString() << -1 << -1;
    QTest::newRow("no row after the last") << Around::after << line << 30 << QString() << -1 << -1;
    QTest::newRow("paragraph") << Around::at << paragraph << 12
                               << QStringLiteral("aaaa bbbb cccc dddd") << 0 << 19;
    QTest::newRow("paragraph after")
        << Around::after << paragraph << 3 << QStringLiteral("Hi. Yo.") << 20 << 27;
    QTest::newRow("paragraph before")
        << Around::before << paragraph << 30 << QStringLiteral("Hi. Yo.") << 20 << 27;
    QTest::newRow("whole text") << Around::at << QAccessible::NoBoundary << 5
                                << TextMime::readableText(aroundText) << 0 << 34;
    QTest::newRow("offset outside the text") << Around::at << word << 35 << QString() << -1 << -1;
}

void TestTextAccessible::textAroundAnOffset()
{
    QFETCH(Around, around);
    QFETCH(QAccessible::TextBoundaryType, boundary);
    QFETCH(int, offset);
    QFETCH(QString, expected);
    QFETCH(int, start);
    QFETCH(int, end);

    m_view->setText(aroundText);
    fitTextView(*m_view, 10, 8);
    QAccessibleTextInterface *text = textInterface();
    QVERIFY(text);
    int foundStart = 0;
    int foundEnd = 0;
    QString found;
    if (around == Around::at)
        found = text->textAtOffset(offset, boundary, &foundStart, &foundEnd);
    else if (around == Around::before)
        found = text->textBeforeOffset(offset, boundary, &foundStart, &foundEnd);
    else
        found = text->textAfterOffset(offset, boundary, &foundStart, &foundEnd);
    QCOMPARE(found, expected);
    QCOMPARE((QList<int>{foundStart, foundEnd}), (QList<int>{start, end}));
}

// Characters, words, sentences and paragraphs read at, before and after each offset are those
// the platform's editor gives for the same text, but for where it gives the item at the offset
// again as the one before or after it: there the one next to it comes, or none at either end.
void TestTextAccessible::itemsAsThePlatformEditorReadsThem()
{
    // The pieces of text the platform's editor holds as they are.
    QStringList pieces = wordPieces + blankPieces + blankPieces;
    for (const QString &odd :
         {QStringLiteral("\r"), QStringLiteral("\u2028"), QStringLiteral("\u2029"),
          QStringLiteral("\uFDD0"), QStringLiteral("\uFFFC"), QString(QChar(0xDC80)),
          QString(QChar(0xD800))})
        pieces.removeAll(odd);
    const QString text = randomText(5, 2000, pieces);
    m_view->setText(text);
    QPlainTextEdit platformEditor(text);
    const CharacterStarts characters(text);
    QAccessibleTextInterface *ours = textInterface();
    QAccessibleTextInterface *theirs =
        QAccessible::queryAccessibleInterface(&platformEditor)->textInterface();
    QVERIFY(theirs);
    struct Item {
        int start = 0;
        int end = 0;
        QString text;
        bool operator==(const Item &other) const
        {
            return start == other.start && end == other.end && text == other.text;
        }
        bool operator!=(const Item &other) const { return !(*this == other); }
        QString shown() const { return QStringLiteral("%1-%2 %3").arg(start).arg(end).arg(text); }
    };
    using Query = QString (QAccessibleTextInterface::*)(int, QAccessible::TextBoundaryType, int *,
                                                        int *) const;
    const auto ask = [](QAccessibleTextInterface *reader, Query query, int offset,
                        QAccessible::TextBoundaryType boundary) {
        Item item;
        item.text = (reader->*query)(offset, boundary, &item.start, &item.end);
        return item;
    };
    // The platform's editor warns of the offset before the text as it reads the first item again.
    QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    for (const auto boundary : {QAccessible::CharBoundary, QAccessible::WordBoundary,
                                QAccessible::SentenceBoundary, QAccessible::ParagraphBoundary}) {
        for (int offset = 0; offset <= int(text.size()); ++offset) {
            // Asked about an offset inside a character, that editor reads from there, part of
            // a character; this view reads the whole character.
            if (!characters.isCharacterStart(offset))
                continue;
            const QString where = QStringLiteral("%1 at %2").arg(int(boundary)).arg(offset);
            const Item at = ask(theirs, &QAccessibleTextInterface::textAtOffset, offset, boundary);
            QCOMPARE(ask(ours, &QAccessibleTextInterface::textAtOffset, offset, boundary).shown(),
                     at.shown());
            Item before =
                ask(theirs, &QAccessibleTextInterface::textBeforeOffset, offset, boundary);
            // That editor reads the character before from the last unit before, which may be
            // inside a character.
            if (boundary == QAccessible::CharBoundary &&
                !characters.isCharacterStart(before.start)) {
                int characterStart = before.start;
                while (!characters.isCharacterStart(characterStart))
                    --characterStart;
                before =
                    ask(theirs, &QAccessibleTextInterface::textAtOffset, characterStart, boundary);
            }
            const Item ourBefore =
                ask(ours, &QAccessibleTextInterface::textBeforeOffset, offset, boundary);
            if (before != at)
                QVERIFY2(
                    ourBefore == before,
                    qPrintable(where + ourBefore.shown() + QLatin1String(" not ") + before.shown() +
                               QString::fromLatin1(text.mid(offset - 6, 12).toUtf8().toHex())));
            else if (at.start == 0)
                QVERIFY2(ourBefore.start == -1 && ourBefore.end == -1, qPrintable(where));
            else
                QVERIFY2(ourBefore.end <= at.start && ourBefore != at, qPrintable(where));
            const Item after =
                ask(theirs, &QAccessibleTextInterface::textAfterOffset, offset, boundary);
            const Item ourAfter =
                ask(ours, &QAccessibleTextInterface::textAfterOffset, offset, boundary);
            if (after != at)
                QVERIFY2(ourAfter == after, qPrintable(where + ourAfter.shown()));
            else if (ourAfter.start != -1)
                QVERIFY2(ourAfter.start >= at.end && ourAfter != at, qPrintable(where));
            else if (boundary == QAccessible::SentenceBoundary ||
                     boundary == QAccessible::ParagraphBoundary)
                QVERIFY2(text.indexOf(u'\n', at.end) < 0, qPrintable(where));
            else
                QVERIFY2(at.end == text.size(), qPrintable(where));
        }
    }
    qInstallMessageHandler(previous);
}

// A word of millions of units is not read whole at each question, and what is read of it ends
// between characters.
void TestTextAccessible::aLongWordIsReadInPart()
{
    const QString letter = QStringLiteral("\U00010400");
    m_view->setText(letter.repeated(3 * TextBoundaries::reach));
    // Inside a character, as assistive technology may ask, with a character at either edge of
    // what is read.
    const int offset = 2 * TextBoundaries::reach + 1;
    int start = 0;
    int end = 0;
    const QString found =
        textInterface()->textAtOffset(offset, QAccessible::WordBoundary, &start, &end);
    // The word is read from the character after the offset back and up to the offset ahead.
    QCOMPARE((QList<int>{start, end}),
             (QList<int>{offset + 1 - TextBoundaries::reach, offset + TextBoundaries::reach + 1}));
    QCOMPARE(found, letter.repeated(TextBoundaries::reach));
}

void TestTextAccessible::keysClicksAndQueriesAgreeOnWords_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qsizetype>("lengthChecked");

    QTest::newRow("lines of words, white space and punctuation")
        << randomText(7, 1200, wordPieces + blankPieces + blankPieces) << qsizetype(1200);
    // Without white space the segments of the layout meet inside words.
    QTest::newRow("a line of several segments without white space")
        << randomText(11, 2 * TextLayoutCache::segmentLength + 500, wordPieces) << qsizetype(200);
}

// Ctrl+Left, Ctrl+Right, Ctrl+Backspace, Ctrl+Del and the word a double click marks keep to
// the editor's words of the whole line, and assistive technology reads the word a double click
// marks, also where a long line is laid out in segments. Checked at every offset of the start of
// the text and on both sides of every segment's start.
void TestTextAccessible::keysClicksAndQueriesAgreeOnWords()
{
    QFETCH(QString, text);
    QFETCH(qsizetype, lengthChecked);

    m_view->setText(text);
    fitTextView(*m_view, 20, 6);
    const CharacterStarts characters(text);
    const EditorWords words(text);
    QList<qsizetype> checked;
    for (qsizetype offset = 0; offset < lengthChecked; ++offset)
        checked.append(offset);
    for (int segment = 1; segment < m_view->layouts().segmentCount(0); ++segment) {
        const qsizetype start = m_view->layouts().segment(0, segment)->position;
        for (qsizetype offset = start - lengthChecked / 2; offset < start + lengthChecked / 2;
             ++offset)
            checked.append(offset);
    }
    QAccessibleTextInterface *accessible = textInterface();
    QWidget *viewport = m_view->viewport();
    // Far from every caret, so that a double click there parts one double click from the next,
    // which would otherwise be a triple click.
    const QPoint elsewhere(-100, -100);
    const qsizetype deletionsEvery = 16;
    for (const qsizetype offset : checked) {
        const QString where = QStringLiteral("at %1").arg(offset);
        int start = 0;
        int end = 0;
        accessible->textAtOffset(int(offset), QAccessible::WordBoundary, &start, &end);
        QVERIFY2((QList<qsizetype>{start, end}) == words.wordAtCaret(offset), qPrintable(where));
        if (!characters.isCharacterStart(offset))
            continue;
        m_view->setSelection(offset, offset);
        press({QStringLiteral("Ctrl+Right")});
        QVERIFY2(m_view->position() == words.nextWordStart(offset), qPrintable(where));
        m_view->setSelection(offset, offset);
        press({QStringLiteral("Ctrl+Left")});
        QVERIFY2(m_view->position() == words.previousWordStart(offset), qPrintable(where));
        // An edit tells assistive technology about it, which costs too much to do at each offset.
        if (offset % deletionsEvery == 0) {
            m_view->setSelection(offset, offset);
            press({QStringLiteral("Ctrl+Backspace")});
            const qsizetype before = words.previousWordStart(offset);
            QVERIFY2(m_view->buffer().text() == QString(text).remove(before, offset - before),
                     qPrintable(where));
            press({QStringLiteral("Ctrl+Z"), QStringLiteral("Ctrl+Del")});
            QVERIFY2(m_view->buffer().text() ==
                         QString(text).remove(offset, words.nextWordStart(offset) - offset),
                     qPrintable(where));
            press({QStringLiteral("Ctrl+Z")});
        }

        QTest::mouseDClick(viewport, Qt::LeftButton, {}, elsewhere);
        m_view->setSelection(offset, offset);
        const QPoint caret = m_view->caretRect().center();
        const qint64 clicked = m_view->positionAt(caret);
        QTest::mouseDClick(viewport, Qt::LeftButton, {}, caret);
        QVERIFY2((QList<qsizetype>{m_view->anchor(), m_view->position()}) ==
                     words.wordAtCaret(clicked),
                 qPrintable(where));
    }
}

void TestTextAccessible::eventsTellEachChange_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("anchor");
    QTest::addColumn<int>("position");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("typing") << QString() << 0 << 0 << QStringList{QStringLiteral("=ab")}
                            << QStringList{
                                   QStringLiteral("insert 0 \"a\""), QStringLiteral("caret 1"),
                                   QStringLiteral("insert 1 \"b\""), QStringLiteral("caret 2")};
    QTest::newRow("backspace") << QStringLiteral("abc") << 3 << 3
                               << QStringList{QStringLiteral("Backspace")}
                               << QStringList{QStringLiteral("remove 2 \"c\""),
                                              QStringLiteral("caret 2")};
    QTest::newRow("delete what was no text")
        << QStringLiteral("a") + QChar(0xDC80) + QStringLiteral("b") << 1 << 1
        << QStringList{QStringLiteral("Del")} << QStringList{QStringLiteral("remove 1 \"\uFFFD\"")};
    QTest::newRow("delete a NUL") << QStringLiteral("a") + QChar(0) + QStringLiteral("b") << 1 << 1
                                  << QStringList{QStringLiteral("Del")}
                                  << QStringList{QStringLiteral("remove 1 \"\uFFFD\"")};
    QTest::newRow("delete a selection")
        << QStringLiteral("abc") << 0 << 2 << QStringList{QStringLiteral("Del")}
        << QStringList{QStringLiteral("remove 0 \"ab\""), QStringLiteral("caret 0"),
                       QStringLiteral("select 0 0")};
    QTest::newRow("type over a selection")
        << QStringLiteral("abc") << 1 << 3 << QStringList{QStringLiteral("=X")}
        << QStringList{QStringLiteral("update 1 \"bc\" \"X\""), QStringLiteral("caret 2"),
                       QStringLiteral("select 2 2")};
    QTest::newRow("paste") << QStringLiteral("ab") << 1 << 1
                           << QStringList{QStringLiteral("Ctrl+V")}
                           << QStringList{QStringLiteral("insert 1 \"pq\""),
                                          QStringLiteral("caret 3")};
    QTest::newRow("undo and redo typing")
        << QStringLiteral("ab") << 2 << 2
        << QStringList{QStringLiteral("=c"), QStringLiteral("Ctrl+Z"),
                       QStringLiteral("Ctrl+Shift+Z")}
        << QStringList{QStringLiteral("insert 2 \"c\""), QStringLiteral("caret 3"),
                       QStringLiteral("remove 2 \"c\""), QStringLiteral("caret 2"),
                       QStringLiteral("insert 2 \"c\""), QStringLiteral("caret 3")};
    QTest::newRow("undo a deletion")
        << QStringLiteral("abc") << 0 << 2
        << QStringList{QStringLiteral("Backspace"), QStringLiteral("Ctrl+Z")}
        << QStringList{QStringLiteral("remove 0 \"ab\""), QStringLiteral("caret 0"),
                       QStringLiteral("select 0 0"), QStringLiteral("insert 0 \"ab\""),
                       QStringLiteral("caret 2")};
    QTest::newRow("caret moves") << QStringLiteral("ab\ncd") << 0 << 0
                                 << QStringList{QStringLiteral("Right"), QStringLiteral("Down"),
                                                QStringLiteral("Right")}
                                 << QStringList{QStringLiteral("caret 1"),
                                                QStringLiteral("caret 4"),
                                                QStringLiteral("caret 5")};
    QTest::newRow("selecting") << QStringLiteral("abcd") << 1 << 1
                               << QStringList{QStringLiteral("Shift+Right"),
                                              QStringLiteral("Shift+Right"), QStringLiteral("Left")}
                               << QStringList{
                                      QStringLiteral("caret 2"), QStringLiteral("select 1 2"),
                                      QStringLiteral("caret 3"), QStringLiteral("select 1 3"),
                                      QStringLiteral("caret 1"), QStringLiteral("select 1 1")};
    QTest::newRow("select all") << QStringLiteral("abcd") << 4 << 4
                                << QStringList{QStringLiteral("Ctrl+A")}
                                << QStringList{QStringLiteral("select 0 4")};
}

void TestTextAccessible::eventsTellEachChange()
{
    QFETCH(QString, text);
    QFETCH(int, anchor);
    QFETCH(int, position);
    QFETCH(QStringList, keys);
    QFETCH(QStringList, expected);

    QGuiApplication::clipboard()->setText(QStringLiteral("pq"));
    m_view->setText(text);
    m_view->setSelection(anchor, position);
    told.clear();
    press(keys);
    QCOMPARE(told, expected);
}

// Setting the text and loading a file tell what went and what came in one change.
void TestTextAccessible::replacingTheWholeTextIsOneUpdate()
{
    m_view->setText(u"abc");
    m_view->setSelection(1, 3);
    told.clear();
    m_view->setText(u"xy");
    QCOMPARE(told, (QStringList{QStringLiteral("update 0 \"abc\" \"xy\""),
                                QStringLiteral("caret 0"), QStringLiteral("select 0 0")}));
    told.clear();
    TextBuffer loaded;
    loaded.setText(QString(QStringLiteral("new") + QChar(0xDC80)));
    m_view->setBuffer(std::move(loaded));
    QCOMPARE(told, (QStringList{QStringLiteral("update 0 \"xy\" \"new\uFFFD\"")}));
}

// A string on D-Bus ends at a NUL, so a screen reader would get the text cut off there; it gets
// U+FFFD in its place, as for a unit that is no character.
void TestTextAccessible::aNulReadsAsTheReplacementCharacter()
{
    const QString nul(QChar(0));
    const QString replacement(QChar::ReplacementCharacter);
    const QString read = u"a" + replacement + u"b\n" + replacement;
    m_view->setText(QString(u"a" + nul + u"b\n" + nul));
    m_view->setSelection(1, 1);

    // As a screen reader reads it, from another process through the accessibility bus.
    QProcess reader;
    reader.start(QStringLiteral(SCRIVLO_DESKTOP_READER), {QStringLiteral("editor")});
    QTRY_COMPARE_WITH_TIMEOUT(reader.state(), QProcess::NotRunning, 20000);
    QCOMPARE(reader.exitCode(), 0);
    QCOMPARE(QString::fromUtf8(reader.readAllStandardOutput()).trimmed(),
             u"1|editable multi-line|a" + replacement + u"b<LF>" + replacement + u"|1");

    QCOMPARE(textInterface()->text(0, 5), read);
    int start = -1;
    int end = -1;
    QCOMPARE(textInterface()->textAtOffset(1, QAccessible::CharBoundary, &start, &end),
             replacement);
    QCOMPARE(start, 1);
    QCOMPARE(end, 2);
    QCOMPARE(told.first(), QStringLiteral("insert 0 %1").arg(quoted(read)));
}

// A change too large for one notice is told in pieces, which bring a reader that follows them
// to the text as it is, and which it gets soon: text that went is not copied to be told.
void TestTextAccessible::largeChangesAreToldInPieces_data()
{
    QTest::addColumn<qsizetype>("position");
    QTest::addColumn<qsizetype>("removed");
    QTest::addColumn<qsizetype>("inserted");

    const qsizetype limit = TextView::toldAtOnce;
    QTest::newRow("delete all") << qsizetype(0) << 2 * limit + 7 << qsizetype(0);
    QTest::newRow("paste a lot") << qsizetype(5) << qsizetype(0) << 2 * limit + 3;
    QTest::newRow("replace a lot by a little") << qsizetype(3) << limit + 2 << qsizetype(2);
    QTest::newRow("replace a little by a lot") << qsizetype(3) << qsizetype(2) << limit + 1;
}

void TestTextAccessible::largeChangesAreToldInPieces()
{
    QFETCH(qsizetype, position);
    QFETCH(qsizetype, removed);
    QFETCH(qsizetype, inserted);

    // Characters of two units, so that a piece that split one would show as U+FFFD.
    const QString letter = QStringLiteral("\U00010400");
    const QString before = QStringLiteral("ab\ncd") + letter.repeated(removed);
    m_view->setText(before);
    const QString pasted = QStringLiteral("x") + letter.repeated(inserted / 2);
    m_view->setSelection(position, position + removed);
    told.clear();
    m_view->replaceAround(position, position + removed, pasted.left(inserted));
    QString followed = before;
    for (const QString &notice : std::as_const(told)) {
        const QString kind = notice.section(QLatin1Char(' '), 0, 0);
        QVERIFY2(kind != QLatin1String("update"), qPrintable(notice.left(40)));
        if (kind != QLatin1String("remove") && kind != QLatin1String("insert"))
            continue;
        const qsizetype at = notice.section(QLatin1Char(' '), 1, 1).toLongLong();
        const QString noticeText = notice.section(QLatin1Char(' '), 2).chopped(1).mid(1);
        if (kind == QLatin1String("remove")) {
            QVERIFY(noticeText.size() <= TextView::toldAtOnce);
            followed.remove(at, noticeText.size());
        } else {
            QVERIFY(noticeText.size() <= TextView::toldAtOnce + 1);
            followed.insert(at, noticeText);
        }
    }
    QCOMPARE(followed.size(), m_view->buffer().length());
    QVERIFY(followed == TextMime::readableText(m_view->buffer().text()));
}

// Each character's box spans its glyph, and a point inside it names it.
void TestTextAccessible::characterExtents()
{
    m_view->setFont(QFont(QStringLiteral("DejaVu Sans"), 10));
    const QString text = QStringLiteral("iWi W\nWi");
    m_view->setText(text);
    QAccessibleTextInterface *accessible = textInterface();
    const QFontMetricsF metrics(m_view->font());
    QRect previous;
    for (int offset = 0; offset < text.size(); ++offset) {
        const QRect box = accessible->characterRect(offset);
        const QString where = QStringLiteral("at %1").arg(offset);
        const QChar shown = text.at(offset) == u'\n' ? u' ' : text.at(offset);
        QVERIFY2(std::abs(box.width() - metrics.horizontalAdvance(shown)) <= 1, qPrintable(where));
        QVERIFY2(box.height() >= metrics.height() - 1, qPrintable(where));
        QCOMPARE(accessible->offsetAtPoint(box.center()), offset);
        QCOMPARE(accessible->offsetAtPoint(QPoint(box.right(), box.center().y())), offset);
        if (offset > 0 && text.at(offset - 1) != u'\n')
            QVERIFY2(box.left() == previous.right() + 1 && box.top() == previous.top(),
                     qPrintable(where));
        previous = box;
    }
    QVERIFY(accessible->characterRect(6).top() >= accessible->characterRect(0).bottom());
}

void TestTextAccessible::characterExtentsFarAway_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("far");

    QString lines;
    for (int line = 0; line < 3000; ++line)
        lines += QStringLiteral("line %1 with words that wrap\n").arg(line);
    const QString words =
        QStringLiteral("abc de fghij ").repeated(8 * TextLayoutCache::segmentLength / 13);
    QTest::newRow("many lines") << lines << qint64(lines.indexOf(u"2500 with") + 5);
    QTest::newRow("a long line") << words << qint64(words.size() - 100);
}

// The box of a character far from the screen is as wide and as high as once it is scrolled into
// view, and lies beyond the screen on its side; finding it lays out no more than the rows of a
// screen, however far away the character is.
void TestTextAccessible::characterExtentsFarAway()
{
    QFETCH(QString, text);
    QFETCH(qint64, far);

    m_view->setText(text);
    fitTextView(*m_view, 10, 6);
    QAccessibleTextInterface *accessible = textInterface();
    const auto boxOf = [this, accessible](qint64 offset) {
        const QRect box = accessible->characterRect(int(offset));
        return QRect(m_view->viewport()->mapFromGlobal(box.topLeft()), box.size());
    };
    const qint64 near = 3;
    const int height = m_view->viewport()->height();
    for (const auto &[from, to] : {std::pair(near, far), std::pair(far, near)}) {
        m_view->setSelection(from, from);
        const qint64 laidOut = m_view->layouts().segmentsLaidOut();
        const QRect away = boxOf(to);
        QVERIFY(m_view->layouts().segmentsLaidOut() - laidOut <= 3);
        QVERIFY(to > from ? away.top() >= height : away.bottom() < 0);
        m_view->setSelection(to, to);
        const QRect shown = boxOf(to);
        QVERIFY(shown.top() >= 0 && shown.bottom() < height);
        QCOMPARE(away.left(), shown.left());
        QCOMPARE(away.size(), shown.size());
    }
}

// An edit by assistive technology is one step of undo, apart from the typing before it.
void TestTextAccessible::eachEditIsOneUndoStep()
{
    QAccessibleEditableTextInterface *editable =
        QAccessible::queryAccessibleInterface(m_view.get())->editableTextInterface();
    QVERIFY(editable);
    press({QStringLiteral("=abc")});
    editable->insertText(3, QStringLiteral("d"));
    editable->insertText(4, QStringLiteral("e"));
    editable->replaceText(0, 2, QStringLiteral("XY"));
    editable->deleteText(1, 4);
    QCOMPARE(m_view->buffer().text(), u"Xe");
    const QStringList undone{QStringLiteral("XYcde"), QStringLiteral("abcde"),
                             QStringLiteral("abcd"), QStringLiteral("abc"), QString()};
    for (const QString &text : undone) {
        press({QStringLiteral("Ctrl+Z")});
        QCOMPARE(m_view->buffer().text(), text);
    }
}

SCRIVLO_TEST_MAIN(TestTextAccessible)

#include "tst_textaccessible.moc"
