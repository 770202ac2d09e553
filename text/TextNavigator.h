#pragma once

#include "TextBoundaries.h"
#include "TextBuffer.h"
#include "TextLayoutCache.h"

#include <optional>

class TextViewport;

// Where the caret goes by a move over the text as it is laid out: by characters as the layouts
// step over them, by words as the text's boundaries find them, by rows and pages as the rows
// are shown. It moves nothing itself; the view puts the caret where it says.
class TextNavigator {
public:
    enum class Move {
        nextCharacter,
        previousCharacter,
        nextWord,
        previousWord,
        nextRow,
        previousRow,
        startOfRow,
        endOfRow,
        startOfText,
        endOfText,
    };

    // A move by words goes through at most wordReach units without white space.
    TextNavigator(const TextBuffer &buffer, const TextLayoutCache &layouts,
                  const TextBoundaries &boundaries, const TextViewport &viewport, qint64 wordReach);

    // Where a move from `from` ends. A move up or down goes to the column at x, or at the x of
    // `from` where none is given; beyond the first or the last row it goes to the text's start or
    // end.
    qint64 moved(qint64 from, Move move, std::optional<qreal> x = std::nullopt) const;
    // The arrows name moves on screen, the text goes on in reading order: in a line that reads
    // from right to left, Left goes on in the text and Right back, by characters and by words.
    Move inReadingOrder(qint64 at, Move move) const;
    bool hasRowBeyond(qint64 position, bool down) const;
    // Where a move by a page puts the caret once the view turned it, or found no page to turn:
    // at the column at x, on the row at the height the caret keeps in the view, or on the last
    // or the first row.
    qint64 pageMoved(bool down, bool turned, qreal caretHeight, qreal x) const;
    // The x of a caret at position on its row.
    qreal xOf(qint64 position) const;

private:
    qint64 rowsMoved(qint64 from, int rows, qreal x) const;
    qint64 positionOnRow(const TextRow &row, qreal x) const;

    const TextBuffer &m_buffer;
    const TextLayoutCache &m_layouts;
    const TextBoundaries &m_boundaries;
    const TextViewport &m_viewport;
    const qint64 m_wordReach;
};
