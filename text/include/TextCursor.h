#pragma once

#include "TextBuffer.h"

#include <algorithm>
#include <optional>

// The caret and the mark of a view in its text, with what a run of moves up and down or by pages
// keeps: the x of the column it goes back to on every row, and the height in the view it keeps
// the caret at. The caret and the mark follow the text through edits. The caret and the mark always
// stand between characters, never between the halves of a character of two units, where typed text
// would leave each half a byte that is no text. The remembered column and height go with any edit
// and any move but the ones that keep them.
class TextCursor : private TextBuffer::Observer {
public:
    explicit TextCursor(const TextBuffer &buffer);
    ~TextCursor();
    TextCursor(const TextCursor &) = delete;
    TextCursor &operator=(const TextCursor &) = delete;

    qint64 position() const { return m_position.value(); }
    qint64 anchor() const { return m_anchor.value(); }
    bool hasSelection() const { return position() != anchor(); }
    qint64 selectionStart() const { return std::min(position(), anchor()); }
    qint64 selectionEnd() const { return std::max(position(), anchor()); }

    // What a move keeps: a move up or down keeps the column, a move by a page the height too.
    enum class Keep { nothing, column, columnAndHeight };
    // Marks from anchor to position, the caret at position, and forgets what it does not keep. A
    // place between the halves of a pair goes to the character's start, which keeps it on the
    // row where a move to a row's last character meant it to be.
    void select(qint64 anchor, qint64 position, Keep keep = Keep::nothing);

    const std::optional<qreal> &desiredX() const { return m_desiredX; }
    void setDesiredX(qreal x) { m_desiredX = x; }
    const std::optional<qreal> &pageCaretHeight() const { return m_pageCaretHeight; }
    void setPageCaretHeight(qreal height) { m_pageCaretHeight = height; }

private:
    void textChanged(const TextBuffer::Change &change) override;
    qint64 betweenCharacters(qint64 position) const;

    const TextBuffer &m_buffer;
    TextPosition m_position;
    TextPosition m_anchor;
    std::optional<qreal> m_desiredX;
    std::optional<qreal> m_pageCaretHeight;
};
