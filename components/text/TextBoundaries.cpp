#include "TextBoundaries.h"

#include "TextBuffer.h"

#include <algorithm>

namespace {

// How far the rules of words and sentences look past an edge they find: an edge this far inside
// what was read is the edge the whole line has.
constexpr qint64 ruleContext = 64;
// The first stretch read beyond the position, longer than nearly every word, and how much
// longer each next one is.
constexpr qint64 firstStretch = 256;
constexpr qint64 stretchGrowth = 4;

} // namespace

TextBoundaries::TextBoundaries(const TextBuffer &buffer)
    : m_buffer(buffer)
{}

TextBoundaries::Line TextBoundaries::lineAround(qint64 position) const
{
    const qint64 line = m_buffer.lineAt(position);
    const qint64 start = m_buffer.lineStart(line);
    return {start, start + m_buffer.lineLength(line)};
}

TextBoundaries::Stretch TextBoundaries::stretch(const Line &line, qint64 from, qint64 to) const
{
    from = std::max(line.start, from);
    to = std::min(line.end, to);
    // A character outside the first plane stays whole at either edge.
    if (from > line.start && QChar::isLowSurrogate(m_buffer.unitAt(from)))
        --from;
    if (to < line.end && QChar::isLowSurrogate(m_buffer.unitAt(to)))
        ++to;
    return {from, to, m_buffer.text(from, to - from)};
}

qint64 TextBoundaries::edgeAfter(const Line &line, qint64 position,
                                 QTextBoundaryFinder::BoundaryType type, qint64 reach) const
{
    if (position >= line.end)
        return line.end;
    for (qint64 ahead = firstStretch;; ahead *= stretchGrowth) {
        const qint64 span = std::min(ahead, reach);
        const Stretch read = stretch(line, position - ruleContext, position + span);
        QTextBoundaryFinder finder(type, read.text);
        finder.setPosition(position - read.start);
        const qsizetype next = finder.toNextBoundary();
        const qint64 edge = next < 0 ? read.end : read.start + next;
        if (read.end == line.end || read.end - edge >= ruleContext || span == reach)
            return edge;
    }
}

qint64 TextBoundaries::edgeAtOrBefore(const Line &line, qint64 position,
                                      QTextBoundaryFinder::BoundaryType type, qint64 reach) const
{
    if (position <= line.start)
        return line.start;
    for (qint64 behind = firstStretch;; behind *= stretchGrowth) {
        const qint64 span = std::min(behind, reach);
        const Stretch read = stretch(line, position - span, position + ruleContext);
        QTextBoundaryFinder finder(type, read.text);
        finder.setPosition(position - read.start);
        const qsizetype at =
            finder.isAtBoundary() ? finder.position() : finder.toPreviousBoundary();
        const qint64 edge = read.start + std::max<qsizetype>(at, 0);
        if (read.start == line.start || edge - read.start >= ruleContext || span == reach)
            return edge;
    }
}

TextBoundaries::Range
TextBoundaries::itemAt(qint64 position, QTextBoundaryFinder::BoundaryType type, qint64 reach) const
{
    const Line line = lineAround(position);
    return {edgeAtOrBefore(line, position, type, reach), edgeAfter(line, position, type, reach)};
}

// White space that shows as such: a CR, U+2028 and U+2029 inside a line break nothing here and
// are shown as marks, so they are characters to stop at.
bool TextBoundaries::isBlank(qint64 position) const
{
    const QChar unit(m_buffer.unitAt(position));
    return unit.isSpace() && unit != u'\r' && unit != QChar::LineSeparator &&
           unit != QChar::ParagraphSeparator;
}

qint64 TextBoundaries::nextWordStart(qint64 position, qint64 reach) const
{
    const Line line = lineAround(position);
    if (position >= line.end)
        return std::min(m_buffer.length(), position + 1);
    const qint64 limit = std::min(line.end, position + reach);
    qint64 to = edgeAfter(line, position, QTextBoundaryFinder::Word, reach);
    while (to < limit && isBlank(to))
        to = edgeAfter(line, to, QTextBoundaryFinder::Word, limit - to);
    return to;
}

qint64 TextBoundaries::previousWordStart(qint64 position, qint64 reach) const
{
    const Line line = lineAround(position);
    if (position <= line.start)
        return std::max<qint64>(0, position - 1);
    const qint64 limit = std::max(line.start, position - reach);
    qint64 to = position;
    while (to > limit) {
        to = edgeAtOrBefore(line, to - 1, QTextBoundaryFinder::Word, to - 1 - limit);
        if (!isBlank(to))
            break;
    }
    return to;
}
