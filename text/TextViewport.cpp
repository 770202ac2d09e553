/*
 * Works out which rows are on screen by stepping through the layout cache from a known row and
 * adding up row heights until the view is full. The top is stored both as a row and as a text
 * position; after an edit or a new layout, the row is found again from the position. The methods
 * for paging, revealing, the scroll bar and the wheel hand back a row or a count and leave the top
 * alone; scrollTo() puts such a row into effect, held to the last screenful.
 */
#include "TextViewport.h"

#include <QFontMetricsF>

#include <algorithm>
#include <climits>
#include <cmath>

TextViewport::TextViewport(const TextBuffer &buffer, const TextLayoutCache &layouts)
    : m_buffer(buffer)
    , m_layouts(layouts)
    , m_topPosition(buffer, TextPosition::Gravity::before)
{
    m_buffer.addObserver(this);
}

TextViewport::~TextViewport()
{
    m_buffer.removeObserver(this);
}

void TextViewport::setHeight(qreal height)
{
    m_height = height;
    m_lastPageTop.reset();
}

void TextViewport::textChanged(const TextBuffer::Change &)
{
    relayOut();
}

void TextViewport::relayOut()
{
    m_lastPageTop.reset();
    // Row numbers may mean something else in the new layout, so the row comes from the position;
    // setTop() then moves the position to that row's start.
    setTop(m_layouts.rowOf(m_topPosition));
}

void TextViewport::setTop(const TextRow &top)
{
    m_top = top;
    m_topPosition = positionOf(top);
}

bool TextViewport::scrollTo(TextRow top)
{
    const TextRow last = lastPageTop();
    if (rowBefore(last, top))
        top = last;
    const bool moved = top != m_top;
    setTop(top);
    return moved;
}

TextRow TextViewport::lastPageTop() const
{
    // Worked out when first asked for and kept until the height, the text or the layout changes.
    if (!m_lastPageTop)
        m_lastPageTop = topAbove(m_layouts.lastRow());
    return *m_lastPageTop;
}

TextRow TextViewport::topAbove(const TextRow &bottom) const
{
    TextRow top = bottom;
    qreal height = rowHeight(top);
    // With a height of 50 and rows of 20, the sums are 40 and then 60, so the row just above
    // bottom is the top.
    for (TextRow above = top; m_layouts.previousRow(above);) {
        height += rowHeight(above);
        if (height > m_height)
            break;
        top = above;
    }
    return top;
}

std::optional<TextRow> TextViewport::topShowing(qint64 position) const
{
    const TextRow caret = m_layouts.rowOf(position);
    if (rowBefore(caret, m_top))
        return caret;
    // Walk down from the top as far as the view reaches; a position further away is shown at the
    // bottom, found by walking up from it.
    TextRow row = m_top;
    qreal bottom = rowHeight(row);
    while (row != caret && bottom <= m_height && m_layouts.nextRow(row))
        bottom += rowHeight(row);
    // Reaching the caret's row is not enough: a row cut off at the bottom still has to be scrolled
    // into view.
    if (row == caret && bottom <= m_height)
        return std::nullopt;
    return topAbove(caret);
}

TextRow TextViewport::topScrolledBy(int rows) const
{
    TextRow top = m_top;
    for (; rows > 0 && m_layouts.nextRow(top); --rows) {
        if (top == lastPageTop())
            break;
    }
    for (; rows < 0 && m_layouts.previousRow(top); ++rows) {
    }
    return top;
}

std::optional<TextRow> TextViewport::nextPageTop() const
{
    TextRow row = m_top;
    qreal bottom = rowHeight(row);
    while (bottom <= m_height) {
        if (!m_layouts.nextRow(row))
            return std::nullopt;
        bottom += rowHeight(row);
    }
    // Here the top row alone is taller than the view and the loop never ran, so step on one row or
    // paging would stay put.
    if (row == m_top && !m_layouts.nextRow(row))
        return std::nullopt;
    return row;
}

std::optional<TextRow> TextViewport::previousPageTop() const
{
    TextRow above = m_top;
    if (!m_layouts.previousRow(above))
        return std::nullopt;
    return topAbove(above);
}

qreal TextViewport::heightBelowTop(const TextRow &target) const
{
    qreal height = 0;
    // The walk gives up once past the view, so the result is a true distance for a row on screen
    // only.
    for (TextRow row = m_top; row != target && height <= m_height;) {
        height += rowHeight(row);
        if (!m_layouts.nextRow(row))
            break;
    }
    return height;
}

TextRow TextViewport::rowAtHeight(qreal height) const
{
    TextRow row = m_top;
    qreal bottom = rowHeight(row);
    // A height exactly on the border of two rows belongs to the lower one: with rows of 20, height
    // 20 gives the second row.
    for (TextRow next = row; bottom <= height && m_layouts.nextRow(next);) {
        row = next;
        bottom += rowHeight(row);
    }
    return row;
}

qreal TextViewport::rowHeight(const TextRow &row) const
{
    return m_layouts.rowHeight(row);
}

qint64 TextViewport::positionOf(const TextRow &row) const
{
    // The row may come from an earlier layout: a line or segment that is gone falls back to the
    // start of the line, a row that is gone to the segment's last.
    const qint64 line = std::min(row.line, m_buffer.lineCount() - 1);
    if (line != row.line || row.segment >= m_layouts.segmentCount(line))
        return m_buffer.lineStart(line);
    const auto segment = m_layouts.segment(line, row.segment);
    const TextSegmentRow shown = segment->rowAt(std::min(row.row, segment->rowCount() - 1));
    return segment->position + shown.textStart();
}

bool TextViewport::rowBefore(const TextRow &a, const TextRow &b)
{
    if (a.line != b.line)
        return a.line < b.line;
    if (a.segment != b.segment)
        return a.segment < b.segment;
    return a.row < b.row;
}

TextViewport::ScrollBar TextViewport::scrollBar(const QFontMetricsF &metrics) const
{
    const TextRow last = lastPageTop();
    const bool fits = last == TextRow();
    const qreal rowsShown = std::max<qreal>(1, m_height / metrics.height());
    const qreal unitsPerRow = std::max<qreal>(1, m_layouts.width() / metrics.averageCharWidth());
    // For example, 100 lines with 8000 units at 80 units a row count as 200 rows; with 20 shown,
    // the maximum is 180.
    const qreal rows = qreal(m_buffer.lineCount()) + qreal(m_buffer.length()) / unitsPerRow;
    ScrollBar bar;
    bar.pageStep = int(rowsShown);
    bar.maximum = fits ? 0 : int(std::clamp<qreal>(rows - rowsShown, 1, INT_MAX / 2));
    if (m_top == last) {
        bar.value = bar.maximum;
    } else if (m_top != TextRow()) {
        const qreal fraction =
            qreal(positionOf(m_top)) / qreal(std::max<qint64>(1, positionOf(last)));
        // The two end values are kept for the very start and the last screenful, so a top slightly
        // below the start gives 1 even where the fraction rounds to 0.
        bar.value =
            std::clamp(int(std::lround(fraction * bar.maximum)), 1, std::max(1, bar.maximum - 1));
    }
    return bar;
}

TextRow TextViewport::topAtScrollBarValue(int value, int maximum) const
{
    // Tested before the start, so that an empty range, 0 of 0, gives the last screenful, which is
    // the first row when the text fits.
    if (value >= maximum)
        return lastPageTop();
    if (value <= 0)
        return TextRow();
    const qreal fraction = qreal(value) / qreal(maximum);
    const qint64 end = positionOf(lastPageTop());
    return m_layouts.rowOf(std::min(end, qint64(std::llround(fraction * qreal(end)))));
}

int TextViewport::rowsTurned(qreal notches, bool byPage, int rowsPerNotch, int rowsPerPage)
{
    // A turn the other way starts afresh, so that a touchpad's jitter adds up to nothing.
    if ((notches < 0) != (m_wheelTurned < 0))
        m_wheelTurned = 0;
    m_wheelTurned += notches;
    // By pages a notch turns a page and a faster turn no more than one.
    if (byPage) {
        if (std::abs(m_wheelTurned) < 1)
            return 0;
        const int rows = m_wheelTurned > 0 ? -rowsPerPage : rowsPerPage;
        // What goes beyond a notch is dropped: 0.4 and then 0.7 turn one page and leave nothing.
        m_wheelTurned = 0;
        return rows;
    }
    const qreal rowsTurned = m_wheelTurned * rowsPerNotch;
    const int rows = int(rowsTurned);
    // Half a notch at 3 rows a notch is 1.5 rows: one is scrolled, and the other half row is kept
    // as a sixth of a notch.
    m_wheelTurned = (rowsTurned - rows) / rowsPerNotch;
    // A positive turn scrolls up, hence the change of sign.
    return -rows;
}
