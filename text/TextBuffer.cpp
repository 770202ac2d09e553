#include "TextBuffer.h"

#include "CodePage.h"
#include "FileChunks.h"
#include "FileWriter.h"
#include "PieceTree.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

using namespace TextModel;

namespace {

// Typed and pasted text goes into blocks of this many units that never move, so that pieces can
// point into them; a larger paste gets a block of its own size.
constexpr qint64 addedBlockUnits = 64 * 1024;
// Lines inside an added piece are found by reading it, so pieces stay this small.
constexpr qint64 addedPieceUnits = 4 * 1024;
constexpr std::size_t decodedChunksKept = 4;

qint64 countLineFeeds(const char16_t *units, qint64 count)
{
    return std::count(units, units + count, u'\n');
}

// Copies units to out without the CR of each CR LF pair and returns the end of what it wrote;
// out may be units itself. Lines are long, so eight units without a pair are copied at once.
char16_t *dropPairedCarriageReturns(const char16_t *units, qsizetype count, char16_t *out)
{
    qsizetype i = 0;
#ifdef __SSE2__
    const __m128i cr = _mm_set1_epi16(short(u'\r'));
    const __m128i lf = _mm_set1_epi16(short(u'\n'));
    for (; i + 9 <= count; i += 8) {
        const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i *>(units + i));
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i *>(units + i + 1));
        const __m128i pairs = _mm_and_si128(_mm_cmpeq_epi16(here, cr), _mm_cmpeq_epi16(next, lf));
        if (_mm_movemask_epi8(pairs) == 0) {
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out), here);
            out += 8;
            continue;
        }
        for (qsizetype k = i; k < i + 8; ++k) {
            if (units[k] != u'\r' || units[k + 1] != u'\n')
                *out++ = units[k];
        }
    }
#endif
    for (; i < count; ++i) {
        if (units[i] != u'\r' || i + 1 == count || units[i + 1] != u'\n')
            *out++ = units[i];
    }
    return out;
}

// The decoded text of one chunk, and where its LFs are in the text and in the bytes.
struct DecodedChunk {
    qint32 index = -1;
    quint64 lastUse = 0;
    QString text;
    std::vector<qint64> lineFeeds;
    std::vector<qint64> lineFeedBytes;
};

// One step of undo: at position, the text held by removed was replaced by inserted units.
// Undoing it swaps the two, which makes it the step that redoes it.
struct Step {
    qint64 position = 0;
    qint64 inserted = 0;
    Tree removed;
    // Undone and redone together with the step before it.
    bool withPrevious = false;
};

} // namespace

class TextBuffer::Private {
public:
    ~Private() { destroy(root); }

    // The units of a piece; valid until the next call.
    const char16_t *unitsOf(const Piece &piece) const
    {
        if (piece.source == Piece::Source::added)
            return addedBlocks[std::size_t(piece.store)].data() + piece.offset;
        return reinterpret_cast<const char16_t *>(decodedChunk(piece.store).text.utf16()) +
               piece.offset;
    }

    // CR and LF are characters of their own in every set we read, so the chunk is decoded as it
    // is and the CRs of its CR LF pairs are taken out after.
    const DecodedChunk &decodedChunk(qint32 index) const
    {
        DecodedChunk *oldest = &recentChunks.front();
        for (DecodedChunk &entry : recentChunks) {
            if (entry.index == index) {
                entry.lastUse = ++uses;
                return entry;
            }
            if (entry.lastUse < oldest->lastUse)
                oldest = &entry;
        }
        DecodedChunk &cache = *oldest;
        cache.index = -1;
        const Chunk &chunk = chunks[std::size_t(index)];
        cache.text =
            codePage.decode(QByteArrayView(original.constData() + chunk.byteStart, chunk.bytes));
        ++chunksDecoded;
        char16_t *units = reinterpret_cast<char16_t *>(cache.text.data());
        cache.text.truncate(dropPairedCarriageReturns(units, cache.text.size(), units) - units);
        const QStringView text(cache.text);
        cache.lineFeeds.clear();
        cache.lineFeeds.reserve(std::size_t(chunk.lineFeeds));
        for (qsizetype lf = text.indexOf(u'\n'); lf >= 0; lf = text.indexOf(u'\n', lf + 1))
            cache.lineFeeds.push_back(lf);
        cache.lineFeedBytes.clear();
        cache.lineFeedBytes.reserve(std::size_t(chunk.lineFeeds));
        const char *bytes = original.constData() + chunk.byteStart;
        for (const char *lf = bytes;
             (lf = static_cast<const char *>(std::memchr(lf, '\n', bytes + chunk.bytes - lf)));
             ++lf)
            cache.lineFeedBytes.push_back(lf - bytes);
        cache.index = index;
        cache.lastUse = ++uses;
        return cache;
    }

    // The text of a whole chunk, decoded for the reader and not kept: a long read would only push
    // out the chunks that the view and the caret are on.
    char16_t *copyChunk(qint32 index, char16_t *out) const
    {
        const Chunk &chunk = chunks[std::size_t(index)];
        const QString decoded =
            codePage.decode(QByteArrayView(original.constData() + chunk.byteStart, chunk.bytes));
        return dropPairedCarriageReturns(reinterpret_cast<const char16_t *>(decoded.utf16()),
                                         decoded.size(), out);
    }

    // The line feeds among the first count units of a piece.
    qint64 lineFeedsIn(const Piece &piece, qint64 count) const
    {
        if (count == 0)
            return 0;
        if (count == piece.units)
            return piece.lineFeeds;
        if (piece.source == Piece::Source::added)
            return countLineFeeds(unitsOf(piece), count);
        const std::vector<qint64> &lineFeeds = decodedChunk(piece.store).lineFeeds;
        const auto first = std::lower_bound(lineFeeds.begin(), lineFeeds.end(), piece.offset);
        return std::lower_bound(first, lineFeeds.end(), piece.offset + count) - first;
    }

    // Where the count-th line feed (from 1) of a piece is.
    qint64 lineFeedIn(const Piece &piece, qint64 count) const
    {
        if (piece.source == Piece::Source::original) {
            const std::vector<qint64> &lineFeeds = decodedChunk(piece.store).lineFeeds;
            const auto first = std::lower_bound(lineFeeds.begin(), lineFeeds.end(), piece.offset);
            return first[count - 1] - piece.offset;
        }
        const char16_t *units = unitsOf(piece);
        for (qint64 i = 0;; ++i) {
            if (units[i] == u'\n' && --count == 0)
                return i;
        }
    }

    // The line feeds before a position.
    qint64 lineFeedsBefore(qint64 position) const
    {
        qint64 result = 0;
        const Node *node = root;
        while (node) {
            const qint64 left = ::unitsOf(node->left);
            if (position <= left) {
                node = node->left;
                continue;
            }
            position -= left;
            result += lineFeedsOf(node->left);
            if (position <= node->piece.units)
                return result + lineFeedsIn(node->piece, position);
            position -= node->piece.units;
            result += node->piece.lineFeeds;
            node = node->right;
        }
        return result;
    }

    // Where the count-th line feed (from 1) is.
    qint64 positionOfLineFeed(qint64 count) const
    {
        qint64 position = 0;
        const Node *node = root;
        while (node) {
            const qint64 left = lineFeedsOf(node->left);
            if (count <= left) {
                node = node->left;
                continue;
            }
            count -= left;
            position += ::unitsOf(node->left);
            if (count <= node->piece.lineFeeds)
                return position + lineFeedIn(node->piece, count);
            count -= node->piece.lineFeeds;
            position += node->piece.units;
            node = node->right;
        }
        return position;
    }

    // Cuts [position, position + length) out of the tree and returns it. Throws before it
    // changes anything.
    Tree cut(qint64 position, qint64 length)
    {
        const qint64 lineFeedsAtStart = lineFeedsBefore(position);
        const qint64 lineFeedsAtEnd = lineFeedsBefore(position + length);
        auto firstSpare = std::make_unique<Node>(Piece());
        auto secondSpare = std::make_unique<Node>(Piece());
        auto [before, rest] = split(root, position, lineFeedsAtStart, firstSpare);
        auto [middle, after] = split(rest, length, lineFeedsAtEnd - lineFeedsAtStart, secondSpare);
        root = merge(before, after);
        return Tree(middle);
    }

    // Puts a tree into the text at position; cannot fail.
    void paste(qint64 position, Tree tree)
    {
        std::unique_ptr<Node> noSpare;
        auto [before, after] = split(root, position, 0, noSpare);
        root = merge(merge(before, tree.release()), after);
    }

    // Copies text into the added blocks and returns a tree of one piece that holds it.
    Tree store(QStringView text)
    {
        if (text.isEmpty())
            return Tree();
        const auto units = qint64(text.size());
        if (addedBlocks.empty() ||
            qint64(addedBlocks.back().capacity() - addedBlocks.back().size()) < units) {
            addedBlocks.reserve(addedBlocks.size() + 1);
            std::vector<char16_t> block;
            block.reserve(std::size_t(std::max(units, addedBlockUnits)));
            addedBlocks.push_back(std::move(block));
        }
        std::vector<char16_t> &block = addedBlocks.back();
        const auto *data = reinterpret_cast<const char16_t *>(text.utf16());
        Tree tree;
        for (qint64 first = 0; first < units; first += addedPieceUnits) {
            Piece piece;
            piece.source = Piece::Source::added;
            piece.store = qint32(addedBlocks.size() - 1);
            piece.offset = qint64(block.size()) + first;
            piece.units = std::min(addedPieceUnits, units - first);
            piece.lineFeeds = countLineFeeds(data + first, piece.units);
            tree = Tree(merge(tree.release(), new Node(piece)));
        }
        block.insert(block.end(), data, data + units);
        return tree;
    }

    // Typing goes on at the end of the piece typed last, as long as that piece stays small and
    // its block has room: the piece grows, and no node is added.
    bool growTypedPiece(qint64 position, QStringView text)
    {
        if (addedBlocks.empty())
            return false;
        std::vector<char16_t> &block = addedBlocks.back();
        const auto units = qint64(text.size());
        if (qint64(block.capacity() - block.size()) < units)
            return false;
        std::vector<Node *> path;
        Node *node = root;
        while (node) {
            path.push_back(node);
            const qint64 left = ::unitsOf(node->left);
            if (position <= left) {
                node = node->left;
            } else if (position <= left + node->piece.units) {
                break;
            } else {
                position -= left + node->piece.units;
                node = node->right;
            }
        }
        if (!node)
            return false;
        Piece &piece = node->piece;
        if (position != ::unitsOf(node->left) + piece.units ||
            piece.source != Piece::Source::added || piece.store != qint32(addedBlocks.size() - 1) ||
            piece.offset + piece.units != qint64(block.size()) ||
            piece.units + units > addedPieceUnits)
            return false;
        const auto *data = reinterpret_cast<const char16_t *>(text.utf16());
        const qint64 lineFeeds = countLineFeeds(data, units);
        block.insert(block.end(), data, data + units);
        piece.units += units;
        piece.lineFeeds += lineFeeds;
        for (auto above = path.rbegin(); above != path.rend(); ++above)
            update(*above);
        return true;
    }

    // The bytes of a chunk that hold its first units units; -1 where they end inside a
    // character. Its n-th LF unit is its n-th LF byte, so the code page counts one line only.
    qint64 bytesOfUnits(qint32 index, qint64 units) const
    {
        const DecodedChunk &decoded = decodedChunk(index);
        const Chunk &chunk = chunks[std::size_t(index)];
        const auto before =
            std::lower_bound(decoded.lineFeeds.begin(), decoded.lineFeeds.end(), units) -
            decoded.lineFeeds.begin();
        const qint64 lineUnit = before == 0 ? 0 : decoded.lineFeeds[std::size_t(before - 1)] + 1;
        const qint64 lineByte =
            before == 0 ? 0 : decoded.lineFeedBytes[std::size_t(before - 1)] + 1;
        const qint64 lineEnd = std::size_t(before) < decoded.lineFeedBytes.size()
                                   ? decoded.lineFeedBytes[std::size_t(before)] + 1
                                   : chunk.bytes;
        const qint64 inLine = codePage.bytesOfUnits(
            QByteArrayView(original.constData() + chunk.byteStart + lineByte, lineEnd - lineByte),
            units - lineUnit);
        return inLine < 0 ? -1 : lineByte + inLine;
    }

    // Unedited stretches of the file go out as the bytes they came from.
    void write(FileWriter &writer) const
    {
        const bool sameCodePage = writer.codePage().name() == codePage.name();
        auto visit = [this, &writer, sameCodePage](const Piece &piece, qint64 first, qint64 count) {
            // A high surrogate before it may make a pair with its first unit.
            if (sameCodePage && piece.source == Piece::Source::original &&
                !writer.endsWithHighSurrogate()) {
                const Chunk &chunk = chunks[std::size_t(piece.store)];
                const char *bytes = original.constData() + chunk.byteStart;
                if (piece.offset + first == 0 && count == chunk.units) {
                    writer.addOriginal(bytes, chunk.bytes, chunk.loneLineFeeds);
                    return;
                }
                const qint64 from = bytesOfUnits(piece.store, piece.offset + first);
                const qint64 to =
                    from < 0 ? -1 : bytesOfUnits(piece.store, piece.offset + first + count);
                if (to >= 0) {
                    Chunk stretch;
                    countBreaks(bytes + from, to - from, stretch);
                    writer.addOriginal(bytes + from, to - from, stretch.loneLineFeeds);
                    return;
                }
            }
            writer.addUnits(unitsOf(piece) + first, count);
        };
        visitPieces(root, 0, ::unitsOf(root), visit);
        writer.finish();
    }

    // Undoes or redoes a step: the step becomes the one that does the opposite.
    void swap(Step &step)
    {
        Tree taken = cut(step.position, step.inserted);
        const qint64 restored = ::unitsOf(step.removed.root());
        paste(step.position, std::move(step.removed));
        step.removed = std::move(taken);
        step.inserted = restored;
        openRun = EditKind::other;
    }

    // Adds an edit to the step before it where both are of the run that is open and the edit goes
    // on from there. A save closes the run, so the saved state is never merged away.
    bool mergeIntoRun(EditKind kind, qint64 position, qint64 removed, Tree &cutOut, qint64 inserted)
    {
        if (kind == EditKind::other || kind != openRun || done == 0 || done != steps.size())
            return false;
        Step &last = steps[done - 1];
        if (kind == EditKind::typing) {
            if (removed != 0 || position != last.position + last.inserted)
                return false;
            last.inserted += inserted;
        } else if (inserted == 0 && position + removed == last.position &&
                   deletionsJoin(cutOut, last.removed)) {
            last.removed = Tree(merge(cutOut.release(), last.removed.release()));
            last.position = position;
        } else if (inserted == 0 && position == last.position &&
                   deletionsJoin(last.removed, cutOut)) {
            last.removed = Tree(merge(last.removed.release(), cutOut.release()));
        } else {
            return false;
        }
        return true;
    }

    // Deleted characters merge as the platform editor merges them (Qt 6.4's QPlainTextEdit, that is
    // QWidgetTextControl and QTextCursor): where the text of the one was
    // kept right after that of the other, read from the file in one or typed one after the
    // other, and never with a line break, whose deletion is a step of its own.
    bool deletionsJoin(const Tree &before, const Tree &after) const
    {
        if (!before.root() || !after.root() || lineFeedsOf(before.root()) > 0 ||
            lineFeedsOf(after.root()) > 0)
            return false;
        const Node *last = before.root();
        while (last->right)
            last = last->right;
        const Node *first = after.root();
        while (first->left)
            first = first->left;
        return keptInOrder(last->piece, first->piece);
    }

    bool keptInOrder(const Piece &before, const Piece &after) const
    {
        const qint64 end = before.offset + before.units;
        if (before.source != after.source)
            return false;
        if (before.store == after.store)
            return end == after.offset;
        return before.source == Piece::Source::original && after.store == before.store + 1 &&
               after.offset == 0 && end == chunks[std::size_t(before.store)].units;
    }

    QByteArray original;
    CodePage codePage{QByteArrayLiteral("UTF-8")};
    std::vector<Chunk> chunks;
    std::vector<std::vector<char16_t>> addedBlocks;
    Node *root = nullptr;

    std::vector<Step> steps;
    std::size_t done = 0;
    // The number of steps done when the text was saved; -1 once that state cannot come back.
    qint64 savedAt = 0;
    // The kind of run the last step may still grow by; other when none.
    EditKind openRun = EditKind::other;

    // The chunks decoded last, since reading goes on where it was, and the caret and the lines
    // on screen may be apart.
    mutable std::array<DecodedChunk, decodedChunksKept> recentChunks;
    mutable quint64 uses = 0;
    mutable qint64 chunksDecoded = 0;
};

TextBuffer::TextBuffer()
    : d(std::make_unique<Private>())
{}

// What watches a buffer, with the state of the transaction open on it. It outlives every text
// the buffer takes over, so the revision goes on counting across them.
struct TextBuffer::Watchers {
    std::vector<Observer *> observers;
    std::vector<TextPosition *> positions;
    qint64 revision = 0;
    int depth = 0;
    // The edits of the open transaction so far, and what they changed.
    int edits = 0;
    std::vector<Change> changes;
};

TextBuffer::~TextBuffer()
{
    if (!w)
        return;
    const std::vector<Observer *> observers = w->observers;
    for (Observer *observer : observers) {
        if (std::find(w->observers.begin(), w->observers.end(), observer) != w->observers.end())
            observer->bufferDestroyed();
    }
    for (TextPosition *position : w->positions)
        position->m_buffer = nullptr;
}

// A buffer that is watched is not moved: what watches it holds its address.
TextBuffer::TextBuffer(TextBuffer &&other) noexcept
    : d(std::move(other.d))
{
    Q_ASSERT(!other.w || (other.w->observers.empty() && other.w->positions.empty()));
}

TextBuffer &TextBuffer::operator=(TextBuffer &&other) noexcept
{
    Q_ASSERT(!w || (w->observers.empty() && w->positions.empty()));
    Q_ASSERT(!other.w || (other.w->observers.empty() && other.w->positions.empty()));
    d = std::move(other.d);
    return *this;
}

TextBuffer::Watchers &TextBuffer::watchers() const
{
    if (!w)
        w = std::make_unique<Watchers>();
    return *w;
}

TextBuffer::Change TextBuffer::changeAt(qint64 position, qint64 removed,
                                        qint64 insertedLineFeeds) const
{
    Change change;
    change.position = position;
    change.removed = removed;
    change.line = d->lineFeedsBefore(position);
    change.removedLineFeeds =
        removed == 0 ? 0 : d->lineFeedsBefore(position + removed) - change.line;
    change.insertedLineFeeds = insertedLineFeeds;
    return change;
}

void TextBuffer::changing(const Change &change)
{
    if (!w)
        return;
    const std::vector<Observer *> observers = w->observers;
    for (Observer *observer : observers) {
        if (std::find(w->observers.begin(), w->observers.end(), observer) != w->observers.end())
            observer->textAboutToChange(change);
    }
}

void TextBuffer::changed(const Change &change, bool newText)
{
    Watchers &watching = watchers();
    ++watching.revision;
    for (TextPosition *position : watching.positions) {
        if (newText)
            position->m_position = 0;
        else
            position->follow(change);
    }
    const std::vector<Observer *> observers = watching.observers;
    for (Observer *observer : observers) {
        if (std::find(watching.observers.begin(), watching.observers.end(), observer) !=
            watching.observers.end())
            observer->textChanged(change);
    }
    watching.changes.push_back(change);
    if (watching.depth == 0) {
        ++watching.depth;
        endEdit();
    }
}

void TextBuffer::beginEdit()
{
    ++watchers().depth;
}

void TextBuffer::endEdit()
{
    Watchers &watching = watchers();
    Q_ASSERT(watching.depth > 0);
    if (--watching.depth > 0)
        return;
    watching.edits = 0;
    const std::vector<Change> changes = std::exchange(watching.changes, {});
    if (changes.empty())
        return;
    const std::vector<Observer *> observers = watching.observers;
    for (Observer *observer : observers) {
        if (std::find(watching.observers.begin(), watching.observers.end(), observer) !=
            watching.observers.end())
            observer->editDone(changes);
    }
}

qint64 TextBuffer::revision() const
{
    return w ? w->revision : 0;
}

void TextBuffer::addObserver(Observer *observer) const
{
    watchers().observers.push_back(observer);
}

void TextBuffer::removeObserver(Observer *observer) const
{
    if (!w)
        return;
    std::vector<Observer *> &observers = w->observers;
    observers.erase(std::remove(observers.begin(), observers.end(), observer), observers.end());
}

void TextBuffer::replaceWhole(std::unique_ptr<Private> next)
{
    Change change = changeAt(0, length(), lineFeedsOf(next->root));
    change.inserted = unitsOf(next->root);
    changing(change);
    d = std::move(next);
    changed(change, true);
}

void TextBuffer::assign(TextBuffer &&other)
{
    std::unique_ptr<Private> next = std::move(other.d);
    other.d = std::make_unique<Private>();
    replaceWhole(std::move(next));
}

void TextBuffer::setFileBytes(QByteArray bytes, const CodePage &codePage, qint64 chunkBytes)
{
    auto next = std::make_unique<Private>();
    next->codePage = codePage;
    next->chunks = cutIntoChunks(bytes, codePage, std::max<qint64>(chunkBytes, 1));
    countChunks(next->chunks, bytes.constData(), codePage);
    for (std::size_t i = 0; i < next->chunks.size(); ++i) {
        Piece piece;
        piece.source = Piece::Source::original;
        piece.store = qint32(i);
        piece.units = next->chunks[i].units;
        piece.lineFeeds = next->chunks[i].lineFeeds;
        next->root = merge(next->root, new Node(piece));
    }
    next->original = std::move(bytes);
    replaceWhole(std::move(next));
}

TextBuffer TextBuffer::part(qint64 position, qint64 length) const
{
    position = std::clamp<qint64>(position, 0, this->length());
    length = std::clamp<qint64>(length, 0, this->length() - position);
    TextBuffer copy;
    Private &to = *copy.d;
    to.codePage = d->codePage;
    to.chunks = d->chunks;
    to.original = d->original;
    auto visit = [this, &to](const Piece &piece, qint64 first, qint64 count) {
        if (piece.source == Piece::Source::added) {
            const char16_t *units = d->unitsOf(piece) + first;
            to.root = merge(to.root, to.store(QStringView(units, qsizetype(count))).release());
            return;
        }
        Piece part = piece;
        part.offset += first;
        part.units = count;
        part.lineFeeds = d->lineFeedsIn(piece, first + count) - d->lineFeedsIn(piece, first);
        to.root = merge(to.root, new Node(part));
    };
    visitPieces(d->root, position, length, visit);
    return copy;
}

void TextBuffer::setText(QStringView text)
{
    auto next = std::make_unique<Private>();
    next->root = next->store(text).release();
    replaceWhole(std::move(next));
}

void TextBuffer::writeFileBytes(const CodePage &codePage,
                                const std::function<void(QByteArrayView)> &sink) const
{
    FileWriter writer(codePage, &sink);
    d->write(writer);
}

qint64 TextBuffer::fileSize(const CodePage &codePage) const
{
    FileWriter writer(codePage, nullptr);
    d->write(writer);
    return writer.size();
}

qint64 TextBuffer::length() const
{
    return unitsOf(d->root);
}

qint64 TextBuffer::lineCount() const
{
    return lineFeedsOf(d->root) + 1;
}

qint64 TextBuffer::lineStart(qint64 line) const
{
    if (line <= 0)
        return 0;
    if (line >= lineCount())
        return length();
    return d->positionOfLineFeed(line) + 1;
}

qint64 TextBuffer::lineLength(qint64 line) const
{
    const qint64 start = lineStart(line);
    const qint64 end = line + 1 < lineCount() ? lineStart(line + 1) - 1 : length();
    return std::max<qint64>(end - start, 0);
}

qint64 TextBuffer::lineAt(qint64 position) const
{
    return d->lineFeedsBefore(std::clamp<qint64>(position, 0, length()));
}

char16_t TextBuffer::unitAt(qint64 position) const
{
    char16_t unit = 0;
    auto visit = [this, &unit](const Piece &piece, qint64 first, qint64) {
        unit = d->unitsOf(piece)[first];
    };
    visitPieces(d->root, position, 1, visit);
    return unit;
}

bool TextBuffer::splitsPair(qint64 position) const
{
    return position > 0 && position < length() && QChar::isLowSurrogate(unitAt(position)) &&
           QChar::isHighSurrogate(unitAt(position - 1));
}

QString TextBuffer::text(qint64 position, qint64 length) const
{
    position = std::clamp<qint64>(position, 0, this->length());
    length = std::clamp<qint64>(length, 0, this->length() - position);
    QString result(qsizetype(length), Qt::Uninitialized);
    auto *out = reinterpret_cast<char16_t *>(result.data());
    auto visit = [this, &out](const Piece &piece, qint64 first, qint64 count) {
        if (piece.source == Piece::Source::original && piece.offset + first == 0 &&
            count == d->chunks[std::size_t(piece.store)].units) {
            out = d->copyChunk(piece.store, out);
            return;
        }
        const char16_t *units = d->unitsOf(piece) + first;
        out = std::copy(units, units + count, out);
    };
    visitPieces(d->root, position, length, visit);
    return result;
}

QString TextBuffer::text() const
{
    return text(0, length());
}

void TextBuffer::replace(qint64 position, qint64 removed, QStringView inserted, EditKind kind)
{
    position = std::clamp<qint64>(position, 0, length());
    removed = std::clamp<qint64>(removed, 0, length() - position);
    if (removed == 0 && inserted.isEmpty())
        return;
    const auto insertedUnits = qint64(inserted.size());
    Change change = changeAt(
        position, removed,
        countLineFeeds(reinterpret_cast<const char16_t *>(inserted.utf16()), insertedUnits));
    change.inserted = insertedUnits;
    changing(change);
    if (d->steps.capacity() <= d->done)
        d->steps.reserve(2 * d->done + 1);
    Tree cutOut;
    if (removed != 0 || !d->growTypedPiece(position, inserted)) {
        Tree added = d->store(inserted);
        cutOut = d->cut(position, removed);
        d->paste(position, std::move(added));
    }
    // A transaction is a step of its own, which the edits after its first join.
    const bool inTransaction = w && w->depth > 0;
    const bool joinsTransaction = inTransaction && w->edits++ > 0;
    if (inTransaction || !d->mergeIntoRun(kind, position, removed, cutOut, insertedUnits)) {
        if (d->savedAt > qint64(d->done))
            d->savedAt = -1;
        d->steps.resize(d->done);
        Step step;
        step.position = position;
        step.inserted = insertedUnits;
        step.removed = std::move(cutOut);
        step.withPrevious = joinsTransaction;
        d->steps.push_back(std::move(step));
        ++d->done;
    }
    d->openRun = inTransaction ? EditKind::other : kind;
    changed(change);
}

bool TextBuffer::canUndo() const
{
    return d->done > 0;
}

bool TextBuffer::canRedo() const
{
    return d->done < d->steps.size();
}

TextBuffer::Change TextBuffer::swapStep(std::size_t index)
{
    Step &step = d->steps[index];
    Change change = changeAt(step.position, step.inserted, lineFeedsOf(step.removed.root()));
    change.inserted = unitsOf(step.removed.root());
    changing(change);
    d->swap(step);
    changed(change);
    return change;
}

TextBuffer::Change TextBuffer::undo()
{
    const Transaction transaction(*this);
    Change change;
    bool joined = canUndo();
    while (joined) {
        change = swapStep(d->done - 1);
        --d->done;
        joined = d->steps[d->done].withPrevious;
    }
    return change;
}

TextBuffer::Change TextBuffer::redo()
{
    const Transaction transaction(*this);
    Change change;
    bool joined = canRedo();
    while (joined) {
        change = swapStep(d->done);
        ++d->done;
        joined = canRedo() && d->steps[d->done].withPrevious;
    }
    return change;
}

qint64 TextBuffer::chunksDecoded() const
{
    return d->chunksDecoded;
}

bool TextBuffer::isModified() const
{
    return d->savedAt != qint64(d->done);
}

void TextBuffer::setModified(bool modified)
{
    // Undoing what is typed after a save leads back to the saved text.
    d->openRun = EditKind::other;
    d->savedAt = modified ? -1 : qint64(d->done);
}

TextBuffer::Transaction::Transaction(TextBuffer &buffer)
    : m_buffer(buffer)
{
    m_buffer.beginEdit();
}

TextBuffer::Transaction::~Transaction()
{
    m_buffer.endEdit();
}

void TextBuffer::Observer::textAboutToChange(const Change &) {}
void TextBuffer::Observer::textChanged(const Change &) {}
void TextBuffer::Observer::editDone(const std::vector<Change> &) {}
void TextBuffer::Observer::bufferDestroyed() {}

TextPosition::TextPosition(const TextBuffer &buffer, Gravity gravity, qint64 position)
    : m_buffer(&buffer)
    , m_gravity(gravity)
    , m_position(std::clamp<qint64>(position, 0, buffer.length()))
{
    buffer.watchers().positions.push_back(this);
}

TextPosition::~TextPosition()
{
    if (!m_buffer)
        return;
    std::vector<TextPosition *> &positions = m_buffer->watchers().positions;
    positions.erase(std::find(positions.begin(), positions.end(), this));
}

TextPosition &TextPosition::operator=(qint64 position)
{
    m_position = std::clamp<qint64>(position, 0, m_buffer ? m_buffer->length() : 0);
    return *this;
}

// As if the removal came first and then the insertion.
void TextPosition::follow(const TextBuffer::Change &change)
{
    const qint64 end = change.position + change.removed;
    if (m_position > end)
        m_position += change.inserted - change.removed;
    else if (m_position >= change.position)
        m_position = change.position + (m_gravity == Gravity::after ? change.inserted : 0);
}

TextBuffer::TreeShape TextBuffer::treeShape() const
{
    const TextModel::TreeShape tree = shapeOf(d->root);
    TreeShape shape{tree.nodes, tree.depth, tree.outOfHeapOrder, tree.fault};
    auto visit = [this, &shape](const Piece &piece, qint64, qint64) {
        const bool added = piece.source == Piece::Source::added;
        const qint64 stores = qint64(added ? d->addedBlocks.size() : d->chunks.size());
        const auto store = std::size_t(piece.store);
        const qint64 storeUnits = piece.store < 0 || piece.store >= stores ? 0
                                  : added ? qint64(d->addedBlocks[store].size())
                                          : d->chunks[store].units;
        if (shape.fault.isEmpty() && (piece.offset < 0 || piece.offset + piece.units > storeUnits))
            shape.fault = QStringLiteral("a piece of units %1 to %2 in a store of %3")
                              .arg(piece.offset)
                              .arg(piece.offset + piece.units)
                              .arg(storeUnits);
    };
    visitPieces(d->root, 0, length(), visit);
    return shape;
}
