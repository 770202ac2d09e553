#include "TextRenderer.h"

#include "TextViewport.h"

#include <QPainter>

#include <cmath>

TextRenderer::TextRenderer(const TextBuffer &buffer, const TextLayoutCache &layouts,
                           const TextViewport &viewport, qreal margin)
    : m_buffer(buffer)
    , m_layouts(layouts)
    , m_viewport(viewport)
    , m_margin(margin)
{}

void TextRenderer::paint(QPainter &painter, const QRectF &exposed, qreal height, const Look &look,
                         const Marking &marking)
{
    painter.setPen(look.text);
    const qreal bottom = std::min<qreal>(height, exposed.bottom() + 1);
    const qint64 lineCount = m_buffer.lineCount();

    TextRow row = m_viewport.top();
    qreal y = m_margin;
    while (y < bottom) {
        const auto segment = m_layouts.segment(row.line, row.segment);
        const QPointF offset(m_margin, y - segment->rowAt(row.row).y());
        const qint64 from = segment->position;
        const bool lastOfLine = row.segment == m_layouts.segmentCount(row.line) - 1;
        // The line break of a selected line shows as a selected space after the line.
        const qint64 to = from + segment->length + (lastOfLine && row.line + 1 < lineCount);
        QList<QTextLayout::FormatRange> selections;
        if (marking.selectionStart < to && marking.selectionEnd > from) {
            const qint64 start = std::max(marking.selectionStart, from);
            selections.append({int(start - from), int(std::min(marking.selectionEnd, to) - start),
                               look.selected});
        }
        painter.save();
        // Rows of the segment above the top one stay hidden, and so do glyphs beside the part to
        // repaint.
        const QRectF shown(exposed.left(), std::max(y, exposed.top()), exposed.width(),
                           bottom - std::max(y, exposed.top()));
        painter.setClipRect(shown);
        segment->draw(painter, offset, selections, shown, m_layouts.marks(), look.plainMark,
                      look.selectedMark);
        const qint64 column = marking.caret.value_or(-1) - from;
        const bool caretHere =
            marking.caret && column >= 0 &&
            (column < segment->length || (column == segment->length && lastOfLine));
        if (caretHere) {
            const int at = int(column) + marking.caretShift;
            segment->drawCursor(painter, offset, at);
            const TextSegmentRow shownRow = segment->rowShowing(at);
            if (shownRow.isValid())
                m_drawnCaret = QRectF(offset.x() + shownRow.cursorToX(at),
                                      offset.y() + shownRow.y(), 1, shownRow.height())
                                   .toAlignedRect();
        }
        const qint64 dropColumn = marking.dropPosition - from;
        if (marking.dropPosition >= 0 && dropColumn >= 0 && dropColumn <= segment->length)
            segment->drawCursor(painter, offset, int(dropColumn));
        painter.restore();
        y = offset.y() + segment->height();
        if (!lastOfLine)
            row = {row.line, row.segment + 1, 0};
        else if (row.line + 1 < lineCount)
            row = {row.line + 1, 0, 0};
        else
            break;
    }
}

// The caret's row is found by walking from the top row; a position further up than a screenful
// is off screen all the same, and walking on to it would lay out all of the text in between,
// which in a long line is most of it.
QRect TextRenderer::caretRect(qint64 position, int shift) const
{
    const TextRow caret = m_layouts.rowOf(position);
    const qreal height = shownHeight();
    qreal y = m_margin;
    TextRow row = m_viewport.top();
    if (TextViewport::rowBefore(caret, m_viewport.top())) {
        while (row != caret && y > -height && m_layouts.previousRow(row))
            y -= m_viewport.rowHeight(row);
    } else {
        while (row != caret && y < height) {
            const qreal rowHeight = m_viewport.rowHeight(row);
            if (!m_layouts.nextRow(row))
                break;
            y += rowHeight;
        }
    }
    const auto segment = m_layouts.segment(caret.line, caret.segment);
    const TextSegmentRow shown = segment->rowAt(caret.row);
    const qreal x = shown.cursorToX(int(position - segment->position) + shift);
    return QRect(QPoint(int(m_margin + x), int(y)), QSize(1, int(std::ceil(shown.height()))));
}

qint64 TextRenderer::positionAt(const QPointF &point, QTextLine::CursorPosition mode) const
{
    TextRow row = m_viewport.top();
    qreal y = m_margin;
    if (point.y() < m_margin)
        return m_viewport.positionOf(m_viewport.top());
    for (;;) {
        const qreal height = m_viewport.rowHeight(row);
        if (point.y() < y + height)
            break;
        TextRow next = row;
        if (!m_layouts.nextRow(next))
            break;
        y += height;
        row = next;
    }
    const auto segment = m_layouts.segment(row.line, row.segment);
    // The row's own rule is the platform editor's (Qt 6.4's QPlainTextEdit, that is
    // QWidgetTextControl and QTextCursor): past the end of a wrapped row the caret stays before
    // its last character, and on the second half of that character it goes to the end.
    return segment->position + segment->rowAt(row.row).xToCursor(point.x() - m_margin, mode);
}

std::pair<qreal, qreal> TextRenderer::lineSpan(qint64 line) const
{
    TextRow row = m_viewport.top();
    if (line < row.line)
        return {0, 0};
    const qreal height = shownHeight();
    qreal y = m_margin;
    while (row.line < line && y < height) {
        const qreal rowHeight = m_viewport.rowHeight(row);
        if (!m_layouts.nextRow(row))
            return {0, 0};
        y += rowHeight;
    }
    qreal bottom = y;
    while (row.line == line && bottom < height) {
        bottom += m_viewport.rowHeight(row);
        if (!m_layouts.nextRow(row))
            break;
    }
    return {y, bottom};
}

qreal TextRenderer::shownHeight() const
{
    return m_viewport.height() + 2 * m_margin;
}
