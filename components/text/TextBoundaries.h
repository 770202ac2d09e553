#pragma once

#include <QString>
#include <QTextBoundaryFinder>

class TextBuffer;

// Characters, words and sentences of a TextBuffer, found on the text of the line around a
// position rather than on what a view has laid out, so that a word ends where the text says
// even where a view lays a long line out in pieces. Only `reach` units of the line either side
// of the position are read: a longer word is cut there, which keeps a line of millions of units
// without white space as cheap to read as a short one.
class TextBoundaries {
public:
    explicit TextBoundaries(const TextBuffer &buffer);

    static constexpr qint64 reach = 4096;

    struct Range {
        qint64 start = 0;
        qint64 end = 0;
    };

    // The item of the line that holds position, or the empty range at the line's end.
    Range itemAt(qint64 position, QTextBoundaryFinder::BoundaryType type) const;

private:
    // The units of the line around position, starting at `start`.
    struct Stretch {
        qint64 start = 0;
        QString text;
    };
    Stretch stretchAround(qint64 position) const;

    const TextBuffer &m_buffer;
};
