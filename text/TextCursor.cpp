#include "TextCursor.h"

TextCursor::TextCursor(const TextBuffer &buffer)
    : m_buffer(buffer)
    , m_position(buffer, TextPosition::Gravity::after)
    , m_anchor(buffer, TextPosition::Gravity::after)
{
    m_buffer.addObserver(this);
}

TextCursor::~TextCursor()
{
    m_buffer.removeObserver(this);
}

void TextCursor::select(qint64 anchor, qint64 position, Keep keep)
{
    m_anchor = betweenCharacters(anchor);
    m_position = betweenCharacters(position);
    if (keep == Keep::nothing)
        m_desiredX.reset();
    if (keep != Keep::columnAndHeight)
        m_pageCaretHeight.reset();
}

// The rows the column and the height were measured on may be gone. An edit that joins two
// halves around the caret or the mark leaves it before the character they make.
void TextCursor::textChanged(const TextBuffer::Change &)
{
    m_desiredX.reset();
    m_pageCaretHeight.reset();
    m_position = betweenCharacters(m_position);
    m_anchor = betweenCharacters(m_anchor);
}

qint64 TextCursor::betweenCharacters(qint64 position) const
{
    return m_buffer.splitsPair(position) ? position - 1 : position;
}
