#pragma once

#include <QString>
#include <QTextBoundaryFinder>

class TextBuffer;

// Characters, words and sentences of a TextBuffer, found on the text of the line around a
// position rather than on what a view has laid out, so that a word ends where the text says
// even where a view lays a long line out in pieces. It is the one word finder of the text: the
// moves by words, the double click and assistive technology all ask it.
//
// Only `reach` units of the line either side of the position are read: a longer item is cut
// there, which keeps a line of millions of units without white space as cheap to read as a short
// one. Within that, the text is read in stretches that grow until the edge sought lies far
// enough inside one to be the edge it has in the whole line, so that ordinary text costs a few
// hundred units a question whatever the reach.
class TextBoundaries {
public:
    explicit TextBoundaries(const TextBuffer &buffer);

    // How far assistive technology's questions read: enough for any word someone reads.
    static constexpr qint64 reach = 4096;

    struct Range {
        qint64 start = 0;
        qint64 end = 0;
    };

    // The item of the line that holds position, or the empty range at the line's end.
    Range itemAt(qint64 position, QTextBoundaryFinder::BoundaryType type,
                 qint64 reach = TextBoundaries::reach) const;

    // Where a move by words from position stops, as on the platform's editor: the start of the
    // next word, past the white space after this one, or the line's end; at the line's end, the
    // start of the next line. Punctuation, a CJK ideograph or an emoji is a word of its own.
    qint64 nextWordStart(qint64 position, qint64 reach) const;
    // The start of the word before position, or of the one it is in; at the line's start, the
    // end of the line before.
    qint64 previousWordStart(qint64 position, qint64 reach) const;

private:
    struct Line {
        qint64 start = 0;
        qint64 end = 0;
    };
    // The units of the line from `from` to `to`, widened to whole characters of two units.
    struct Stretch {
        qint64 start = 0;
        qint64 end = 0;
        QString text;
    };
    Line lineAround(qint64 position) const;
    Stretch stretch(const Line &line, qint64 from, qint64 to) const;
    // The first edge after position, and the last edge at or before it, within reach.
    qint64 edgeAfter(const Line &line, qint64 position, QTextBoundaryFinder::BoundaryType type,
                     qint64 reach) const;
    qint64 edgeAtOrBefore(const Line &line, qint64 position, QTextBoundaryFinder::BoundaryType type,
                          qint64 reach) const;
    bool isBlank(qint64 position) const;

    const TextBuffer &m_buffer;
};
