#include "CodePage.h"
#include "Exceptions.h"
#include "TestSupport.h"
#include "TextBuffer.h"
#include "TextFile.h"

#include <QFile>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <new>
#include <numeric>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// The file's text as the whole-file conversions read it: CR LF is LF, then the code page.
QString textOfFile(const QByteArray &bytes, const CodePage &codePage)
{
    QByteArray joined = bytes;
    joined.replace("\r\n", "\n");
    return codePage.decode(joined);
}

// The file's bytes as the whole-file conversions write them: the code page, then LF is CR LF.
QByteArray fileOfText(const QString &text, const CodePage &codePage)
{
    QByteArray bytes = codePage.encode(text);
    bytes.replace("\n", "\r\n");
    return bytes;
}

QByteArray fileBytesOf(const TextBuffer &buffer, const CodePage &codePage)
{
    QByteArray bytes;
    buffer.writeFileBytes(codePage, [&bytes](QByteArrayView part) { bytes.append(part); });
    return bytes;
}

// Pieces of files that put every odd unit in reach: line breaks of each kind, NUL, the
// characters that Qt's own document treats as breaks or objects, a character of two units, and
// bytes that are no text.
const QList<QByteArray> &fileAtoms()
{
    static const QList<QByteArray> atoms = {
        "a",
        "xyz",
        "\r\n",
        "\n",
        "\r",
        "\r\r\n",
        QByteArray("\0", 1),
        "\xD0\x96",
        "\xE2\x80\xA8",
        "\xE2\x80\xA9",
        "\xEF\xB7\x90",
        "\xEF\xB7\x91",
        "\xEF\xBF\xBC",
        "\xF0\x9F\x98\x80",
        "\x80",
        "\xFF",
        "\xC3",
        "\xE2\x80",
        "\xED\xA0\x80",
        "\xF4\x90\x80\x80",
    };
    return atoms;
}

// Units that edits put in: the same odd ones, lone surrogates and escaped bytes included.
const QList<QString> &typedAtoms()
{
    static const QList<QString> atoms = {
        QStringLiteral("a"),    QStringLiteral("bc"),     QStringLiteral("\n"),
        QStringLiteral("\r"),   QStringLiteral("\r\n"),   QString(QChar(u'\0')),
        QString(QChar(0x2028)), QString(QChar(0x2029)),   QString(QChar(0xFDD0)),
        QString(QChar(0xFDD1)), QString(QChar(0xFFFC)),   QStringLiteral("\U0001F600"),
        QString(QChar(0xD83D)), QString(QChar(0xDE00)),   QString(QChar(0xDC80)),
        QString(QChar(0xDCFF)), QStringLiteral("\u0416"), QStringLiteral("\u00E9"),
    };
    return atoms;
}

QByteArray randomFile(QRandomGenerator &random, int atoms)
{
    QByteArray bytes;
    for (int i = 0; i < atoms; ++i)
        bytes += fileAtoms().at(random.bounded(int(fileAtoms().size())));
    return bytes;
}

QString randomText(QRandomGenerator &random, int atoms)
{
    QString text;
    for (int i = 0; i < atoms; ++i)
        text += typedAtoms().at(random.bounded(int(typedAtoms().size())));
    return text;
}

// The plain model of a text with undo: a list of whole texts, the typing run open at its top.
class TextModel {
public:
    explicit TextModel(const QString &text)
        : m_history{text}
        , m_kept{std::vector<qint64>(std::size_t(text.size()))}
    {
        // The file's units are kept in order, and each unit added after them.
        std::iota(m_kept.front().begin(), m_kept.front().end(), 0);
        m_nextKept = text.size();
    }

    const QString &text() const { return m_history[m_done]; }
    bool isModified() const { return m_savedAt != m_done; }
    bool canUndo() const { return m_done > 0; }
    bool canRedo() const { return m_done + 1 < qsizetype(m_history.size()); }

    void replace(qsizetype position, qsizetype removed, const QString &inserted,
                 TextBuffer::EditKind kind)
    {
        if (removed == 0 && inserted.isEmpty())
            return;
        QString next = text();
        next.replace(position, removed, inserted);
        std::vector<qint64> kept = m_kept[m_done];
        const auto from = kept.begin() + position;
        const std::vector<qint64> gone(from, from + removed);
        kept.erase(from, from + removed);
        const qsizetype added = inserted.size();
        std::vector<qint64> adding(static_cast<std::size_t>(added));
        std::iota(adding.begin(), adding.end(), m_nextKept);
        m_nextKept += added;
        kept.insert(kept.begin() + position, adding.begin(), adding.end());
        // Deleted units join the run where they were kept next to it, and no line break does.
        const bool breakGone = text().mid(position, removed).contains(u'\n');
        const bool joinsAfter =
            removed > 0 && position == m_runStart && gone.front() == m_runLast + 1;
        const bool joinsBefore =
            removed > 0 && position + removed == m_runStart && gone.back() + 1 == m_runFirst;
        const bool deletionJoins =
            added == 0 && !breakGone && !m_runHasBreak && (joinsAfter || joinsBefore);
        const bool continues = kind == TextBuffer::EditKind::typing
                                   ? removed == 0 && position == m_runEnd
                                   : deletionJoins;
        if (kind != TextBuffer::EditKind::other && kind == m_run && continues && !canRedo()) {
            if (m_savedAt == m_done)
                m_savedAt = -1;
            m_history[m_done] = next;
            m_kept[m_done] = kept;
            if (kind == TextBuffer::EditKind::typing)
                m_runEnd += added;
            else
                m_runStart = m_runEnd = position;
            if (joinsAfter)
                m_runLast = gone.back();
            else if (joinsBefore)
                m_runFirst = gone.front();
        } else {
            m_history.resize(std::size_t(m_done) + 1);
            m_kept.resize(std::size_t(m_done) + 1);
            if (m_savedAt > m_done)
                m_savedAt = -1;
            m_history.push_back(next);
            m_kept.push_back(kept);
            ++m_done;
            m_runStart = position;
            m_runEnd = position + added;
            m_runFirst = gone.empty() ? -2 : gone.front();
            m_runLast = gone.empty() ? -2 : gone.back();
            m_runHasBreak = breakGone;
        }
        m_run = kind;
    }

    void undo()
    {
        --m_done;
        m_run = TextBuffer::EditKind::other;
    }
    void redo()
    {
        ++m_done;
        m_run = TextBuffer::EditKind::other;
    }
    void setSaved()
    {
        m_savedAt = m_done;
        m_run = TextBuffer::EditKind::other;
    }

private:
    std::vector<QString> m_history;
    // Where each unit of each text is kept, in the order the units were read or added.
    std::vector<std::vector<qint64>> m_kept;
    qint64 m_nextKept = 0;
    qsizetype m_done = 0;
    qsizetype m_savedAt = 0;
    // The run the top of the history may still grow by, and for a run of deletions where its
    // first and last unit were kept and whether it took a line break.
    TextBuffer::EditKind m_run = TextBuffer::EditKind::other;
    qsizetype m_runStart = 0;
    qsizetype m_runEnd = 0;
    qint64 m_runFirst = -2;
    qint64 m_runLast = -2;
    bool m_runHasBreak = false;
};

// Keeps what a buffer tells its observers.
class ChangeRecorder : public TextBuffer::Observer {
public:
    explicit ChangeRecorder(const TextBuffer &buffer)
        : m_buffer(buffer)
    {
        m_buffer.addObserver(this);
    }
    ~ChangeRecorder() { m_buffer.removeObserver(this); }

    void textAboutToChange(const TextBuffer::Change &change) override
    {
        aboutToChange.push_back(change);
        removedText.push_back(m_buffer.text(change.position, change.removed));
    }
    void textChanged(const TextBuffer::Change &change) override
    {
        changed.push_back(change);
        insertedText.push_back(m_buffer.text(change.position, change.inserted));
    }
    void editDone(const std::vector<TextBuffer::Change> &changes) override
    {
        batches.push_back(changes);
    }

    std::vector<TextBuffer::Change> aboutToChange;
    std::vector<QString> removedText;
    std::vector<TextBuffer::Change> changed;
    std::vector<QString> insertedText;
    std::vector<std::vector<TextBuffer::Change>> batches;

private:
    const TextBuffer &m_buffer;
};

// The plain model of positions in a text: the text is a list of units and markers, a marker
// standing between the units where its position is. An edit takes out the units it removes,
// leaving their markers where it was, and puts the new units after the markers there that keep
// before text inserted at them and before those that go after it.
class MarkedText {
public:
    MarkedText(qsizetype units, const std::vector<std::pair<qint64, TextPosition::Gravity>> &marks)
    {
        for (qsizetype i = 0; i <= units; ++i) {
            for (std::size_t mark = 0; mark < marks.size(); ++mark) {
                if (marks[mark].first == i)
                    m_items.push_back(Item{int(mark), marks[mark].second});
            }
            if (i < units)
                m_items.push_back(Item{});
        }
    }

    void change(const TextBuffer::Change &change)
    {
        auto at = itemOfUnit(change.position);
        std::vector<Item> gathered;
        qint64 removed = 0;
        // The markers before the edit's point stay where they are; gather those at it.
        while (at != m_items.begin() && std::prev(at)->mark >= 0)
            --at;
        while (at != m_items.end() && (at->mark >= 0 || removed < change.removed)) {
            if (at->mark >= 0)
                gathered.push_back(*at);
            else
                ++removed;
            at = m_items.erase(at);
        }
        std::vector<Item> placed;
        for (const Item &item : gathered) {
            if (item.gravity == TextPosition::Gravity::before)
                placed.push_back(item);
        }
        placed.insert(placed.end(), std::size_t(change.inserted), Item{});
        for (const Item &item : gathered) {
            if (item.gravity == TextPosition::Gravity::after)
                placed.push_back(item);
        }
        m_items.insert(at, placed.begin(), placed.end());
    }

    qint64 position(int mark) const
    {
        qint64 units = 0;
        for (const Item &item : m_items) {
            if (item.mark == mark)
                return units;
            if (item.mark < 0)
                ++units;
        }
        return -1;
    }

private:
    struct Item {
        int mark = -1;
        TextPosition::Gravity gravity = TextPosition::Gravity::before;
    };
    std::vector<Item>::iterator itemOfUnit(qint64 unit)
    {
        auto it = m_items.begin();
        for (; it != m_items.end(); ++it) {
            if (it->mark < 0 && unit-- == 0)
                break;
        }
        return it;
    }
    std::vector<Item> m_items;
};

// Every query of the line index against the plain text; returns what differs, or nothing.
QString differenceFrom(const TextBuffer &buffer, const QString &text)
{
    if (buffer.length() != text.size())
        return QStringLiteral("length %1, expected %2").arg(buffer.length()).arg(text.size());
    if (buffer.text() != text)
        return QStringLiteral("text differs");
    const QStringList lines = text.split(u'\n');
    if (buffer.lineCount() != lines.size())
        return QStringLiteral("%1 lines, expected %2").arg(buffer.lineCount()).arg(lines.size());
    qsizetype start = 0;
    for (qsizetype line = 0; line < lines.size(); ++line) {
        if (buffer.lineStart(line) != start || buffer.lineLength(line) != lines[line].size() ||
            buffer.text(start, lines[line].size()) != lines[line])
            return QStringLiteral("line %1 differs").arg(line);
        start += lines[line].size() + 1;
    }
    qsizetype line = 0;
    for (qsizetype position = 0; position <= text.size(); ++position) {
        if (buffer.lineAt(position) != line)
            return QStringLiteral("lineAt(%1) differs").arg(position);
        if (position < text.size()) {
            if (buffer.unitAt(position) != text.at(position).unicode())
                return QStringLiteral("unitAt(%1) differs").arg(position);
            if (text.at(position) == u'\n')
                ++line;
        }
    }
    return QString();
}

} // namespace

class TestTextBuffer : public QObject {
    Q_OBJECT

private slots:
    void matchesPlainModel_data();
    void matchesPlainModel();
    void treeKeepsItsShape();
    void oddUnitAtEveryChunkOffset_data();
    void oddUnitAtEveryChunkOffset();
    void longLineCutBetweenCharacters_data();
    void longLineCutBetweenCharacters();
    void fileBytes_data();
    void fileBytes();
    void longStretchesAroundEdits();
    void partDecodesOnlyItsEnds_data();
    void partDecodesOnlyItsEnds();
    void realCodePages_data();
    void realCodePages();
    void undoSteps_data();
    void undoSteps();
    void joinedStepsUndoAsOne();
    void fileErrors_data();
    void fileErrors();
    void largePaste();
    void outOfMemoryLeavesTextAsItWas_data();
    void outOfMemoryLeavesTextAsItWas();
    void positionsFollowEdits_data();
    void positionsFollowEdits();
    void nestedTransactionsAreOneStepAndOneBatch();
    void observersAreToldInOrder();
};

void TestTextBuffer::matchesPlainModel_data()
{
    QTest::addColumn<QByteArray>("codePage");
    QTest::addColumn<quint32>("seed");
    const char *const codePages[] = {"UTF-8", "windows-1251", "GB18030", "Shift_JIS"};
    for (const char *codePage : codePages) {
        for (quint32 seed = 1; seed <= 8; ++seed)
            QTest::addRow("%s seed %u", codePage, seed) << QByteArray(codePage) << seed;
    }
}

// Long random runs of edits, undo, redo and saves at random places, pairs of units and CR LF
// pairs included, checked against a plain string after every step.
void TestTextBuffer::matchesPlainModel()
{
    QFETCH(QByteArray, codePage);
    QFETCH(quint32, seed);
    constexpr int steps = 600;
    const CodePage page(codePage);
    QRandomGenerator random(seed);
    const QByteArray file = randomFile(random, random.bounded(0, 120));
    TextBuffer buffer;
    buffer.setFileBytes(file, page, random.bounded(1, 24));
    TextModel model(textOfFile(file, page));
    int step = 0;
    auto report = qScopeGuard([&] {
        if (QTest::currentTestFailed())
            qWarning("seed %u, code page %s, failed at step %d", seed, codePage.constData(), step);
    });
    QCOMPARE(differenceFrom(buffer, model.text()), QString());
    QCOMPARE(fileBytesOf(buffer, page), fileOfText(model.text(), page));
    qsizetype caret = 0;
    ChangeRecorder recorder(buffer);
    const std::vector<TextBuffer::Change> &heard = recorder.changed;
    for (step = 0; step < steps; ++step) {
        const QString before = model.text();
        const int action = random.bounded(100);
        TextBuffer::Change change;
        if (action < 60) {
            // Mostly typing, Backspace and Delete at the caret, as a user edits.
            auto position = qsizetype(random.bounded(int(before.size()) + 1));
            const int maxRemoved = random.bounded(10) == 0 ? int(before.size()) : 4;
            auto removed =
                std::min(before.size() - position, qsizetype(random.bounded(maxRemoved + 1)));
            QString inserted = randomText(random, random.bounded(random.bounded(2) ? 1 : 6));
            TextBuffer::EditKind kind =
                random.bounded(3) != 0 ? TextBuffer::EditKind::typing : TextBuffer::EditKind::other;
            const int way = random.bounded(4);
            if (way == 0) {
                position = caret;
                removed = 0;
                inserted = randomText(random, 1);
                kind = TextBuffer::EditKind::typing;
            } else if (way == 1) {
                const bool backspace = random.bounded(2) == 0 && caret > 0;
                position = backspace ? caret - 1 : caret;
                removed = std::min<qsizetype>(1, before.size() - position);
                inserted.clear();
                kind = TextBuffer::EditKind::deleting;
            }
            buffer.replace(position, removed, inserted, kind);
            model.replace(position, removed, inserted, kind);
            change = TextBuffer::Change{position, removed, inserted.size()};
            if (removed == 0 && inserted.isEmpty())
                change = TextBuffer::Change();
        } else if (action < 75) {
            QCOMPARE(buffer.canUndo(), model.canUndo());
            if (model.canUndo())
                model.undo();
            change = buffer.undo();
        } else if (action < 85) {
            QCOMPARE(buffer.canRedo(), model.canRedo());
            if (model.canRedo())
                model.redo();
            change = buffer.redo();
        } else if (action < 92) {
            // The caret moves, which ends no run: typing where the run ended still merges.
            caret = qsizetype(random.bounded(int(before.size()) + 1));
        } else {
            QCOMPARE(fileBytesOf(buffer, page), fileOfText(model.text(), page));
            QCOMPARE(buffer.fileSize(page), fileOfText(model.text(), page).size());
            buffer.setModified(false);
            model.setSaved();
        }
        const QString &after = model.text();
        if (change.removed != 0 || change.inserted != 0)
            caret = std::min(after.size(), change.position + change.inserted);
        QCOMPARE(differenceFrom(buffer, after), QString());
        QCOMPARE(buffer.treeShape().fault, QString());
        QCOMPARE(buffer.isModified(), model.isModified());
        if (step % 20 == 0) {
            // A part holds the same stretch of the text, read or added, with its lines.
            const auto from = qsizetype(random.bounded(int(after.size()) + 1));
            const auto length = qsizetype(random.bounded(int(after.size() - from) + 1));
            const TextBuffer part = buffer.part(from, length);
            QCOMPARE(differenceFrom(part, after.mid(from, length)), QString());
            QCOMPARE(part.treeShape().fault, QString());
        }
        if (change.removed != 0 || change.inserted != 0) {
            QVERIFY(!heard.empty());
            QCOMPARE(heard.back().position, change.position);
            QCOMPARE(heard.back().removed, change.removed);
            QCOMPARE(heard.back().inserted, change.inserted);
            QCOMPARE(after.left(change.position), before.left(change.position));
            QCOMPARE(after.mid(change.position + change.inserted),
                     before.mid(change.position + change.removed));
        }
        const auto position = qsizetype(random.bounded(int(after.size()) + 1));
        const auto length = qsizetype(random.bounded(int(after.size() - position) + 1));
        QCOMPARE(buffer.text(position, length), after.mid(position, length));
    }
    QCOMPARE(fileBytesOf(buffer, page), fileOfText(model.text(), page));
}

// Edits all over a file of many chunks, and their undo, cut pieces in two again and again: the
// tree stays in heap order and about as deep as the logarithm of its size.
void TestTextBuffer::treeKeepsItsShape()
{
    constexpr int lines = 1600;
    constexpr int edits = 60000;
    constexpr int editsBetweenChecks = 500;
    const CodePage page("UTF-8");
    QByteArray file;
    for (int line = 0; line < lines; ++line)
        file += "line " + QByteArray::number(line) + " of the file\r\n";
    TextBuffer buffer;
    // A chunk of each line.
    buffer.setFileBytes(file, page, 32);
    QString text = textOfFile(file, page);
    QCOMPARE(buffer.treeShape().pieces, lines);
    QCOMPARE(buffer.treeShape().fault, QString());
    QRandomGenerator random(7);
    for (int edit = 1; edit <= edits; ++edit) {
        const auto position = qsizetype(random.bounded(int(text.size()) + 1));
        const auto removed = std::min(text.size() - position, qsizetype(random.bounded(4)));
        const QString inserted = randomText(random, random.bounded(3));
        buffer.replace(position, removed, inserted);
        text.replace(position, removed, inserted);
        if (edit % editsBetweenChecks == 0) {
            const TextBuffer::TreeShape shape = buffer.treeShape();
            QCOMPARE(shape.fault, QString());
            QCOMPARE(shape.outOfHeapOrder, 0);
        }
    }
    QCOMPARE(differenceFrom(buffer, text), QString());
    while (buffer.canUndo())
        buffer.undo();
    QCOMPARE(differenceFrom(buffer, textOfFile(file, page)), QString());
    QCOMPARE(buffer.treeShape().fault, QString());
}

void TestTextBuffer::oddUnitAtEveryChunkOffset_data()
{
    QTest::addColumn<QByteArray>("atom");
    for (const QByteArray &atom : fileAtoms())
        QTest::addRow("%s", atom.toHex(' ').constData()) << atom;
}

// Each odd unit at each place of a chunk and of the one after it, in a file of short lines
// and in one without any line break.
void TestTextBuffer::oddUnitAtEveryChunkOffset()
{
    QFETCH(QByteArray, atom);
    constexpr qint64 chunkBytes = 8;
    const CodePage page("UTF-8");
    for (const QByteArray &filler : {QByteArray("ab\r\n"), QByteArray("abc")}) {
        for (int offset = 0; offset <= 2 * chunkBytes; ++offset) {
            QByteArray file = filler.repeated(8);
            file.insert(offset, atom);
            TextBuffer buffer;
            buffer.setFileBytes(file, page, chunkBytes);
            QCOMPARE(differenceFrom(buffer, textOfFile(file, page)), QString());
            QCOMPARE(fileBytesOf(buffer, page), fileOfText(textOfFile(file, page), page));
        }
    }
}

void TestTextBuffer::longLineCutBetweenCharacters_data()
{
    QTest::addColumn<QByteArray>("codePage");
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<qint64>("chunkBytes");
    QTest::addColumn<bool>("cut");
    // Characters of each length, bytes that are no text, and the starts of characters cut short.
    // ICU's converters are read a few kilobytes at a time, so their long chunks are tried too.
    const struct {
        const char *codePage;
        QList<QByteArray> atoms;
        bool viaIcu = true;
    } sets[] = {
        {"GB18030",
         {"a", "\r", "0", "\xD6\xD0", "\xCE\xC4", "\x81\x30\x81\x30", "\x95\x32\x82\x36", "\x81",
          "\xFF", "\x80", "\x81\x30", "\x81\x30\x81"}},
        {"Shift_JIS",
         {"a", "\r", "@", "\x93\xFA", "\x96\x7B", "\xB1", "\xED\x40", "\x81", "\xA0", "\xFD"}},
        {"EUC-JP",
         {"a", "\r", "\xC6\xFC", "\xCB\xDC", "\x8E\xB1", "\x8F\xB0\xA1", "\x8E", "\x8F\xB0", "\xFF",
          "\xA1"}},
        // Sets that only the C library converts.
        {"EUC-JISX0213",
         {"a", "\r", "\xC6\xFC", "\xA4\xF7", "\xA4\xAB", "\x8E\xB1", "\x8F\xA1\xA1", "\x8E",
          "\x8F\xA1", "\xFF"},
         false},
        {"JOHAB",
         {"a", "\r", "\xD0\x65", "\x8A\x82", "\xB4\xE1", "\x84", "\xFF", "\x84\xFF"},
         false},
    };
    // Small chunks, and chunks longer than the converter reads at a time.
    const struct {
        qsizetype lineBytes;
        int fewestChunkBytes;
        int mostChunkBytes;
    } sizes[] = {{3000, 3, 16}, {700000, 10000, 20000}};
    for (const auto &set : sets) {
        for (quint32 seed = 1; seed <= (set.viaIcu ? 5 : 4); ++seed) {
            const auto &size = sizes[seed == 5];
            QRandomGenerator random(seed);
            QByteArray file;
            while (file.size() < size.lineBytes)
                file += set.atoms.at(random.bounded(int(set.atoms.size())));
            QTest::addRow("%s seed %u", set.codePage, seed)
                << QByteArray(set.codePage) << file
                << qint64(random.bounded(size.fewestChunkBytes, size.mostChunkBytes + 1)) << true;
        }
    }
    // Long runs where a read that starts a byte off never finds the characters again.
    QTest::newRow("GB18030, an odd start, then two bytes a character")
        << QByteArray("GB18030") << "a" + QByteArray("\xD6\xD0\xCE\xC4").repeated(800) << 8LL
        << true;
    QTest::newRow("GB18030, three bytes, then four bytes a character")
        << QByteArray("GB18030") << "abc" + QByteArray("\x81\x30\x81\x30").repeated(800) << 9LL
        << true;
    QTest::newRow("Shift_JIS, an odd start, then two bytes a character")
        << QByteArray("Shift_JIS") << "a" + QByteArray("\x93\xFA\x96\x7B").repeated(800) << 8LL
        << true;
    QTest::newRow("EUC-JP, two bytes, then three bytes a character")
        << QByteArray("EUC-JP") << "ab" + QByteArray("\x8F\xB0\xA1").repeated(1000) << 8LL << true;
    // A set that shifts between modes reads a character by the mode an escape chose before it.
    QTest::newRow("HZ-GB-2312, not cut")
        << QByteArray("HZ-GB-2312") << QByteArray("~{VPND~}abc").repeated(300) << 8LL << false;
}

// A line much longer than a chunk, in a set that only its converter can read, is cut into
// chunks between characters: it reads as the whole line decodes, and is written back byte for
// byte, unedited and around an edit.
void TestTextBuffer::longLineCutBetweenCharacters()
{
    QFETCH(QByteArray, codePage);
    QFETCH(QByteArray, file);
    QFETCH(qint64, chunkBytes);
    QFETCH(bool, cut);
    const CodePage page(codePage);
    QCOMPARE(page.name(), codePage);
    TextBuffer buffer;
    buffer.setFileBytes(file, page, chunkBytes);
    if (cut)
        QCOMPARE_GT(buffer.treeShape().pieces, file.size() / chunkBytes / 2);
    else
        QCOMPARE(buffer.treeShape().pieces, 1);
    QString text = textOfFile(file, page);
    QCOMPARE(differenceFrom(buffer, text), QString());
    QCOMPARE(fileBytesOf(buffer, page), file);
    if (!cut)
        return;
    const qsizetype middle = text.size() / 2;
    buffer.replace(middle, 0, u"x");
    text.insert(middle, u'x');
    QCOMPARE(differenceFrom(buffer, text), QString());
    QCOMPARE(fileBytesOf(buffer, page), fileOfText(text, page));
}

void TestTextBuffer::fileBytes_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<qint64>("position");
    QTest::addColumn<QString>("inserted");
    QTest::addColumn<QByteArray>("saved");
    QTest::newRow("CR before CR LF stays")
        << QByteArray("a\r\r\nb") << qint64(0) << QString() << QByteArray("a\r\r\nb");
    QTest::newRow("lone LF gets its CR")
        << QByteArray("a\nb\r\nc") << qint64(0) << QString() << QByteArray("a\r\nb\r\nc");
    QTest::newRow("typed CR and LF")
        << QByteArray("ab") << qint64(1) << QStringLiteral("\r\n\r") << QByteArray("a\r\r\n\rb");
    // The escape of a byte from 80 on is a low surrogate: after a typed high one it is a pair.
    QTest::newRow("high surrogate before an unedited chunk")
        << QByteArray("ab\r\n\x80\x80"
                      "cd")
        << qint64(3) << QString(QChar(0xD800))
        << QByteArray("ab\r\n\xF0\x90\x82\x80\x80"
                      "cd");
    QTest::newRow("pair across a batch of the writer")
        << QByteArray() << qint64(0) << QString(64 * 1024 - 1, u'a') + QStringLiteral("\U00010000")
        << QByteArray(64 * 1024 - 1, 'a') + "\xF0\x90\x80\x80";
    // Added text is held in pieces of 4 Ki units, and a long piece is encoded where it is.
    QTest::newRow("pair across two pieces of added text")
        << QByteArray() << qint64(0)
        << QString(4 * 1024 - 1, u'a') + QStringLiteral("\U00010000") + QString(2000, u'b')
        << QByteArray(4 * 1024 - 1, 'a') + "\xF0\x90\x80\x80" + QByteArray(2000, 'b');
}

// What is written for unedited text and for typed text, where an edit meets a chunk.
void TestTextBuffer::fileBytes()
{
    QFETCH(QByteArray, file);
    QFETCH(qint64, position);
    QFETCH(QString, inserted);
    QFETCH(QByteArray, saved);
    const CodePage page("UTF-8");
    TextBuffer buffer;
    buffer.setFileBytes(file, page, 4);
    buffer.replace(position, 0, inserted);
    QCOMPARE(fileBytesOf(buffer, page), saved);
    QCOMPARE(buffer.fileSize(page), saved.size());
}

// Long unedited stretches go out as they are, those that follow one another in the file as one
// block: typed text between two of them keeps its place.
void TestTextBuffer::longStretchesAroundEdits()
{
    const CodePage page("UTF-8");
    QByteArray file;
    for (int line = 0; file.size() < 300 * 1024; ++line)
        file += QByteArray::number(line) + (file.size() < 200 * 1024 || line % 7 ? "\r\n" : "\n");
    TextBuffer buffer;
    buffer.setFileBytes(file, page);
    QString text = textOfFile(file, page);
    const struct {
        qint64 position;
        qint64 removed;
    } edits[] = {{30 * 1024, 0}, {100 * 1024, 0}, {100 * 1024 + 20, 3}, {250 * 1024, 0}};
    for (const auto &edit : edits) {
        buffer.replace(edit.position, edit.removed, u"typed\n");
        text.replace(edit.position, edit.removed, u"typed\n"_s);
    }
    QCOMPARE(fileBytesOf(buffer, page), fileOfText(text, page));
    QCOMPARE(buffer.fileSize(page), fileOfText(text, page).size());
}

void TestTextBuffer::partDecodesOnlyItsEnds_data()
{
    QTest::addColumn<qint64>("from");
    QTest::addColumn<qint64>("length");

    // 100 lines of 40 units in chunks of about 64 bytes.
    QTest::newRow("all of it") << 0LL << 4000LL;
    QTest::newRow("from the start") << 0LL << 2500LL;
    QTest::newRow("to the end") << 1300LL << 2700LL;
    QTest::newRow("inside") << 1234LL << 1111LL;
    QTest::newRow("inside one chunk") << 2010LL << 20LL;
    QTest::newRow("nothing") << 2000LL << 0LL;
}

// A part of a large file shares its bytes: only the chunks it cuts through are read, so that
// keeping what was marked before an edit costs next to nothing however much was marked.
void TestTextBuffer::partDecodesOnlyItsEnds()
{
    QFETCH(qint64, from);
    QFETCH(qint64, length);
    QByteArray bytes;
    for (int line = 0; line < 100; ++line)
        bytes += QByteArray(39, char('a' + line % 26)) + (line % 2 ? "\r\n" : "\n");
    TextBuffer buffer;
    buffer.setFileBytes(bytes, CodePage(QByteArrayLiteral("UTF-8")), 64);
    QCOMPARE(buffer.length(), 4000);

    const qint64 decoded = buffer.chunksDecoded();
    const TextBuffer part = buffer.part(from, length);
    QCOMPARE_LE(buffer.chunksDecoded() - decoded, 2);
    QCOMPARE(part.length(), length);
    QCOMPARE(part.lineCount(), buffer.text(from, length).count(u'\n') + 1);
    QCOMPARE(part.text(0, length), buffer.text(from, length));
}

void TestTextBuffer::realCodePages_data()
{
    QTest::addColumn<QByteArray>("codePage");
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("text");
    auto escape = [](uchar byte) {
        return QChar(char16_t(CodePage::escapeBase + byte));
    };
    QTest::newRow("UTF-8") << QByteArray("UTF-8")
                           << QByteArray("Gr\xC3\xBC\xC3\x9F"
                                         "e \xF0\x9F\x98\x80\r\n\xFF")
                           << u"Grüße \U0001F600\n"_qs + escape(0xFF);
    QTest::newRow("windows-1251") << QByteArray("windows-1251")
                                  << QByteArray("\xCF\xF0\xE8\xE2\xE5\xF2\r\n\x98")
                                  << u"Привет\n\u0098"_qs;
    QTest::newRow("KOI8-R") << QByteArray("KOI8-R") << QByteArray("\xF0\xD2\xC9\xD7\xC5\xD4\r\n")
                            << u"Привет\n"_qs;
    QTest::newRow("GB18030") << QByteArray("GB18030")
                             << QByteArray("\xD6\xD0\xCE\xC4\x81\x30\x81\x30\r\n\x81\r\n\xFF\x81")
                             << u"中文\u0080\n"_qs + escape(0x81) + u'\n' + escape(0xFF) +
                                    escape(0x81);
    // Some sequences are read as a character that is written with other bytes: they stay
    // bytes.
    QTest::newRow("Shift_JIS") << QByteArray("Shift_JIS")
                               << QByteArray("\x93\xFA\x96\x7B\x81\x20\xA0\xED\x40\r\n")
                               << u"日本"_qs + escape(0x81) + u' ' + escape(0xA0) + escape(0xED) +
                                      escape(0x40) + u'\n';
    QTest::newRow("EUC-JP") << QByteArray("EUC-JP") << QByteArray("\xC6\xFC\xCB\xDC\x8E\x20")
                            << u"日本"_qs + escape(0x8E) + u' ';
    // Sets that only the C library converts: each character is read on its own.
    QTest::newRow("JOHAB") << QByteArray("JOHAB")
                           << QByteArray("\xD0\x65\x8A\x82\xB4\xE1\r\n\x84\xFF\x84")
                           << u"한국어\n"_qs + escape(0x84) + escape(0xFF) + escape(0x84);
    QTest::newRow("SHIFT_JISX0213")
        << QByteArray("SHIFT_JISX0213") << QByteArray("\x93\xFA\x96\x7B\x5C\x81\x20")
        << u"日本¥"_qs + escape(0x81) + u' ';
    QTest::newRow("EUC-JP-MS: a sequence read as the character of another")
        << QByteArray("EUC-JP-MS") << QByteArray("\xAD\xF0\xA2\xE2")
        << escape(0xAD) + escape(0xF0) + u"≒"_qs;
    QTest::newRow("EUC-JISX0213: two characters of one sequence")
        << QByteArray("EUC-JISX0213") << QByteArray("\xA4\xF7\xA4\xAB") << u"か\u309Aか"_qs;
    QTest::newRow("TCVN5712-1: a mark after its letter")
        << QByteArray("TCVN5712-1") << QByteArray("a\xB0 Vi\xD6t") << u"a\u0300 Việt"_qs;
}

// Files in real code pages, bytes that are no text in them included, read to the exact text
// and written back byte for byte.
void TestTextBuffer::realCodePages()
{
    QFETCH(QByteArray, codePage);
    QFETCH(QByteArray, file);
    QFETCH(QString, text);
    const CodePage page(codePage);
    QCOMPARE(page.name(), codePage);
    TextBuffer chunked;
    chunked.setFileBytes(file, page, 3);
    QCOMPARE(chunked.text(), text);
    QCOMPARE(fileBytesOf(chunked, page), file);
    QCOMPARE(textOfFile(file, page), text);

    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("file.txt"));
    const QString savedPath = folder.filePath(QStringLiteral("saved.txt"));
    QVERIFY(writeBytes(path, file));
    CodePage::setSystem(codePage);
    auto systemAgain = qScopeGuard([] { CodePage::setSystem(QByteArray()); });
    TextBuffer buffer;
    readTextFile(buffer, path);
    QCOMPARE(buffer.text(), text);
    QVERIFY(!buffer.isModified());
    writeTextFile(buffer, savedPath);
    QCOMPARE(readBytes(savedPath), file);
}

void TestTextBuffer::fileErrors_data()
{
    QTest::addColumn<QString>("load");
    QTest::addColumn<QString>("save");
    QTest::addColumn<QString>("raised");
    QTest::newRow("missing file") << u"missing.txt"_qs << QString()
                                  << u"EFOpenError: Cannot open file %1"_qs;
    QTest::newRow("FIFO") << u"fifo"_qs << QString() << u"EFOpenError: Cannot open file %1"_qs;
    // A regular file of the kernel whose first byte cannot be read: address 0 of this process.
    QTest::newRow("read error") << u"/proc/self/mem"_qs << QString()
                                << u"EReadError: Stream read error"_qs;
    QTest::newRow("save into a missing folder")
        << QString() << u"nowhere/saved.txt"_qs << u"EFCreateError: Cannot create file %1"_qs;
    QTest::newRow("save onto a FIFO")
        << QString() << u"fifo"_qs << u"EFCreateError: Cannot create file %1"_qs;
}

// A load or save through a buffer fails as the other loads and saves do, with the buffer as it
// was.
void TestTextBuffer::fileErrors()
{
    QFETCH(QString, load);
    QFETCH(QString, save);
    QFETCH(QString, raised);
    QTemporaryDir folder;
    QCOMPARE(mkfifo(QFile::encodeName(folder.filePath(u"fifo"_qs)).constData(), 0666), 0);
    TextBuffer buffer;
    buffer.setText(u"kept\r"_qs);
    buffer.replace(0, 0, u"still ");
    const QString name = load.isEmpty() ? save : load;
    const QString path = name.startsWith(u'/') ? name : folder.filePath(name);
    QString message;
    try {
        if (load.isEmpty())
            writeTextFile(buffer, path);
        else
            readTextFile(buffer, path);
    } catch (const Exception &error) {
        message = QString::fromLatin1(error.className()) + u": " + error.message();
    }
    QCOMPARE(message, raised.contains(u"%1") ? raised.arg(path) : raised);
    QCOMPARE(buffer.text(), u"still kept\r"_qs);
    QVERIFY(buffer.isModified());
    QVERIFY(buffer.canUndo());
}

void TestTextBuffer::undoSteps_data()
{
    // Edits on "abc|def" (the caret after c): t types, r types over the character before the
    // caret as over a selection, b is Backspace, d is Delete, p pastes, m moves the caret away
    // and back, l moves it one to the left, s saves. The text after one undo, and whether it
    // then counts as modified.
    QTest::addColumn<QString>("edits");
    QTest::addColumn<QString>("afterOneUndo");
    QTest::addColumn<bool>("modified");
    QTest::newRow("a typed run is one step") << u"ttt"_qs << u"abcdef"_qs << false;
    QTest::newRow("Backspace after typing is a step of its own")
        << u"ttb"_qs << u"abcxxdef"_qs << true;
    QTest::newRow("typing after Backspace is a step of its own")
        << u"ttbt"_qs << u"abcxdef"_qs << true;
    QTest::newRow("Delete after typing is a step of its own")
        << u"ttd"_qs << u"abcxxdef"_qs << true;
    QTest::newRow("Backspace run merges") << u"bbb"_qs << u"abcdef"_qs << false;
    QTest::newRow("Delete run merges") << u"ddd"_qs << u"abcdef"_qs << false;
    QTest::newRow("Backspace and Delete merge") << u"bdb"_qs << u"abcdef"_qs << false;
    QTest::newRow("typing over a selection runs on") << u"rtt"_qs << u"abcdef"_qs << false;
    QTest::newRow("Backspace after typing over a selection is a step of its own")
        << u"rb"_qs << u"abxdef"_qs << true;
    QTest::newRow("moving the caret away and back keeps the run")
        << u"ttmtt"_qs << u"abcdef"_qs << false;
    QTest::newRow("typing elsewhere is a step of its own") << u"ttltt"_qs << u"abcxxdef"_qs << true;
    QTest::newRow("a Backspace run goes on after the caret came back")
        << u"bmb"_qs << u"abcdef"_qs << false;
    QTest::newRow("a paste is a step of its own") << u"ttp"_qs << u"abcxxdef"_qs << true;
    QTest::newRow("typing after a paste is a new step") << u"ptt"_qs << u"abcPASTEdef"_qs << true;
    QTest::newRow("undo back to the saved text") << u"tstt"_qs << u"abcxdef"_qs << false;
    QTest::newRow("undo past the saved text") << u"ts"_qs << u"abcdef"_qs << true;
}

void TestTextBuffer::undoSteps()
{
    QFETCH(QString, edits);
    QFETCH(QString, afterOneUndo);
    QFETCH(bool, modified);
    TextBuffer buffer;
    buffer.setText(u"abcdef");
    qint64 caret = 3;
    for (const QChar edit : edits) {
        switch (edit.unicode()) {
        case u't':
            buffer.replace(caret++, 0, u"x", TextBuffer::EditKind::typing);
            break;
        case u'r':
            buffer.replace(caret - 1, 1, u"x", TextBuffer::EditKind::typing);
            break;
        case u'b':
            buffer.replace(--caret, 1, QString(), TextBuffer::EditKind::deleting);
            break;
        case u'd':
            buffer.replace(caret, 1, QString(), TextBuffer::EditKind::deleting);
            break;
        case u'p':
            buffer.replace(caret, 0, u"PASTE");
            caret += 5;
            break;
        case u'm':
            break;
        case u'l':
            --caret;
            break;
        case u's':
            buffer.setModified(false);
            break;
        }
    }
    const QString edited = buffer.text();
    const TextBuffer::Change change = buffer.undo();
    QCOMPARE(buffer.text(), afterOneUndo);
    QCOMPARE(buffer.isModified(), modified);
    QCOMPARE(edited.left(change.position) + edited.mid(change.position + change.removed),
             afterOneUndo.left(change.position) +
                 afterOneUndo.mid(change.position + change.inserted));
    QCOMPARE(buffer.redo().inserted, change.removed);
    QCOMPARE(buffer.text(), edited);
}

// A move of text: a removal and an insertion elsewhere, undone and redone whole, and no more.
void TestTextBuffer::joinedStepsUndoAsOne()
{
    TextBuffer buffer;
    buffer.setText(u"abcdef");
    buffer.replace(6, 0, u"x", TextBuffer::EditKind::typing);
    {
        const TextBuffer::Transaction move(buffer);
        buffer.replace(0, 2, QString());
        buffer.replace(2, 0, u"ab");
    }
    buffer.replace(6, 0, u"y", TextBuffer::EditKind::typing);
    QCOMPARE(buffer.text(), u"cdabefyx");
    buffer.undo();
    QCOMPARE(buffer.text(), u"cdabefx");
    const TextBuffer::Change undone = buffer.undo();
    QCOMPARE(buffer.text(), u"abcdefx");
    QCOMPARE((std::pair{undone.position, undone.inserted}), (std::pair{0LL, 2LL}));
    buffer.undo();
    QCOMPARE(buffer.text(), u"abcdef");
    buffer.redo();
    const TextBuffer::Change redone = buffer.redo();
    QCOMPARE(buffer.text(), u"cdabefx");
    QCOMPARE((std::pair{redone.position, redone.inserted}), (std::pair{2LL, 2LL}));
    buffer.redo();
    QCOMPARE(buffer.text(), u"cdabefyx");
    QVERIFY(!buffer.canRedo());
}

// A paste larger than a piece holds, its line breaks in every piece, undone and redone.
void TestTextBuffer::largePaste()
{
    const CodePage page("UTF-8");
    TextBuffer buffer;
    buffer.setFileBytes("first\r\nsecond", page, 4);
    QString pasted;
    for (int line = 0; line < 100; ++line)
        pasted += QString(2000 + line * 31, QChar(u'a' + line % 26)) + u'\n';
    const QString before = buffer.text();
    buffer.replace(3, 4, pasted);
    QString after = before;
    after.replace(3, 4, pasted);
    QCOMPARE(differenceFrom(buffer, after), QString());
    QCOMPARE(fileBytesOf(buffer, page), fileOfText(after, page));
    buffer.undo();
    QCOMPARE(differenceFrom(buffer, before), QString());
    buffer.redo();
    QCOMPARE(differenceFrom(buffer, after), QString());
}

void TestTextBuffer::outOfMemoryLeavesTextAsItWas_data()
{
    QTest::addColumn<int>("operation");
    QTest::newRow("paste") << 0;
    QTest::newRow("replace the whole text") << 1;
    QTest::newRow("load") << 2;
    QTest::newRow("load of a file") << 3;
}

// Each operation is made to run out of memory for real, under a limit of the address space in
// a child process: it raises std::bad_alloc, the text and its history are as they were, and
// the buffer goes on working.
void TestTextBuffer::outOfMemoryLeavesTextAsItWas()
{
#if defined(__SANITIZE_ADDRESS__)
    QSKIP("the address sanitizer needs more address space than the limit leaves");
#endif
    QFETCH(int, operation);
    QTemporaryDir folder;
    const QString bigPath = folder.filePath(u"big.txt"_qs);
    QFile bigOnDisk(bigPath);
    // Sparse: the size is there, the disk space is not used.
    QVERIFY(bigOnDisk.open(QIODevice::WriteOnly) && bigOnDisk.resize(256 * 1024 * 1024));
    bigOnDisk.close();
    const pid_t child = fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        const CodePage page("UTF-8");
        TextBuffer buffer;
        buffer.setFileBytes("first\r\nsecond\r\n", page, 4);
        buffer.replace(2, 1, u"typed", TextBuffer::EditKind::typing);
        const QString before = buffer.text();
        const qint64 lines = buffer.lineCount();
        const QString big(64 * 1024 * 1024, u'x');
        const QByteArray bigFile = QByteArray("a\n").repeated(8 * 1024 * 1024);
        QFile status(QStringLiteral("/proc/self/status"));
        qint64 used = 0;
        if (status.open(QIODevice::ReadOnly)) {
            for (const QByteArray &line : status.readAll().split('\n')) {
                if (line.startsWith("VmSize:"))
                    used = line.mid(7).trimmed().split(' ').front().toLongLong() * 1024;
            }
        }
        const rlimit limit{rlim_t(used + 64 * 1024 * 1024), rlim_t(used + 64 * 1024 * 1024)};
        if (used == 0 || setrlimit(RLIMIT_AS, &limit) != 0)
            _exit(2);
        bool raised = false;
        try {
            if (operation == 0)
                buffer.replace(3, 2, big);
            else if (operation == 1)
                buffer.setText(big);
            else if (operation == 2)
                buffer.setFileBytes(bigFile, page, 1);
            else
                readTextFile(buffer, bigPath);
        } catch (const std::bad_alloc &) {
            raised = operation != 3;
        } catch (const EOutOfMemory &error) {
            raised = operation == 3 && error.message() == u"Out of memory";
        }
        const bool asItWas = buffer.text() == before && buffer.lineCount() == lines &&
                             buffer.canUndo() && !buffer.canRedo() && buffer.isModified();
        buffer.undo();
        const bool undone = buffer.text() == QStringLiteral("first\nsecond\n");
        _exit(!raised ? 3 : !asItWas ? 4 : !undone ? 5 : 0);
    }
    int status = 0;
    QCOMPARE(waitpid(child, &status, 0), child);
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 0);
}

void TestTextBuffer::positionsFollowEdits_data()
{
    QTest::addColumn<quint32>("seed");
    for (quint32 seed = 1; seed <= 6; ++seed)
        QTest::addRow("seed %u", seed) << seed;
}

// Positions of both gravities through edits, undo and redo and transactions, against the plain
// model of markers between units; every line of each change is checked as well.
void TestTextBuffer::positionsFollowEdits()
{
    QFETCH(quint32, seed);
    QRandomGenerator random(seed);
    TextBuffer buffer;
    buffer.setText(randomText(random, 30));
    std::vector<std::unique_ptr<TextPosition>> positions;
    std::vector<std::pair<qint64, TextPosition::Gravity>> marks;
    for (int i = 0; i < 12; ++i) {
        const auto gravity = i % 2 ? TextPosition::Gravity::after : TextPosition::Gravity::before;
        const qint64 at = random.bounded(int(buffer.length()) + 1);
        positions.push_back(std::make_unique<TextPosition>(buffer, gravity, at));
        marks.push_back({at, gravity});
    }
    MarkedText model(buffer.length(), marks);
    ChangeRecorder recorder(buffer);
    for (int step = 0; step < 400; ++step) {
        const QString before = buffer.text();
        recorder.changed.clear();
        recorder.insertedText.clear();
        const int action = random.bounded(10);
        if (action < 6) {
            const int transactionEdits = random.bounded(4) == 0 ? 3 : 1;
            const TextBuffer::Transaction transaction(buffer);
            for (int edit = 0; edit < transactionEdits; ++edit) {
                const qint64 at = random.bounded(int(buffer.length()) + 1);
                const qint64 removed =
                    random.bounded(int(std::min<qint64>(buffer.length() - at, 6)) + 1);
                buffer.replace(at, removed, randomText(random, random.bounded(3)));
            }
        } else if (action < 8) {
            buffer.undo();
        } else {
            buffer.redo();
        }
        QString text = before;
        for (std::size_t i = 0; i < recorder.changed.size(); ++i) {
            const TextBuffer::Change &change = recorder.changed[i];
            // The lines of a change are those of the text before it.
            QCOMPARE(change.line, qint64(text.left(change.position).count(u'\n')));
            QCOMPARE(change.removedLineFeeds,
                     qint64(text.mid(change.position, change.removed).count(u'\n')));
            QCOMPARE(change.insertedLineFeeds, qint64(recorder.insertedText[i].count(u'\n')));
            model.change(change);
            text.replace(change.position, change.removed, recorder.insertedText[i]);
        }
        QCOMPARE(text, buffer.text());
        for (std::size_t i = 0; i < positions.size(); ++i)
            QCOMPARE(positions[i]->value(), model.position(int(i)));
    }
    // A new whole text puts every position at its start.
    buffer.setText(u"fresh");
    for (const auto &position : positions)
        QCOMPARE(position->value(), 0);
    *positions.front() = 99;
    QCOMPARE(positions.front()->value(), 5);
}

// A transaction inside another is part of it: one batch of notices when the outermost one ends,
// one step of undo for all its edits, each edit one revision; it grows no typing run before it,
// and none grows it.
void TestTextBuffer::nestedTransactionsAreOneStepAndOneBatch()
{
    TextBuffer buffer;
    buffer.setText(u"abc");
    ChangeRecorder recorder(buffer);
    const qint64 revision = buffer.revision();
    buffer.replace(3, 0, u"d", TextBuffer::EditKind::typing);
    {
        const TextBuffer::Transaction outer(buffer);
        buffer.replace(4, 0, u"e", TextBuffer::EditKind::typing);
        {
            const TextBuffer::Transaction inner(buffer);
            buffer.replace(0, 1, u"A");
            buffer.replace(5, 0, u"\n");
        }
        QCOMPARE(recorder.batches.size(), std::size_t(1));
        buffer.replace(1, 1, QString());
        QCOMPARE(recorder.changed.size(), std::size_t(5));
    }
    buffer.replace(buffer.length(), 0, u"f", TextBuffer::EditKind::typing);
    QCOMPARE(buffer.text(), u"Acde\nf");
    QCOMPARE(buffer.revision(), revision + 6);
    QCOMPARE(recorder.batches.size(), std::size_t(3));
    QCOMPARE(recorder.batches[1].size(), std::size_t(4));
    QCOMPARE(recorder.batches[1][2].insertedLineFeeds, 1);
    QCOMPARE(recorder.removedText[2], u"a");
    QCOMPARE(recorder.removedText[4], u"b");

    buffer.undo();
    QCOMPARE(buffer.text(), u"Acde\n");
    buffer.undo();
    QCOMPARE(buffer.text(), u"abcd");
    QCOMPARE(recorder.batches.size(), std::size_t(5));
    QCOMPARE(recorder.batches.back().size(), std::size_t(4));
    buffer.redo();
    QCOMPARE(buffer.text(), u"Acde\n");
    QCOMPARE(recorder.batches.back().size(), std::size_t(4));
    buffer.undo();
    buffer.undo();
    QCOMPARE(buffer.text(), u"abc");
    QVERIFY(!buffer.canUndo());
}

// Every observer hears every change, in the order they began to watch, until it stops; one
// that stops while another is told is told no more, and all hear that the buffer goes.
void TestTextBuffer::observersAreToldInOrder()
{
    struct Listener : TextBuffer::Observer {
        Listener(QStringList &heard, QString name)
            : heard(heard)
            , name(std::move(name))
        {}
        void textChanged(const TextBuffer::Change &change) override
        {
            heard.append(name + QString::number(change.position));
            if (stopsOther && change.position == 1)
                buffer->removeObserver(stopsOther);
        }
        void bufferDestroyed() override { heard.append(name + u"gone"_s); }
        QStringList &heard;
        QString name;
        Listener *stopsOther = nullptr;
        TextBuffer *buffer = nullptr;
    };
    QStringList heard;
    Listener first(heard, u"first "_s);
    Listener second(heard, u"second "_s);
    Listener third(heard, u"third "_s);
    {
        TextBuffer buffer;
        first.buffer = &buffer;
        first.stopsOther = &third;
        buffer.addObserver(&first);
        buffer.addObserver(&second);
        buffer.addObserver(&third);
        buffer.replace(0, 0, u"x");
        buffer.removeObserver(&second);
        buffer.replace(1, 0, u"y");
        buffer.replace(2, 0, u"z");
        buffer.addObserver(&second);
    }
    QCOMPARE(heard, (QStringList{u"first 0"_s, u"second 0"_s, u"third 0"_s, u"first 1"_s,
                                 u"first 2"_s, u"first gone"_s, u"second gone"_s}));
}

QTEST_APPLESS_MAIN(TestTextBuffer)
#include "tst_textbuffer.moc"
