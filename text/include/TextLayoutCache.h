#pragma once

#include "TextBuffer.h"
#include "TextMarks.h"

#include <QFont>
#include <QHash>
#include <QTextLayout>

#include <memory>
#include <optional>
#include <vector>

class SingleRowMeasure;

// One row on screen: a wrapped line of the layout of one segment of one line of the text.
struct TextRow {
    qint64 line = 0;
    int segment = 0;
    int row = 0;

    bool operator==(const TextRow &other) const
    {
        return line == other.line && segment == other.segment && row == other.row;
    }
    bool operator!=(const TextRow &other) const { return !(*this == other); }
};

struct TextPiece;

// A row of a segment: a wrapped line of one of the pieces the segment is laid out in, with its
// columns and its height counted from the start of the segment.
class TextSegmentRow {
public:
    TextSegmentRow() = default;
    TextSegmentRow(const QTextLine &line, int index, int start, qreal top)
        : m_line(line)
        , m_index(index)
        , m_start(start)
        , m_top(top)
    {}

    bool isValid() const { return m_line.isValid(); }
    int index() const { return m_index; }
    int textStart() const { return m_start + m_line.textStart(); }
    int textLength() const { return m_line.textLength(); }
    qreal y() const { return m_top + m_line.y(); }
    qreal height() const { return m_line.height(); }
    qreal cursorToX(int column) const { return m_line.cursorToX(column - m_start); }
    int xToCursor(qreal x,
                  QTextLine::CursorPosition mode = QTextLine::CursorBetweenCharacters) const
    {
        return m_start + m_line.xToCursor(x, mode);
    }

private:
    QTextLine m_line;
    int m_index = 0;
    int m_start = 0;
    qreal m_top = 0;
};

// A stretch of one line, wrapped as a paragraph of its own. `start` counts UTF-16 units from the
// start of the line, `position` from the start of the text, columns from the start of the
// segment. It is laid out in pieces of a few rows each, so that an edit lays out again only the
// pieces whose text it changed: the rows are those the whole segment laid out at once would have.
struct TextSegment {
    // A piece in its place: the rows of its layout that the segment shows, from `firstRow` on.
    struct Placed {
        std::shared_ptr<const TextPiece> piece;
        int start = 0;
        int end = 0;
        int firstRow = 0;
        int rowCount = 0;
        qreal top = 0;
        // Whether these rows are the same as before the last edit, in the same place.
        bool kept = false;
    };

    qint64 start = 0;
    qint64 position = 0;
    int length = 0;
    bool rightToLeft = false;
    std::vector<Placed> pieces;
    // Whether its rows are higher or lower together than before the last edit of its line, which
    // moves those below them.
    bool heightChanged = false;

    int rowCount() const;
    qreal height() const;
    TextSegmentRow rowAt(int row) const;
    // The row that shows column; the end of a row is shown as the start of the next.
    TextSegmentRow rowShowing(int column) const;
    int nextCursorPosition(int column) const;
    int previousCursorPosition(int column) const;
    // Whether the row shows what it showed before the last edit, where it was.
    bool isRowKept(int row) const;
    // The text as its layouts hold it, with a placeholder for each unit shown as a mark, and the
    // marks, with columns from the start of the segment.
    QString text() const;
    QChar unitShownAt(int column) const;
    QList<TextMark> marks() const;
    // The text being composed that the segment shows, and its column, or an empty text.
    QString preeditText() const;
    int preeditColumn() const;

    // Draws the rows that fall inside clip, with their selections and marks, the segment's top
    // at offset.
    void draw(QPainter &painter, const QPointF &offset,
              const QList<QTextLayout::FormatRange> &selections, const QRectF &clip,
              const TextMarks &marks, const TextMarks::Colors &plainMark,
              const TextMarks::Colors &selectedMark) const;
    void drawCursor(QPainter &painter, const QPointF &offset, int column) const;

private:
    const Placed &placedAt(int column) const;
    const Placed &placedOfRow(int row) const;
};

// The layouts of the lines on screen. Only what is asked for is laid out, and it is kept until
// its line changes, or the font or the width: it watches the buffer, and after an edit the
// layouts below the lines it touched are the same layouts, moved by the lines and units it added
// or took. When it holds as many segments or as many units as it keeps, the one used longest ago
// gives way, so that what it holds does not grow with the length of a line. A line is laid out in
// segments of a bounded length, each wrapped at the width on its own, so that a line of millions
// of characters without white space costs no more to show than a screenful of it: a segment ends
// after white space near its nominal end where there is some, and there a row always ends. After
// an edit inside a line its segments are laid out again from the pieces of their layouts whose
// text the edit left alone, so that a key costs the rows around it.
//
// The text of a layout is the line's text with a placeholder for each unit shown as a mark (see
// TextMarks), one for one so that positions stay the same.
class TextLayoutCache : private TextBuffer::Observer {
public:
    explicit TextLayoutCache(const TextBuffer &buffer);
    ~TextLayoutCache();
    TextLayoutCache(const TextLayoutCache &) = delete;
    TextLayoutCache &operator=(const TextLayoutCache &) = delete;

    // Layouts kept at most, and the units of text they hold at most; a screen needs a few dozen
    // segments, and no more than a few of the longest.
    static constexpr int keptSegments = 2048;
    static constexpr qint64 keptUnits = 512 * 1024;

    // Long enough that a segment's end, where a row always ends, is rare in text with white
    // space; short enough that laying out one is quick next to a keystroke.
    static constexpr int segmentLength = 16 * 1024;
    // A segment is laid out in pieces of about so many units, each ending at the first row that
    // starts at a multiple of it or after: a key lays out again the rows of a piece or two, and
    // the rows after an edit that are as they were are found where a piece starts.
    static constexpr int pieceLength = 1024;

    void setFont(const QFont &font);
    void setWidth(qreal width);
    qreal width() const { return m_width; }
    const TextMarks &marks() const { return m_marks; }
    // The input method's text not yet committed, shown at position.
    void setPreedit(qint64 position, const QString &text,
                    const QList<QTextLayout::FormatRange> &formats);
    // The same text shown at another position, if there is any. Between such moves it keeps its
    // place in the text through edits.
    void movePreedit(qint64 position);

    // The rows of a line of one segment as it was laid out, or of the text's line as it is now
    // if it is one segment long; -1 when the line is not such a line, or not laid out.
    int keptRowCount(qint64 line) const;
    int rowCountOfShortLine(qint64 line) const;

    int segmentCount(qint64 line) const;
    int segmentAt(qint64 line, qint64 column) const;
    std::shared_ptr<const TextSegment> segment(qint64 line, int index) const;

    // The row that shows position; a position at the end of a segment other than the line's last
    // is shown at the start of the next one.
    TextRow rowOf(qint64 position) const;
    // The rows of a segment and the height of a row. A short line that surely fits on one row
    // is measured without being laid out: moving over many rows, as Page Down does, then lays out
    // only those shown.
    int rowCount(qint64 line, int index) const;
    qreal rowHeight(const TextRow &row) const;

    // Each moves row to its neighbour and says whether there was one.
    bool nextRow(TextRow &row) const;
    bool previousRow(TextRow &row) const;
    TextRow lastRow() const;

    // How many segments, and how many rows, have been laid out so far, for the tests of what an
    // action costs: a segment laid out again from the pieces an edit left alone adds to the
    // segments, but only the rows of the pieces it laid out anew add to the rows.
    qint64 segmentsLaidOut() const { return m_segmentsLaidOut; }
    qint64 rowsLaidOut() const { return m_rowsLaidOut; }
    // The units of text of the layouts it holds.
    qint64 unitsKept() const { return m_unitsKept; }
    // Whether a layout of the segment is kept, so that asking for it lays out nothing.
    bool isLaidOut(qint64 line, int index) const;

private:
    // Where a line starts and how long it is, kept with its layouts: finding a line in the text
    // costs more than laying out a row of it.
    struct Line {
        qint64 start = 0;
        qint64 length = 0;
    };
    // A layout and when it was last asked for. A stale one is of a line an edit changed: it is
    // shown no more, but its pieces still serve its successor.
    struct Kept {
        std::shared_ptr<TextSegment> segment;
        quint64 lastUse = 0;
        bool stale = false;
        qint64 shift = 0;
    };
    using Key = QPair<qint64, int>;
    void textChanged(const TextBuffer::Change &change) override;
    void forgetLine(qint64 line);
    void forgetAll();
    void keep(const Key &key, const Kept &kept) const;
    void makeRoom(qint64 units) const;
    Line lineOf(qint64 line) const;
    qint64 segmentBoundary(qint64 line, qint64 lineLength, int index) const;
    std::shared_ptr<TextSegment> layOut(qint64 line, int index, const TextSegment *before,
                                        qint64 shift) const;
    std::shared_ptr<const TextPiece> layOutPiece(const QString &text, int start, int gridLine,
                                                 QTextOption::WrapMode wrap,
                                                 bool rightToLeft) const;
    void layOutPieceText(TextPiece &piece, int preeditColumn) const;
    const TextSegment *keptSegment(qint64 line, int index) const;
    std::optional<qreal> singleRowHeight(qint64 line, int index) const;

    const TextBuffer &m_buffer;
    QFont m_font;
    qreal m_width = 0;
    TextMarks m_marks;
    TextPosition m_preeditPosition;
    QString m_preedit;
    QList<QTextLayout::FormatRange> m_preeditFormats;
    mutable QHash<Key, Kept> m_segments;
    mutable QHash<qint64, Line> m_lines;
    mutable quint64 m_uses = 0;
    mutable qint64 m_segmentsLaidOut = 0;
    mutable qint64 m_rowsLaidOut = 0;
    mutable qint64 m_unitsKept = 0;
    std::unique_ptr<SingleRowMeasure> m_measure;
    // The line measured last, which finding the next row and then its height ask about in turn.
    struct Measured {
        qint64 line = -1;
        std::optional<qreal> height;
    };
    mutable Measured m_measured;
};
