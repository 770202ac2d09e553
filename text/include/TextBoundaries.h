#pragma once

#include <QString>
#include <QTextBoundaryFinder>

class TextBuffer;

// Characters, words and sentences of a TextBuffer, found on the text of the line around a
// position rather than on what a view has laid out, so that a word ends where the text says
// even where a view lays a long line out in pieces. It is the one word finder of the text, with
// two rules of words. Assistive technology reads the items of Unicode's text segmentation. The
// editor's keys and clicks keep to the rule its users know from the platform's editor (Qt 6.4's
// QPlainTextEdit, that is QWidgetTextControl and QTextCursor): a word
// is a run of letters or a run of punctuation marks from a fixed list, and white space parts
// words, so "foo.bar" is three words, "=====" one and a run of ideographs or emoji one.
//
// Only `reach` units of the line either side of the position are read: a longer item is cut
// there, which keeps a line of millions of units without white space as cheap to read as a short
// one. Within that, the text is read in stretches that grow from a few hundred units, so that
// ordinary text costs a few hundred units a question whatever the reach.
class TextBoundaries {
public:
    explicit TextBoundaries(const TextBuffer &buffer);

    // How far assistive technology's questions read: enough for any word someone reads.
    static constexpr qint64 reach = 4096;

    struct Range {
        qint64 start = 0;
        qint64 end = 0;
    };

    // The item of the line that holds position by Unicode's rules, or the empty range at the
    // line's end.
    Range itemAt(qint64 position, QTextBoundaryFinder::BoundaryType type,
                 qint64 reach = TextBoundaries::reach) const;

    // Where a move by words from position stops: past the word it is in and the white space
    // after it, or at the line's end; at the line's end, the start of the next line.
    qint64 nextWordStart(qint64 position, qint64 reach) const;
    // The start of the word before position, or of the one it is in, over the white space
    // between; at the line's start, the end of the line before.
    qint64 previousWordStart(qint64 position, qint64 reach) const;
    // The word a double click with the caret at position marks, as the platform's editor finds
    // it: the word the caret is in or ends, else the one after the white space it is in; the
    // empty range at position where the caret has white space or punctuation before it and the
    // line's end after it, or white space up to the line's start before it.
    Range wordAtCaret(qint64 position, qint64 reach) const;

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
    // What a unit is to the editor's rule of words.
    enum class Kind { blank, separator, letter };
    static Kind kindOf(QChar unit);
    // The first position from `from` on, up to `limit`, whose unit is not of kind, and the last
    // one from `from` back, down to `limit`, whose unit before is not of kind.
    qint64 skippedForward(qint64 from, qint64 limit, Kind kind) const;
    qint64 skippedBackward(qint64 from, qint64 limit, Kind kind) const;
    // Past the word at position and the white space after it, and back over the white space
    // before position and the word before that, within the limit.
    qint64 pastWordAndBlanks(qint64 position, qint64 limit) const;
    // A limit of the reach moved off the middle of a character of two units, on past it or back
    // before it.
    qint64 wholeCharacterAfter(qint64 limit) const;
    qint64 wholeCharacterBefore(qint64 limit) const;
    qint64 backOverBlanksAndWord(qint64 position, qint64 limit) const;

    const TextBuffer &m_buffer;
};
