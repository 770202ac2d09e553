#include "TextRenderer.h"

#include "TextViewport.h"

#include <QPainter>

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
