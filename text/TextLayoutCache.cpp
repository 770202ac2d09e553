#include "TextLayoutCache.h"

#include "SingleRowMeasure.h"
#include "TextBuffer.h"

#include <QTextBoundaryFinder>
#include <QTextOption>

#include <algorithm>
#include <vector>

namespace {

// How far before its nominal end a segment looks for white space to end after: real text has
// some in far less.
constexpr int whiteSpaceReach = 1024;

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
// every line after them is the same line, moved.
void TextLayoutCache::textChanged(const TextBuffer::Change &change)
{
    const qint64 lastTouched = change.line + change.removedLineFeeds;
    const qint64 lineShift = change.insertedLineFeeds - change.removedLineFeeds;
    const qint64 unitShift = change.inserted - change.removed;
    m_measured = {};
    QHash<QPair<qint64, int>, Kept> segments;
    segments.reserve(m_segments.size());
    for (auto it = m_segments.cbegin(); it != m_segments.cend(); ++it) {
        const qint64 line = it.key().first;
        if (line < change.line) {
            segments.insert(it.key(), it.value());
        } else if (line > lastTouched) {
            it->segment->position += unitShift;
            segments.insert({line + lineShift, it.key().second}, it.value());
        }
    }
    m_segments = std::move(segments);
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
        if (it.key().first == line)
            it = m_segments.erase(it);
        else
            ++it;
    }
}

int TextLayoutCache::keptRowCount(qint64 line) const
{
    // Counted on the line as it was laid out, which may no longer be the text's.
    const auto kept = m_lines.constFind(line);
    if (kept == m_lines.cend() || kept->length > segmentLength)
        return -1;
    const auto found = m_segments.constFind(QPair<qint64, int>(line, 0));
    return found == m_segments.cend() ? -1 : found->segment->rowCount();
}

int TextLayoutCache::rowCountOfShortLine(qint64 line) const
{
    return lineOf(line).length > segmentLength ? -1 : segment(line, 0)->rowCount();
}

bool TextLayoutCache::isLaidOut(qint64 line, int index) const
{
    return m_segments.contains(QPair<qint64, int>(line, index));
}

void TextLayoutCache::forgetAll()
{
    m_measured = {};
    m_segments.clear();
    m_lines.clear();
}

TextLayoutCache::Line TextLayoutCache::lineOf(qint64 line) const
{
    const auto found = m_lines.constFind(line);
    if (found != m_lines.cend())
        return *found;
    // The lines of the layouts kept are kept too; any other may go.
    if (m_lines.size() >= 2 * keptSegments) {
        for (auto it = m_lines.begin(); it != m_lines.end();) {
            if (!m_segments.contains(QPair<qint64, int>(it.key(), 0)))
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
// at those before it.
qint64 TextLayoutCache::segmentBoundary(qint64 line, qint64 lineLength, int index) const
{
    const qint64 nominal = qint64(index) * segmentLength;
    if (index <= 0)
        return 0;
    if (nominal >= lineLength)
        return lineLength;
    const qint64 from = nominal - whiteSpaceReach;
    const QString near = m_buffer.text(lineOf(line).start + from, whiteSpaceReach + 1);
    // Never inside a character: a segment's layout would show the halves of a pair, or a letter
    // (a space too) and its combining mark, as characters of their own, and the caret would stop
    // between them.
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, near);
    const auto isCharacterStart = [&characters](qsizetype i) {
        characters.setPosition(i);
        return characters.isAtBoundary();
    };
    for (qsizetype i = whiteSpaceReach; i > 0; --i) {
        if (near.at(i - 1).isSpace() && isCharacterStart(i))
            return from + i;
    }
    if (isCharacterStart(whiteSpaceReach))
        return nominal;
    const qsizetype previous = characters.toPreviousBoundary();
    return previous > 0 ? from + previous : nominal;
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
    const QPair<qint64, int> key(line, index);
    const auto found = m_segments.find(key);
    if (found != m_segments.end()) {
        found->lastUse = ++m_uses;
        return found->segment;
    }
    if (m_segments.size() >= keptSegments) {
        const auto oldest =
            std::min_element(m_segments.begin(), m_segments.end(),
                             [](const Kept &a, const Kept &b) { return a.lastUse < b.lastUse; });
        m_segments.erase(oldest);
    }
    std::shared_ptr<TextSegment> laidOut = layOut(line, index);
    m_segments.insert(key, {laidOut, ++m_uses});
    return laidOut;
}

std::shared_ptr<TextSegment> TextLayoutCache::layOut(qint64 line, int index) const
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
    QString text = m_buffer.text(segment->position, segment->length);
    QList<QTextLayout::FormatRange> formats;
    segment->marks = m_marks.show(text, formats);

    QTextLayout &layout = segment->layout;
    layout.setText(text);
    layout.setFont(m_font);
    layout.setCacheEnabled(true);
    QTextOption option;
    // Where a segment has no white space most rows break anywhere, and asking for word boundaries
    // first makes each row look for one through the rest of the segment: such a segment breaks
    // anywhere but at the opportunities it has. A mark's placeholder is no white space.
    const bool hasWhiteSpace = std::any_of(text.cbegin(), text.cend(), [](QChar unit) {
        return unit.isSpace() && unit != QChar(TextMarks::placeholder);
    });
    option.setWrapMode(hasWhiteSpace ? QTextOption::WrapAtWordBoundaryOrAnywhere
                                     : QTextOption::WrapAnywhere);
    layout.setTextOption(option);
    QString shown = text;
    const qint64 preeditColumn = m_preeditPosition - segment->position;
    if (!m_preedit.isEmpty() && preeditColumn >= 0 && preeditColumn <= segment->length) {
        shown.insert(preeditColumn, m_preedit);
        for (QTextLayout::FormatRange &range : formats) {
            if (range.start >= preeditColumn)
                range.start += int(m_preedit.size());
        }
        for (TextMark &mark : segment->marks) {
            if (mark.column >= preeditColumn)
                mark.column += int(m_preedit.size());
        }
        for (QTextLayout::FormatRange range : m_preeditFormats) {
            range.start += int(preeditColumn);
            formats.append(range);
        }
        layout.setPreeditArea(int(preeditColumn), m_preedit);
    }
    layout.setFormats(formats);

    const qreal lineWidth = std::max<qreal>(m_width, 1);
    qreal y = 0;
    const std::vector<bool> opportunities =
        hasWhiteSpace ? std::vector<bool>() : breakOpportunities(shown);
    layout.beginLayout();
    for (QTextLine row = layout.createLine(); row.isValid(); row = layout.createLine()) {
        row.setLineWidth(lineWidth);
        if (!opportunities.empty())
            endAtBreakOpportunity(layout, row, opportunities, lineWidth);
        row.setPosition(QPointF(0, y));
        y += row.height();
    }
    layout.endLayout();
    return segment;
}

TextRow TextLayoutCache::rowOf(qint64 position) const
{
    TextRow row;
    row.line = m_buffer.lineAt(position);
    const qint64 column = position - lineOf(row.line).start;
    row.segment = segmentAt(row.line, column);
    const auto laidOut = segment(row.line, row.segment);
    const QTextLine shown = laidOut->layout.lineForTextPosition(int(column - laidOut->start));
    row.row = shown.isValid() ? shown.lineNumber() : laidOut->rowCount() - 1;
    return row;
}

const TextSegment *TextLayoutCache::keptSegment(qint64 line, int index) const
{
    const auto found = m_segments.constFind(QPair<qint64, int>(line, index));
    return found == m_segments.cend() ? nullptr : found->segment.get();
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
        return kept->layout.lineAt(row.row).height();
    if (const std::optional<qreal> height = singleRowHeight(row.line, row.segment))
        return *height;
    return segment(row.line, row.segment)->layout.lineAt(row.row).height();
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
