#pragma once

#include "TextBuffer.h"
#include "TextLayoutCache.h"
#include "TextMarks.h"

#include <QColor>
#include <QRect>
#include <QTextCharFormat>

#include <optional>
#include <utility>

class QPainter;
class TextViewport;

// Draws the rows a view shows, from its top row down: their text, the selection over it, the
// units shown as marks, the caret and the caret of a drop. Only the rows in the part to repaint
// are drawn, and of them only what lies in that part, so that typing repaints one line and a
// blink the glyphs under the caret.
class TextRenderer {
public:
    // The colours of the text, of selected text and of marks plain and selected.
    struct Look {
        QColor text;
        QTextCharFormat selected;
        TextMarks::Colors plainMark;
        TextMarks::Colors selectedMark;
    };
    // What is drawn over the rows: the selection, the caret where it shows, shifted by so many
    // units into the text being composed, and the place where dragged text would drop.
    struct Marking {
        qint64 selectionStart = 0;
        qint64 selectionEnd = 0;
        std::optional<qint64> caret;
        int caretShift = 0;
        qint64 dropPosition = -1;
    };

    // The rows start `margin` pixels from the left and the top.
    TextRenderer(const TextBuffer &buffer, const TextLayoutCache &layouts,
                 const TextViewport &viewport, qreal margin);

    // Paints the rows that reach into exposed, down to height.
    void paint(QPainter &painter, const QRectF &exposed, qreal height, const Look &look,
               const Marking &marking);
    // Where the caret was drawn last, which its next blink repaints.
    const QRect &drawnCaret() const { return m_drawnCaret; }

    // Where the rows are drawn, in the coordinates of the view that shows them: the rectangle of
    // a caret at position, shifted by so many units into the text being composed,
    QRect caretRect(qint64 position, int shift) const;
    // the position under a point, between characters or on one,
    qint64 positionAt(const QPointF &point, QTextLine::CursorPosition mode) const;
    // and the heights from the top to the bottom of the rows of a line on screen, the same two
    // where none is.
    std::pair<qreal, qreal> lineSpan(qint64 line) const;

private:
    // The height of the view, margins included.
    qreal shownHeight() const;

    const TextBuffer &m_buffer;
    const TextLayoutCache &m_layouts;
    const TextViewport &m_viewport;
    const qreal m_margin;
    QRect m_drawnCaret;
};
