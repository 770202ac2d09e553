#pragma once

#include <QColor>
#include <QFont>
#include <QHash>
#include <QPixmap>
#include <QTextLayout>

class QPainter;

// A unit of a layout's text shown as a mark: where it is in the layout's text, and the unit of
// the text it stands for.
struct TextMark {
    int column = 0;
    char16_t unit = 0;
};

// The units that no font shows as what they are, or shows as the same empty box as any other:
// control characters but the tab, a CR inside a line, U+2028 and U+2029, non-characters,
// U+FFFC, lone surrogates and the bytes that were no text. Each is shown as a small rounded box
// drawn by the view, with its name, its code or x and the byte in hex, in a smaller size of the
// view's font, so what the user sees depends on no font having a glyph for it. In the layout the
// unit is replaced by one invisible unit widened to the box, so that positions, the caret, the
// selection and wrapping treat the mark as the one character it stands for.
class TextMarks {
public:
    // The unit that holds a mark's place in a layout: a no-break space, which the font shows as
    // its space, so that no fallback font is drawn from or makes the row higher, and beside
    // which a row breaks no more than beside a letter.
    static constexpr char16_t placeholder = QChar::Nbsp;

    struct Colors {
        QColor box;
        QColor label;

        bool operator==(const Colors &other) const
        {
            return box == other.box && label == other.label;
        }
    };

    void setFont(const QFont &font);
    const QFont &labelFont() const { return m_labelFont; }

    static QString labelOf(char16_t unit);
    // Whether the unit of text at i is shown as a mark.
    static bool isMarked(const QString &text, qsizetype i);

    // Replaces each unit of text that is shown as a mark by the placeholder, widened to the
    // mark by a format appended to formats, and tells where the marks are.
    QList<TextMark> show(QString &text, QList<QTextLayout::FormatRange> &formats) const;

    // Draws the marks over a layout drawn at offset, on its rows inside shown; a mark inside
    // one of selections is drawn in the selected colours.
    void draw(QPainter &painter, const QTextLayout &layout, const QList<TextMark> &marks,
              const QPointF &offset, const QRectF &shown,
              const QList<QTextLayout::FormatRange> &selections, const Colors &plain,
              const Colors &selected) const;

private:
    // A mark as drawn: for whom, in which colours, and the size of its place in a row in device
    // pixels, so that at any scale of the screen its box is drawn on whole ones.
    struct Look {
        char16_t unit = 0;
        Colors colors;
        QSize pixels;

        bool operator==(const Look &other) const
        {
            return unit == other.unit && colors == other.colors && pixels == other.pixels;
        }
        friend size_t qHash(const Look &look, size_t seed = 0)
        {
            return qHashMulti(seed, look.unit, look.colors.box.rgba(), look.colors.label.rgba(),
                              look.pixels.width(), look.pixels.height());
        }
    };

    qreal labelWidthOf(char16_t unit) const;
    // The width of the place of unit's mark in a row: its box and a gap either side.
    qreal widthOf(char16_t unit) const;
    const QPixmap &drawn(const Look &look) const;

    QFont m_labelFont;
    qreal m_placeholderAdvance = 0;
    mutable QHash<char16_t, qreal> m_labelWidths;
    mutable QHash<Look, QPixmap> m_drawn;
    mutable qreal m_drawnRatio = 1;
};
