#include "TextNavigator.h"

#include "TextViewport.h"

// The platform editor, whose moves the navigator keeps wherever a comment names it, is Qt 6.4's
// QPlainTextEdit, that is QWidgetTextControl and QTextCursor.

TextNavigator::TextNavigator(const TextBuffer &buffer, const TextLayoutCache &layouts,
                             const TextBoundaries &boundaries, const TextViewport &viewport,
                             qint64 wordReach)
    : m_buffer(buffer)
    , m_layouts(layouts)
    , m_boundaries(boundaries)
    , m_viewport(viewport)
    , m_wordReach(wordReach)
{}

// As in the platform editor, the direction is the line's first letter's, not the one of the runs
// it shows.
TextNavigator::Move TextNavigator::inReadingOrder(qint64 at, Move move) const
{
    const TextRow row = m_layouts.rowOf(at);
    if (!m_layouts.segment(row.line, row.segment)->rightToLeft)
        return move;
    switch (move) {
    case Move::nextCharacter:
        return Move::previousCharacter;
    case Move::previousCharacter:
        return Move::nextCharacter;
    case Move::nextWord:
        return Move::previousWord;
    case Move::previousWord:
        return Move::nextWord;
    default:
        return move;
    }
}

bool TextNavigator::hasRowBeyond(qint64 position, bool down) const
{
    TextRow row = m_layouts.rowOf(position);
    return down ? m_layouts.nextRow(row) : m_layouts.previousRow(row);
}

qint64 TextNavigator::moved(qint64 from, Move move, std::optional<qreal> x) const
{
    const qint64 length = m_buffer.length();
    const TextRow row = m_layouts.rowOf(from);
    const auto segment = m_layouts.segment(row.line, row.segment);
    const int column = int(from - segment->position);
    // Only a line's last segment holds the position at its end: the caret is then before the
    // line break, and a step forward goes over it.
    const bool segmentStart = column == 0;
    const bool segmentEnd = column == segment->length;
    switch (move) {
    case Move::nextCharacter:
        if (segmentEnd)
            return std::min(length, from + 1);
        return segment->position + segment->nextCursorPosition(column);
    case Move::previousCharacter: {
        if (segmentStart && row.segment == 0)
            return std::max<qint64>(0, from - 1);
        // From the start of a segment the step is one of the end of the segment before it.
        const auto stepped = segmentStart ? m_layouts.segment(row.line, row.segment - 1) : segment;
        const int steppedFrom = segmentStart ? stepped->length : column;
        return stepped->position + stepped->previousCursorPosition(steppedFrom);
    }
    // Words are the text's, whatever segments of the layout they span.
    case Move::nextWord:
        return m_boundaries.nextWordStart(from, m_wordReach);
    case Move::previousWord:
        return m_boundaries.previousWordStart(from, m_wordReach);
    case Move::nextRow:
        return rowsMoved(from, 1, x.value_or(xOf(from)));
    case Move::previousRow:
        return rowsMoved(from, -1, x.value_or(xOf(from)));
    case Move::startOfRow:
        return segment->position + segment->rowAt(row.row).textStart();
    case Move::endOfRow: {
        const TextSegmentRow shown = segment->rowAt(row.row);
        qint64 end = shown.textStart() + shown.textLength();
        // A wrapped row ends before the white space it was broken at, so that the caret stays on
        // the row instead of going to the start of the next one.
        const bool lastOfLine = row.row == segment->rowCount() - 1 &&
                                row.segment == m_layouts.segmentCount(row.line) - 1;
        if (!lastOfLine && end > shown.textStart() &&
            QChar::isSpace(segment->unitShownAt(int(end - 1)).unicode()))
            --end;
        return segment->position + end;
    }
    case Move::startOfText:
        return 0;
    case Move::endOfText:
        return length;
    }
    return from;
}

qint64 TextNavigator::rowsMoved(qint64 from, int rows, qreal x) const
{
    TextRow row = m_layouts.rowOf(from);
    for (; rows > 0 && m_layouts.nextRow(row); --rows) {
    }
    for (; rows < 0 && m_layouts.previousRow(row); ++rows) {
    }
    if (rows > 0)
        return m_buffer.length();
    if (rows < 0)
        return 0;
    return positionOnRow(row, x);
}

qint64 TextNavigator::positionOnRow(const TextRow &row, qreal x) const
{
    const auto segment = m_layouts.segment(row.line, row.segment);
    const TextSegmentRow shown = segment->rowAt(row.row);
    qint64 column = shown.xToCursor(x);
    // The end of a wrapped row is the start of the next: stay before its last character.
    const bool lastRow = row.row == segment->rowCount() - 1;
    if (!lastRow && column >= shown.textStart() + shown.textLength())
        column = shown.textStart() + shown.textLength() - 1;
    return segment->position + column;
}

qreal TextNavigator::xOf(qint64 position) const
{
    const TextRow row = m_layouts.rowOf(position);
    const auto segment = m_layouts.segment(row.line, row.segment);
    return segment->rowAt(row.row).cursorToX(int(position - segment->position));
}

// As the platform editor turns a page: the caret keeps its height in the view from one press to
// the next, at the column it keeps through vertical moves.
qint64 TextNavigator::pageMoved(bool down, bool turned, qreal caretHeight, qreal x) const
{
    const TextRow caret = turned ? m_viewport.rowAtHeight(caretHeight)
                          : down ? m_layouts.lastRow()
                                 : TextRow();
    return positionOnRow(caret, x);
}
