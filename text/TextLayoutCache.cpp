#include "TextLayoutCache.h"

#include "SingleRowMeasure.h"
#include "TextBuffer.h"

#include <QPainter>
#include <QTextBoundaryFinder>
#include <QTextOption>

#include <algorithm>
#include <climits>
#include <functional>
#include <optional>
#include <vector>

namespace {

// How far before its nominal end a segment looks for white space to end after: real text has
// some in far less.
constexpr int whiteSpaceReach = 1024;
// How many units after a place a segment could start at pick it.
constexpr int anchorLength = 8;

// How much further a piece's text goes, so that it ends with a row after the ones it shows: a
// row's end depends on what follows it, and this is more than a row of any window holds.
constexpr int pieceReach = 512;
// Combining marks in a row that a piece holds at most: text in Unicode's stream-safe form has no
// more than 30.
constexpr int markRun = 32;

// Where the rules of line breaking let a row end inside text (after a hyphen, between two
// ideographs, ...), or none when they let it end nowhere there.
std::vector<bool> breakOpportunities(const QString &text)
{
    std::vector<bool> opportunities(text.size() + 1, false);
    bool found = false;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Line, text);
    for (qsizetype at = finder.toNextBoundary(); at > 0 && at < text.size();
         at = finder.toNextBoundary()) {
        opportunities[at] = true;
        found = true;
    }
    if (!found)
        opportunities.clear();
    return opportunities;
}

// A row broken anywhere that could end at a break opportunity instead is laid out again breaking
// at word boundaries, which looks for an opportunity no further than the first one past the
// width: the rows of a run that has none stay as quick to lay out as before.
void endAtBreakOpportunity(QTextLayout &layout, QTextLine &row,
                           const std::vector<bool> &opportunities, qreal width)
{
    const int start = row.textStart();
    const int end = start + row.textLength();
    if (end + 1 >= int(opportunities.size()) || opportunities[end])
        return;
    int last = end - 1;
    while (last > start && !opportunities[last])
        --last;
    if (last == start)
        return;
    QTextOption option = layout.textOption();
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    row.setLineWidth(width);
    option.setWrapMode(QTextOption::WrapAnywhere);
    layout.setTextOption(option);
}

} // namespace

// Rows of a segment laid out together from the units they show and those of the row after them,
// which the layout holds but the segment does not show; in the segment's last piece, all of its
// rows. The rows of a piece that shows fewer than all of its rows are those a layout of the whole
// segment has there, as each ends where it would: where the next word would not fit, which the
// row after it tells, cut short or not.
struct TextPiece {
    // The units its rows depend on, as the text holds them, and how many of them it laid out.
    QString text;
    qsizetype laidOut = 0;
    // Whether its text runs to the end of the segment.
    bool last = false;
    // Rows it shows wherever it is, for a piece that found no row at its grid line, and the
    // distance from its start to that line, which a piece so laid out depends on.
    int fixedRows = 0;
    int gridDistance = 0;
    QTextOption::WrapMode wrap = QTextOption::WrapAnywhere;
    bool rightToLeft = false;
    QTextLayout layout;
    // The units of the layout's text that stand for marks, in the order of the text.
    QList<TextMark> marks;
};

namespace {

struct ShownRows {
    int count = 0;
    int end = 0;
};

// The rows of piece that a segment shows when the piece starts at start of text (the segment's)
// with its grid line at gridLine, or none when the piece laid out there now would show others.
std::optional<ShownRows> shownRows(const TextPiece &piece, const QString &text, int start,
                                   int gridLine, QTextOption::WrapMode wrap, bool rightToLeft)
{
    if (piece.wrap != wrap || piece.rightToLeft != rightToLeft)
        return std::nullopt;
    const int rows = piece.layout.lineCount();
    const auto sameText = [&](qsizetype length) {
        return start + length <= text.size() &&
               QStringView(text).sliced(start, length) == QStringView(piece.text).first(length);
    };
    if (piece.last) {
        if (start + piece.text.size() != text.size() || !sameText(piece.text.size()))
            return std::nullopt;
        return ShownRows{rows, int(piece.text.size())};
    }
    if (piece.fixedRows > 0) {
        if (gridLine - start != piece.gridDistance || !sameText(piece.text.size()))
            return std::nullopt;
        const QTextLine after = piece.layout.lineAt(piece.fixedRows - 1);
        return ShownRows{piece.fixedRows, rows > piece.fixedRows
                                              ? piece.layout.lineAt(piece.fixedRows).textStart()
                                              : after.textStart() + after.textLength()};
    }
    for (int row = 1; row < rows; ++row) {
        const QTextLine next = piece.layout.lineAt(row);
        if (start + next.textStart() < gridLine)
            continue;
        // The rows shown depend on the units up to the end of the row after them.
        const qsizetype needed =
            row + 1 < rows ? next.textStart() + next.textLength() : piece.text.size();
        if (!sameText(needed))
            return std::nullopt;
        return ShownRows{row, next.textStart()};
    }
    return std::nullopt;
}

// How many units of text a piece takes so that it holds no more than markRun combining marks in
// a row: shaping a run of marks on one letter takes a time that grows with the square of its
// length, and no script puts more than a few on a letter.
qsizetype piecedMarks(QStringView text)
{
    int marks = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        marks = QChar::isMark(text.at(i).unicode()) ? marks + 1 : 0;
        if (marks > markRun)
            return i;
    }
    return text.size();
}

qreal heightOfRows(const QTextLayout &layout, int rows)
{
    const QTextLine last = layout.lineAt(rows - 1);
    return last.y() + last.height();
}

} // namespace

int TextSegment::rowCount() const
{
    const Placed &last = pieces.back();
    return last.firstRow + last.rowCount;
}

qreal TextSegment::height() const
{
    const Placed &last = pieces.back();
    return last.top + heightOfRows(last.piece->layout, last.rowCount);
}

const TextSegment::Placed &TextSegment::placedAt(int column) const
{
    const auto after =
        std::upper_bound(pieces.cbegin(), pieces.cend(), column,
                         [](int column, const Placed &placed) { return column < placed.start; });
    return after == pieces.cbegin() ? pieces.front() : *(after - 1);
}

const TextSegment::Placed &TextSegment::placedOfRow(int row) const
{
    const auto after =
        std::upper_bound(pieces.cbegin(), pieces.cend(), row,
                         [](int row, const Placed &placed) { return row < placed.firstRow; });
    return after == pieces.cbegin() ? pieces.front() : *(after - 1);
}

TextSegmentRow TextSegment::rowAt(int row) const
{
    const Placed &placed = placedOfRow(row);
    if (row < 0 || row - placed.firstRow >= placed.rowCount)
        return {};
    return {placed.piece->layout.lineAt(row - placed.firstRow), row, placed.start, placed.top};
}

TextSegmentRow TextSegment::rowShowing(int column) const
{
    const Placed &placed = placedAt(column);
    const QTextLine line = placed.piece->layout.lineForTextPosition(column - placed.start);
    if (!line.isValid())
        return {};
    const int row = std::min(line.lineNumber(), placed.rowCount - 1);
    return {placed.piece->layout.lineAt(row), placed.firstRow + row, placed.start, placed.top};
}

int TextSegment::nextCursorPosition(int column) const
{
    const Placed &placed = placedAt(column);
    return placed.start + placed.piece->layout.nextCursorPosition(column - placed.start);
}

int TextSegment::previousCursorPosition(int column) const
{
    // A piece's text goes on past its rows, so the one before holds the step back from a start.
    const Placed &placed = placedAt(column - 1);
    return placed.start + placed.piece->layout.previousCursorPosition(column - placed.start);
}

QChar TextSegment::unitShownAt(int column) const
{
    const Placed &placed = placedAt(column);
    return placed.piece->layout.text().at(column - placed.start);
}

QString TextSegment::preeditText() const
{
    return pieces.front().piece->layout.preeditAreaText();
}

int TextSegment::preeditColumn() const
{
    return pieces.front().piece->layout.preeditAreaPosition();
}

bool TextSegment::isRowKept(int row) const
{
    return placedOfRow(row).kept;
}

QString TextSegment::text() const
{
    QString shown;
    for (const Placed &placed : pieces)
        shown += placed.piece->layout.text().first(placed.end - placed.start);
    return shown;
}

QList<TextMark> TextSegment::marks() const
{
    QList<TextMark> all;
    for (const Placed &placed : pieces) {
        for (TextMark mark : placed.piece->marks) {
            if (mark.column >= placed.end - placed.start)
                break;
            mark.column += placed.start;
            all.append(mark);
        }
    }
    return all;
}

void TextSegment::draw(QPainter &painter, const QPointF &offset,
                       const QList<QTextLayout::FormatRange> &selections, const QRectF &clip,
                       const TextMarks &marks, const TextMarks::Colors &plainMark,
                       const TextMarks::Colors &selectedMark) const
{
    for (const Placed &placed : pieces) {
        const QTextLayout &layout = placed.piece->layout;
        const QPointF at(offset.x(), offset.y() + placed.top);
        // The row after a piece's own is the next piece's to draw.
        const QRectF rows(clip.left(), at.y(), clip.width(), heightOfRows(layout, placed.rowCount));
        if (rows.top() >= clip.bottom())
            break;
        if (!rows.intersects(clip))
            continue;
        const QRectF shown = rows.intersected(clip);
        QList<QTextLayout::FormatRange> selected;
        for (QTextLayout::FormatRange range : selections) {
            range.start -= placed.start;
            if (range.start < 0) {
                range.length += range.start;
                range.start = 0;
            }
            if (range.length > 0)
                selected.append(range);
        }
        painter.save();
        painter.setClipRect(shown, Qt::IntersectClip);
        layout.draw(&painter, at, selected, shown);
        marks.draw(painter, layout, placed.piece->marks, at, shown, selected, plainMark,
                   selectedMark);
        painter.restore();
    }
}

void TextSegment::drawCursor(QPainter &painter, const QPointF &offset, int column) const
{
    const Placed &placed = placedAt(column);
    placed.piece->layout.drawCursor(&painter, QPointF(offset.x(), offset.y() + placed.top),
                                    column - placed.start, 1);
}

TextLayoutCache::TextLayoutCache(const TextBuffer &buffer)
    : m_buffer(buffer)
    , m_preeditPosition(buffer, TextPosition::Gravity::after)
    , m_measure(std::make_unique<SingleRowMeasure>())
{
    m_buffer.addObserver(this);
}

TextLayoutCache::~TextLayoutCache()
{
    m_buffer.removeObserver(this);
}

void TextLayoutCache::setFont(const QFont &font)
{
    m_font = font;
    m_marks.setFont(font);
    m_measure->setFont(font);
    forgetAll();
}

void TextLayoutCache::setWidth(qreal width)
{
    if (width == m_width)
        return;
    m_width = width;
    forgetAll();
}

void TextLayoutCache::setPreedit(qint64 position, const QString &text,
                                 const QList<QTextLayout::FormatRange> &formats)
{
    if (!m_preedit.isEmpty())
        forgetLine(m_buffer.lineAt(m_preeditPosition));
    m_preeditPosition = position;
    m_preedit = text;
    m_preeditFormats = formats;
    if (!m_preedit.isEmpty())
        forgetLine(m_buffer.lineAt(m_preeditPosition));
}

void TextLayoutCache::movePreedit(qint64 position)
{
    if (m_preedit.isEmpty() || m_preeditPosition == position)
        return;
    forgetLine(m_buffer.lineAt(m_preeditPosition));
    m_preeditPosition = position;
    forgetLine(m_buffer.lineAt(m_preeditPosition));
}

// The lines from the change's first to its last as they were are laid out again when asked for;
// every line after them is the same line, moved. Where the change is inside one line, the
// segments of the line before it stay as they are, and those from it on are kept stale, for the
// pieces of their layouts the change left alone.
void TextLayoutCache::textChanged(const TextBuffer::Change &change)
{
    const qint64 lastTouched = change.line + change.removedLineFeeds;
    const qint64 lineShift = change.insertedLineFeeds - change.removedLineFeeds;
    const qint64 unitShift = change.inserted - change.removed;
    m_measured = {};
    const auto touched = m_lines.constFind(change.line);
    const bool insideLine =
        lineShift == 0 && change.removedLineFeeds == 0 && touched != m_lines.cend();
    const qint64 column = insideLine ? change.position - touched->start : 0;
    QHash<Key, Kept> segments;
    segments.reserve(m_segments.size());
    qint64 units = 0;
    for (auto it = m_segments.cbegin(); it != m_segments.cend(); ++it) {
        const qint64 line = it.key().first;
        Kept kept = it.value();
        if (line > lastTouched) {
            kept.segment->position += unitShift;
            segments.insert({line + lineShift, it.key().second}, kept);
        } else if (line < change.line) {
            segments.insert(it.key(), kept);
        } else if (insideLine) {
            // Where a segment ends depends on no unit from its nominal end on. The units of a
            // stale one after the change have moved by what it added or took.
            if (qint64(it.key().second + 1) * segmentLength >= column) {
                kept.shift = kept.stale ? kept.shift + unitShift : unitShift;
                kept.stale = true;
            }
            segments.insert(it.key(), kept);
        } else {
            continue;
        }
        units += kept.segment->length;
    }
    m_segments = std::move(segments);
    m_unitsKept = units;
    QHash<qint64, Line> lines;
    lines.reserve(m_lines.size());
    for (auto it = m_lines.cbegin(); it != m_lines.cend(); ++it) {
        if (it.key() < change.line)
            lines.insert(it.key(), it.value());
        else if (it.key() > lastTouched)
            lines.insert(it.key() + lineShift, {it->start + unitShift, it->length});
    }
    m_lines = std::move(lines);
}

void TextLayoutCache::forgetLine(qint64 line)
{
    m_measured = {};
    for (auto it = m_segments.begin(); it != m_segments.end();) {
        if (it.key().first == line) {
            m_unitsKept -= it->segment->length;
            it = m_segments.erase(it);
        } else {
            ++it;
        }
    }
}

int TextLayoutCache::keptRowCount(qint64 line) const
{
    // Counted on the line as it was laid out, which may no longer be the text's.
    const auto kept = m_lines.constFind(line);
    if (kept == m_lines.cend() || kept->length > segmentLength)
        return -1;
    const auto found = m_segments.constFind(Key(line, 0));
    return found == m_segments.cend() || found->stale ? -1 : found->segment->rowCount();
}

int TextLayoutCache::rowCountOfShortLine(qint64 line) const
{
    return lineOf(line).length > segmentLength ? -1 : segment(line, 0)->rowCount();
}

bool TextLayoutCache::isLaidOut(qint64 line, int index) const
{
    const auto found = m_segments.constFind(Key(line, index));
    return found != m_segments.cend() && !found->stale;
}

void TextLayoutCache::forgetAll()
{
    m_measured = {};
    m_segments.clear();
    m_lines.clear();
    m_unitsKept = 0;
}

// The one used longest ago gives way, stale or not, until the layout to come fits.
void TextLayoutCache::makeRoom(qint64 units) const
{
    while (!m_segments.isEmpty() &&
           (m_segments.size() >= keptSegments || m_unitsKept + units > keptUnits)) {
        const auto oldest =
            std::min_element(m_segments.begin(), m_segments.end(),
                             [](const Kept &a, const Kept &b) { return a.lastUse < b.lastUse; });
        m_unitsKept -= oldest->segment->length;
        m_segments.erase(oldest);
    }
}

void TextLayoutCache::keep(const Key &key, const Kept &kept) const
{
    makeRoom(kept.segment->length);
    m_segments.insert(key, kept);
    m_unitsKept += kept.segment->length;
}

TextLayoutCache::Line TextLayoutCache::lineOf(qint64 line) const
{
    const auto found = m_lines.constFind(line);
    if (found != m_lines.cend())
        return *found;
    // The lines of the layouts kept are kept too; any other may go.
    if (m_lines.size() >= 2 * keptSegments) {
        for (auto it = m_lines.begin(); it != m_lines.end();) {
            if (!m_segments.contains(Key(it.key(), 0)))
                it = m_lines.erase(it);
            else
                ++it;
        }
    }
    return *m_lines.insert(line, {m_buffer.lineStart(line), m_buffer.lineLength(line)});
}

int TextLayoutCache::segmentCount(qint64 line) const
{
    const qint64 length = lineOf(line).length;
    return int(std::max<qint64>(1, (length + segmentLength - 1) / segmentLength));
}

// Where segment `index` of the line starts, in units from the start of the line. It depends only
// on the text near the nominal start, so a segment far into a long line is found without looking
// at those before it. Of the places it could start at, it takes the one the units after it pick,
// not the one nearest to the nominal start: an edit before it moves it with the text instead of
// to another place, so that the segment keeps its rows.
qint64 TextLayoutCache::segmentBoundary(qint64 line, qint64 lineLength, int index) const
{
    const qint64 nominal = qint64(index) * segmentLength;
    if (index <= 0)
        return 0;
    if (nominal >= lineLength)
        return lineLength;
    const qint64 from = nominal - whiteSpaceReach;
    const QString near =
        m_buffer.text(lineOf(line).start + from,
                      std::min<qint64>(whiteSpaceReach + 1 + anchorLength, lineLength - from));
    // Never inside a character: a segment's layout would show the halves of a pair, or a letter
    // (a space too) and its combining mark, as characters of their own, and the caret would stop
    // between them.
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, near);
    const auto isCharacterStart = [&characters](qsizetype i) {
        characters.setPosition(i);
        return characters.isAtBoundary();
    };
    const auto pick = [&near](qsizetype i) {
        quint32 value = 0;
        for (qsizetype at = i; at < std::min<qsizetype>(near.size(), i + anchorLength); ++at)
            value = value * 31 + near.at(at).unicode();
        return value;
    };
    // After white space where there is some; the last of equal picks, as in a run of one letter.
    std::vector<std::pair<quint32, qsizetype>> places;
    for (qsizetype i = 1; i <= whiteSpaceReach; ++i) {
        if (near.at(i - 1).isSpace())
            places.emplace_back(pick(i), i);
    }
    std::sort(places.begin(), places.end(), std::greater<>());
    for (const auto &[value, i] : places) {
        if (isCharacterStart(i))
            return from + i;
    }
    qsizetype best = whiteSpaceReach;
    quint32 bestPick = pick(best);
    for (qsizetype i = whiteSpaceReach - 1; i > 0; --i) {
        const quint32 value = pick(i);
        if (value > bestPick) {
            best = i;
            bestPick = value;
        }
    }
    if (isCharacterStart(best))
        return from + best;
    const qsizetype previous = characters.toPreviousBoundary();
    return previous > 0 ? from + previous : from + best;
}

int TextLayoutCache::segmentAt(qint64 line, qint64 column) const
{
    const qint64 length = lineOf(line).length;
    const int count = segmentCount(line);
    int index = int(std::min<qint64>(column / segmentLength, count - 1));
    if (index + 1 < count && column >= segmentBoundary(line, length, index + 1))
        ++index;
    else if (column < segmentBoundary(line, length, index))
        --index;
    return index;
}

std::shared_ptr<const TextSegment> TextLayoutCache::segment(qint64 line, int index) const
{
    const Key key(line, index);
    std::shared_ptr<const TextSegment> before;
    qint64 shift = 0;
    const auto found = m_segments.find(key);
    if (found != m_segments.end()) {
        found->lastUse = ++m_uses;
        if (!found->stale)
            return found->segment;
        before = found->segment;
        shift = found->shift;
        m_unitsKept -= before->length;
        m_segments.erase(found);
    }
    std::shared_ptr<TextSegment> laidOut = layOut(line, index, before.get(), shift);
    keep(key, {laidOut, ++m_uses, false, 0});
    return laidOut;
}

// Lays out the segment from the pieces of the layout it had before an edit whose text the edit
// left as it was, in the same place or moved by shift, what the edits since added or took, and
// from new ones.
std::shared_ptr<TextSegment> TextLayoutCache::layOut(qint64 line, int index,
                                                     const TextSegment *before, qint64 shift) const
{
    ++m_segmentsLaidOut;
    auto segment = std::make_shared<TextSegment>();
    const qint64 lineLength = lineOf(line).length;
    const qint64 lineStart = lineOf(line).start;
    segment->start = segmentBoundary(line, lineLength, index);
    const qint64 end =
        index + 1 < segmentCount(line) ? segmentBoundary(line, lineLength, index + 1) : lineLength;
    segment->position = lineStart + segment->start;
    segment->length = int(end - segment->start);
    const QString text = m_buffer.text(segment->position, segment->length);
    segment->rightToLeft = text.isRightToLeft();
    // Where a segment has no white space most rows break anywhere, and asking for word boundaries
    // first makes each row look for one through the rest of the segment: such a segment breaks
    // anywhere but at the opportunities it has. A unit shown as a mark is no white space, and
    // neither is a no-break space.
    bool hasWhiteSpace = false;
    for (qsizetype i = 0; i < text.size() && !hasWhiteSpace; ++i) {
        const QChar unit = text.at(i);
        hasWhiteSpace = unit.isSpace() && unit != QChar(TextMarks::placeholder) &&
                        !TextMarks::isMarked(text, i);
    }
    const QTextOption::WrapMode wrap =
        hasWhiteSpace ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::WrapAnywhere;
    const qint64 preeditColumn = m_preeditPosition - segment->position;
    if (!m_preedit.isEmpty() && preeditColumn >= 0 && preeditColumn <= segment->length) {
        // The text being composed moves the units after it in the layout: one piece holds all.
        auto piece = std::make_shared<TextPiece>();
        piece->text = text;
        piece->laidOut = text.size();
        piece->last = true;
        piece->wrap = wrap;
        piece->rightToLeft = segment->rightToLeft;
        layOutPieceText(*piece, int(preeditColumn));
        segment->pieces.push_back({piece, 0, segment->length, 0, piece->layout.lineCount(), 0});
        segment->heightChanged = true;
        return segment;
    }
    const auto pieceBefore = [before](int start) -> const TextSegment::Placed * {
        if (!before)
            return nullptr;
        const auto found = std::lower_bound(
            before->pieces.cbegin(), before->pieces.cend(), start,
            [](const TextSegment::Placed &placed, int start) { return placed.start < start; });
        return found != before->pieces.cend() && found->start == start ? &*found : nullptr;
    };
    int start = 0;
    int row = 0;
    qreal top = 0;
    do {
        const int gridLine = (start / pieceLength + 1) * pieceLength;
        TextSegment::Placed placed;
        const qint64 moved = std::clamp<qint64>(start - shift, -1, INT_MAX);
        for (const TextSegment::Placed *old : {pieceBefore(start), pieceBefore(int(moved))}) {
            if (!old)
                continue;
            const std::optional<ShownRows> shown =
                shownRows(*old->piece, text, start, gridLine, wrap, segment->rightToLeft);
            if (!shown)
                continue;
            placed = {old->piece, start, start + shown->end, row, shown->count, top};
            placed.kept = old->firstRow == row && old->top == top && old->rowCount == shown->count;
            break;
        }
        if (!placed.piece) {
            const auto piece = layOutPiece(text, start, gridLine, wrap, segment->rightToLeft);
            const std::optional<ShownRows> shown =
                shownRows(*piece, text, start, gridLine, wrap, segment->rightToLeft);
            placed = {piece, start, start + shown->end, row, shown->count, top};
        }
        start = placed.end;
        row += placed.rowCount;
        top += heightOfRows(placed.piece->layout, placed.rowCount);
        segment->pieces.push_back(placed);
    } while (start < segment->length);
    segment->heightChanged = !before || before->height() != segment->height();
    return segment;
}

// A piece from start of the segment's text: its rows to its grid line and one row more, or those
// it holds where it ends before.
std::shared_ptr<const TextPiece> TextLayoutCache::layOutPiece(const QString &text, int start,
                                                              int gridLine,
                                                              QTextOption::WrapMode wrap,
                                                              bool rightToLeft) const
{
    auto piece = std::make_shared<TextPiece>();
    piece->wrap = wrap;
    piece->rightToLeft = rightToLeft;
    piece->gridDistance = gridLine - start;
    qsizetype end = std::min<qsizetype>(text.size(), gridLine + pieceReach);
    // A pair of surrogates stays whole, or its half would be shown as a mark.
    if (end < text.size() && text.at(end).isLowSurrogate() && text.at(end - 1).isHighSurrogate())
        ++end;
    end = start + piecedMarks(QStringView(text).sliced(start, end - start));
    piece->last = end == text.size();
    piece->text = text.sliced(start, end - start);
    piece->laidOut = piece->text.size();
    layOutPieceText(*piece, -1);
    if (piece->last || shownRows(*piece, text, start, gridLine, wrap, rightToLeft))
        return piece;
    const int rows = piece->layout.lineCount();
    if (rows > 1) {
        // No row starts at the grid line before the text ends: all rows but the one it cuts.
        piece->fixedRows = rows - 1;
        return piece;
    }
    // One row holds all of it, as in a long run of units without width or of combining marks:
    // the row ends there, between two characters where there is a boundary between them.
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, piece->text);
    characters.setPosition(piece->text.size());
    const qsizetype boundary = characters.toPreviousBoundary();
    if (boundary > 0) {
        piece->laidOut = boundary;
        layOutPieceText(*piece, -1);
    }
    piece->fixedRows = piece->layout.lineCount();
    return piece;
}

// Lays out the units of the piece's text it lays out at the width, with the text being composed
// at preeditColumn unless
// that is -1.
void TextLayoutCache::layOutPieceText(TextPiece &piece, int preeditColumn) const
{
    QString text = piece.text.first(piece.laidOut);
    QList<QTextLayout::FormatRange> formats;
    piece.marks = m_marks.show(text, formats);

    QTextLayout &layout = piece.layout;
    layout.clearLayout();
    layout.setText(text);
    layout.setFont(m_font);
    layout.setCacheEnabled(true);
    QTextOption option;
    option.setWrapMode(piece.wrap);
    // A piece starts inside the paragraph of its segment, which reads as its first letter does.
    option.setTextDirection(piece.rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
    layout.setTextOption(option);
    QString shown = text;
    if (preeditColumn >= 0) {
        shown.insert(preeditColumn, m_preedit);
        for (QTextLayout::FormatRange &range : formats) {
            if (range.start >= preeditColumn)
                range.start += int(m_preedit.size());
        }
        for (TextMark &mark : piece.marks) {
            if (mark.column >= preeditColumn)
                mark.column += int(m_preedit.size());
        }
        for (QTextLayout::FormatRange range : m_preeditFormats) {
            range.start += preeditColumn;
            formats.append(range);
        }
        layout.setPreeditArea(preeditColumn, m_preedit);
    }
    layout.setFormats(formats);

    const qreal lineWidth = std::max<qreal>(m_width, 1);
    qreal y = 0;
    const std::vector<bool> opportunities =
        piece.wrap == QTextOption::WrapAnywhere ? breakOpportunities(shown) : std::vector<bool>();
    layout.beginLayout();
    for (QTextLine row = layout.createLine(); row.isValid(); row = layout.createLine()) {
        row.setLineWidth(lineWidth);
        if (!opportunities.empty())
            endAtBreakOpportunity(layout, row, opportunities, lineWidth);
        row.setPosition(QPointF(0, y));
        y += row.height();
    }
    layout.endLayout();
    m_rowsLaidOut += layout.lineCount();
}

TextRow TextLayoutCache::rowOf(qint64 position) const
{
    TextRow row;
    row.line = m_buffer.lineAt(position);
    const qint64 column = position - lineOf(row.line).start;
    row.segment = segmentAt(row.line, column);
    const auto laidOut = segment(row.line, row.segment);
    const TextSegmentRow shown = laidOut->rowShowing(int(column - laidOut->start));
    row.row = shown.isValid() ? shown.index() : laidOut->rowCount() - 1;
    return row;
}

const TextSegment *TextLayoutCache::keptSegment(qint64 line, int index) const
{
    const auto found = m_segments.constFind(Key(line, index));
    return found == m_segments.cend() || found->stale ? nullptr : found->segment.get();
}

// The height of the only row of a line of one segment, or none where it takes a layout to know.
std::optional<qreal> TextLayoutCache::singleRowHeight(qint64 line, int index) const
{
    if (index != 0)
        return std::nullopt;
    if (m_measured.line == line)
        return m_measured.height;
    const Line shown = lineOf(line);
    std::optional<qreal> height;
    // No character is narrower than a pixel: a longer line is not even read.
    const bool mayFit = qreal(shown.length) <= m_width;
    const bool composing = !m_preedit.isEmpty() && m_buffer.lineAt(m_preeditPosition) == line;
    if (mayFit && !composing)
        height = m_measure->heightOf(m_buffer.text(shown.start, shown.length),
                                     std::max<qreal>(m_width, 1));
    m_measured = {line, height};
    return height;
}

int TextLayoutCache::rowCount(qint64 line, int index) const
{
    if (const TextSegment *kept = keptSegment(line, index))
        return kept->rowCount();
    if (singleRowHeight(line, index))
        return 1;
    return segment(line, index)->rowCount();
}

qreal TextLayoutCache::rowHeight(const TextRow &row) const
{
    if (const TextSegment *kept = keptSegment(row.line, row.segment))
        return kept->rowAt(row.row).height();
    if (const std::optional<qreal> height = singleRowHeight(row.line, row.segment))
        return *height;
    return segment(row.line, row.segment)->rowAt(row.row).height();
}

bool TextLayoutCache::nextRow(TextRow &row) const
{
    if (row.row + 1 < rowCount(row.line, row.segment)) {
        ++row.row;
        return true;
    }
    if (row.segment + 1 < segmentCount(row.line)) {
        row = {row.line, row.segment + 1, 0};
        return true;
    }
    if (row.line + 1 < m_buffer.lineCount()) {
        row = {row.line + 1, 0, 0};
        return true;
    }
    return false;
}

bool TextLayoutCache::previousRow(TextRow &row) const
{
    if (row.row > 0) {
        --row.row;
        return true;
    }
    TextRow previous = row;
    if (row.segment > 0) {
        --previous.segment;
    } else if (row.line > 0) {
        --previous.line;
        previous.segment = segmentCount(previous.line) - 1;
    } else {
        return false;
    }
    previous.row = rowCount(previous.line, previous.segment) - 1;
    row = previous;
    return true;
}

TextRow TextLayoutCache::lastRow() const
{
    TextRow row;
    row.line = m_buffer.lineCount() - 1;
    row.segment = segmentCount(row.line) - 1;
    row.row = rowCount(row.line, row.segment) - 1;
    return row;
}
