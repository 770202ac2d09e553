#include "SingleRowMeasure.h"

#include <QTextLayout>

namespace {

// The share of the width that the characters' widths added up may take: the rest is room for
// kerning and shaping, which may widen a row a little beyond them.
constexpr qreal shareOfWidth = 0.8;

QTextLine layOutAlone(QTextLayout &layout, const QFont &font, const QString &text)
{
    layout.setText(text);
    layout.setFont(font);
    layout.beginLayout();
    QTextLine row = layout.createLine();
    row.setLineWidth(1e6);
    layout.endLayout();
    return row;
}

} // namespace

void SingleRowMeasure::setFont(const QFont &font)
{
    m_font = font;
    for (std::unique_ptr<Block> &block : m_blocks)
        block.reset();
    m_emptyHeight.reset();
}

// Letters, digits, punctuation, symbols and spaces of scripts written left to right that take
// their shape alone; a control character, a format character, a combining mark or a character
// shown as a mark (see TextMarks) is none of them.
bool SingleRowMeasure::standsAlone(char16_t unit)
{
    const QChar character(unit);
    if (unit < 0x20 || unit >= measuredBelow || unit == 0x7f)
        return false;
    switch (character.category()) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
    case QChar::Other_PrivateUse:
    case QChar::Other_NotAssigned:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return false;
    default:
        break;
    }
    switch (character.script()) {
    case QChar::Script_Common:
    case QChar::Script_Latin:
    case QChar::Script_Greek:
    case QChar::Script_Cyrillic:
        break;
    default:
        return false;
    }
    switch (character.direction()) {
    case QChar::DirR:
    case QChar::DirAL:
    case QChar::DirAN:
    case QChar::DirNSM:
    case QChar::DirBN:
        return false;
    default:
        return true;
    }
}

const SingleRowMeasure::Character &SingleRowMeasure::characterOf(char16_t unit) const
{
    std::unique_ptr<Block> &block = m_blocks[unit / blockSize];
    if (!block)
        block = std::make_unique<Block>();
    Character &character = (*block)[unit % blockSize];
    if (character.advance >= 0)
        return character;
    character.advance = 0;
    character.simple = standsAlone(unit);
    if (character.simple) {
        QTextLayout layout;
        const QTextLine row = layOutAlone(layout, m_font, QString(QChar(unit)));
        character.advance = float(row.horizontalAdvance());
        character.ascent = float(row.ascent());
        character.descent = float(row.descent());
        character.height = float(row.height());
    }
    return character;
}

std::optional<qreal> SingleRowMeasure::heightOf(QStringView text, qreal width) const
{
    if (text.isEmpty()) {
        if (!m_emptyHeight) {
            QTextLayout layout;
            m_emptyHeight = layOutAlone(layout, m_font, QString()).height();
        }
        return m_emptyHeight;
    }
    const qreal room = width * shareOfWidth;
    if (qreal(text.size()) > room)
        return std::nullopt;
    const Character *first = nullptr;
    qreal advance = 0;
    for (const QChar unit : text) {
        if (unit.unicode() >= measuredBelow)
            return std::nullopt;
        const Character &character = characterOf(unit.unicode());
        if (!character.simple)
            return std::nullopt;
        if (!first)
            first = &character;
        else if (character.ascent != first->ascent || character.descent != first->descent)
            return std::nullopt;
        advance += character.advance;
        if (advance > room)
            return std::nullopt;
    }
    return first->height;
}
