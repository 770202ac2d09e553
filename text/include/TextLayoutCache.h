#pragma once

#include "TextBuffer.h"
#include "TextMarks.h"

#include <QFont>
#include <QHash>
#include <QTextLayout>

#include <memory>
#include <optional>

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

// A stretch of one line, laid out as a paragraph of its own. `start` counts UTF-16 units from the
// start of the line, `position` from the start of the text.
struct TextSegment {
    qint64 start = 0;
    qint64 position = 0;
    int length = 0;
    QTextLayout layout;
    // The units of the layout's text that stand for marks, in the order of the text.
    QList<TextMark> marks;

    int rowCount() const { return layout.lineCount(); }
};

// The layouts of the lines on screen. Only what is asked for is laid out, and it is kept until
// its line changes, or the font or the width: it watches the buffer, and after an edit the
// layouts below the lines it touched are the same layouts, moved by the lines and units it added
// or took. When it holds as many as it keeps, the one used longest ago gives way. A line is laid
// out in segments of a bounded length, each wrapped at the width on its own, so that a line of
// millions of characters without white space costs no more to show than a screenful of it: a
// segment ends after white space near its nominal end where there is some, and there a row always
// ends.
//
// The text of a layout is the line's text with a placeholder for each unit shown as a mark (see
// TextMarks), one for one so that positions stay the same.
class TextLayoutCache : private TextBuffer::Observer {
public:
    explicit TextLayoutCache(const TextBuffer &buffer);
    ~TextLayoutCache();
    TextLayoutCache(const TextLayoutCache &) = delete;
    TextLayoutCache &operator=(const TextLayoutCache &) = delete;

    // Layouts kept at most; a screen needs a few dozen.
    static constexpr int keptSegments = 2048;

    // Long enough that a segment's end, where a row always ends, is rare in text with white
    // space; short enough that laying out one is quick next to a keystroke.
    static constexpr int segmentLength = 16 * 1024;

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

    // How many segments have been laid out so far, for the tests of what an action costs.
    qint64 segmentsLaidOut() const { return m_segmentsLaidOut; }
    // Whether a layout of the segment is kept, so that asking for it lays out nothing.
    bool isLaidOut(qint64 line, int index) const;

private:
    // Where a line starts and how long it is, kept with its layouts: finding a line in the text
    // costs more than laying out a row of it.
    struct Line {
        qint64 start = 0;
        qint64 length = 0;
    };
    // A layout and when it was last asked for.
    struct Kept {
        std::shared_ptr<TextSegment> segment;
        quint64 lastUse = 0;
    };
    void textChanged(const TextBuffer::Change &change) override;
    void forgetLine(qint64 line);
    void forgetAll();
    Line lineOf(qint64 line) const;
    qint64 segmentBoundary(qint64 line, qint64 lineLength, int index) const;
    std::shared_ptr<TextSegment> layOut(qint64 line, int index) const;
    const TextSegment *keptSegment(qint64 line, int index) const;
    std::optional<qreal> singleRowHeight(qint64 line, int index) const;

    const TextBuffer &m_buffer;
    QFont m_font;
    qreal m_width = 0;
    TextMarks m_marks;
    TextPosition m_preeditPosition;
    QString m_preedit;
    QList<QTextLayout::FormatRange> m_preeditFormats;
    mutable QHash<QPair<qint64, int>, Kept> m_segments;
    mutable QHash<qint64, Line> m_lines;
    mutable quint64 m_uses = 0;
    mutable qint64 m_segmentsLaidOut = 0;
    std::unique_ptr<SingleRowMeasure> m_measure;
    // The line measured last, which finding the next row and then its height ask about in turn.
    struct Measured {
        qint64 line = -1;
        std::optional<qreal> height;
    };
    mutable Measured m_measured;
};
