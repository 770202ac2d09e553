#pragma once

#include <QFont>
#include <QStringView>

#include <array>
#include <memory>
#include <optional>

// The height of a short line's only row, known from its characters measured one at a time instead
// of from a layout of the line: turning many pages needs the height of every row passed over, and
// laying out each of them costs far more than adding up a row of widths. It answers only where the
// answer is the layout's own: each character alone takes the same height from the same face,
// none changes its neighbours (no combining marks, no right-to-left text, no marks, no tabs), and
// the widths add up to well within the width, so that neither kerning nor shaping wraps the row.
// For any other text it has no answer and the line is laid out.
class SingleRowMeasure {
public:
    void setFont(const QFont &font);
    // The height of the one row that text takes at width, or none.
    std::optional<qreal> heightOf(QStringView text, qreal width) const;

private:
    // A character as laid out alone; a negative advance for one measured no further.
    struct Character {
        float advance = -1;
        float ascent = 0;
        float descent = 0;
        float height = 0;
        bool simple = false;
    };
    // Below this every character of the scripts that share most fonts' face is found: Latin,
    // Greek, Cyrillic and the punctuation and symbols they use.
    static constexpr char16_t measuredBelow = 0x2000;
    // Characters are kept by blocks of the code space, each made when a character of it is
    // first seen: a text uses a few.
    static constexpr int blockSize = 256;
    using Block = std::array<Character, blockSize>;

    const Character &characterOf(char16_t unit) const;
    static bool standsAlone(char16_t unit);

    QFont m_font;
    mutable std::array<std::unique_ptr<Block>, measuredBelow / blockSize> m_blocks;
    mutable std::optional<qreal> m_emptyHeight;
};
