#include "TextBoundaries.h"

#include "TextBuffer.h"

#include <algorithm>

TextBoundaries::TextBoundaries(const TextBuffer &buffer)
    : m_buffer(buffer)
{}

TextBoundaries::Stretch TextBoundaries::stretchAround(qint64 position) const
{
    const qint64 line = m_buffer.lineAt(position);
    const qint64 lineStart = m_buffer.lineStart(line);
    const qint64 lineEnd = lineStart + m_buffer.lineLength(line);
    qint64 from = std::max(lineStart, position - reach);
    qint64 to = std::min(lineEnd, position + reach);
    // A character outside the first plane stays whole at either edge.
    if (from > lineStart && QChar::isLowSurrogate(m_buffer.unitAt(from)))
        --from;
    if (to < lineEnd && QChar::isLowSurrogate(m_buffer.unitAt(to)))
        ++to;
    return {from, m_buffer.text(from, to - from)};
}

TextBoundaries::Range TextBoundaries::itemAt(qint64 position,
                                             QTextBoundaryFinder::BoundaryType type) const
{
    const Stretch stretch = stretchAround(position);
    const qsizetype column = position - stretch.start;
    QTextBoundaryFinder finder(type, stretch.text);
    finder.setPosition(column);
    const qsizetype start = finder.isAtBoundary() ? column : finder.toPreviousBoundary();
    finder.setPosition(column);
    const qsizetype end = finder.toNextBoundary();
    return {stretch.start + std::max<qsizetype>(start, 0),
            stretch.start + (end < 0 ? stretch.text.size() : end)};
}
