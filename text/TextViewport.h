#pragma once

#include "TextBuffer.h"
#include "TextLayoutCache.h"

#include <optional>

class QFontMetricsF;

// Which rows of the text a view shows: the top row, kept at its place in the text through edits
// and new layouts, how far it may go down (the last screenful, which ends at the last row), the
// pages above and below it, and the mapping of the scroll bar and the wheel onto rows. It knows
// the height the rows fill and nothing of a widget; what it works out, the view shows.
class TextViewport : private TextBuffer::Observer {
public:
    // Made after the layouts, which follow the text before it reads them.
    TextViewport(const TextBuffer &buffer, const TextLayoutCache &layouts);
    ~TextViewport();
    TextViewport(const TextViewport &) = delete;
    TextViewport &operator=(const TextViewport &) = delete;

    // The height the rows fill; a row that ends below it is cut off.
    void setHeight(qreal height);
    qreal height() const { return m_height; }

    const TextRow &top() const { return m_top; }
    // Puts the top row at top, or at the last screenful where top is below it; whether it moved.
    bool scrollTo(TextRow top);
    // The font or the width laid the text out anew: the top row is the one that now shows where
    // the top row started.
    void relayOut();
    // The rows of a line changed without an edit, as for the text being composed.
    void rowsChanged() { m_lastPageTop.reset(); }

    // The top row when the last row of the text is at the bottom.
    TextRow lastPageTop() const;
    // The top row that shows a row at the bottom: the highest from which the rows down to that
    // one fit whole, or that row itself when it is taller than the height.
    TextRow topAbove(const TextRow &bottom) const;
    // The top row that shows position, or none where it is on screen already: a position above
    // goes to the top, one below to the bottom.
    std::optional<TextRow> topShowing(qint64 position) const;
    // The top row moved by rows down, or up where rows is negative, as far as there are rows.
    TextRow topScrolledBy(int rows) const;
    // The first row that does not fit whole below the top row, or none when the text ends in
    // view; a row taller than the view is turned over all the same.
    std::optional<TextRow> nextPageTop() const;
    // The top row whose last whole row is the one above the top row, or none at the start.
    std::optional<TextRow> previousPageTop() const;
    // How far below the top of the top row a row on screen starts.
    qreal heightBelowTop(const TextRow &row) const;
    // The row on screen that reaches over a height below the top of the top row, or the last row.
    TextRow rowAtHeight(qreal height) const;

    qreal rowHeight(const TextRow &row) const;
    // Where a row starts in the text.
    qint64 positionOf(const TextRow &row) const;
    static bool rowBefore(const TextRow &a, const TextRow &b);

    // The scroll bar's value stands for a position in the text, so that it needs no count of the
    // rows of the whole text, which for a large file would mean laying out all of it: its top is
    // the start and its bottom is the last screenful, so the end is always reached. Its range
    // estimates rows from the font's average character.
    struct ScrollBar {
        int maximum = 0;
        int value = 0;
        int pageStep = 1;
    };
    ScrollBar scrollBar(const QFontMetricsF &metrics) const;
    // The top row that a scroll bar's value stands for.
    TextRow topAtScrollBarValue(int value, int maximum) const;

    // The rows a turn of the wheel by notches scrolls down (up where negative), by rowsPerNotch
    // a notch, or by a page a notch where byPage; the rest of a notch waits for the next turn.
    int rowsTurned(qreal notches, bool byPage, int rowsPerNotch, int rowsPerPage);

private:
    void textChanged(const TextBuffer::Change &change) override;
    void setTop(const TextRow &top);

    const TextBuffer &m_buffer;
    const TextLayoutCache &m_layouts;
    qreal m_height = 0;
    TextRow m_top;
    // Where the top row starts, kept across changes of the layout.
    TextPosition m_topPosition;
    mutable std::optional<TextRow> m_lastPageTop;
    // What the wheel turned that is not yet scrolled, in notches: a touchpad turns in small
    // steps that only add up to a row.
    qreal m_wheelTurned = 0;
};
