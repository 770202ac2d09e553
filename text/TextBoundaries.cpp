#include "TextBoundaries.h"

#include "TextBuffer.h"

#include <algorithm>

namespace {

// How far the rules of words and sentences look past an edge they find: an edge this far inside
// what was read is the edge the whole line has.
constexpr qint64 ruleContext = 64;
// The first stretch read beyond the position, longer than nearly every word, and how much
// longer each next one is.
constexpr qint64 firstStretch = 256;
constexpr qint64 stretchGrowth = 4;

} // namespace

TextBoundaries::TextBoundaries(const TextBuffer &buffer)
    : m_buffer(buffer)
{}

TextBoundaries::Line TextBoundaries::lineAround(qint64 position) const
{
    const qint64 line = m_buffer.lineAt(position);
    const qint64 start = m_buffer.lineStart(line);
    return {start, start + m_buffer.lineLength(line)};
}

TextBoundaries::Stretch TextBoundaries::stretch(const Line &line, qint64 from, qint64 to) const
{
    from = std::max(line.start, from);
    to = std::min(line.end, to);
    // A character outside the first plane stays whole at either edge.
    if (from > line.start && QChar::isLowSurrogate(m_buffer.unitAt(from)))
        --from;
    if (to < line.end && QChar::isLowSurrogate(m_buffer.unitAt(to)))
        ++to;
    return {from, to, m_buffer.text(from, to - from)};
}

qint64 TextBoundaries::edgeAfter(const Line &line, qint64 position,
                                 QTextBoundaryFinder::BoundaryType type, qint64 reach) const
{
    if (position >= line.end)
        return line.end;
    for (qint64 ahead = firstStretch;; ahead *= stretchGrowth) {
        const qint64 span = std::min(ahead, reach);
        const Stretch read = stretch(line, position - ruleContext, position + span);
        QTextBoundaryFinder finder(type, read.text);
        finder.setPosition(position - read.start);
        const qsizetype next = finder.toNextBoundary();
        const qint64 edge = next < 0 ? read.end : read.start + next;
        if (read.end == line.end || read.end - edge >= ruleContext || span == reach)
            return edge;
    }
}

qint64 TextBoundaries::edgeAtOrBefore(const Line &line, qint64 position,
                                      QTextBoundaryFinder::BoundaryType type, qint64 reach) const
{
    if (position <= line.start)
        return line.start;
    for (qint64 behind = firstStretch;; behind *= stretchGrowth) {
        const qint64 span = std::min(behind, reach);
        const Stretch read = stretch(line, position - span, position + ruleContext);
        QTextBoundaryFinder finder(type, read.text);
        finder.setPosition(position - read.start);
        const qsizetype at =
            finder.isAtBoundary() ? finder.position() : finder.toPreviousBoundary();
        const qint64 edge = read.start + std::max<qsizetype>(at, 0);
        if (read.start == line.start || edge - read.start >= ruleContext || span == reach)
            return edge;
    }
}

TextBoundaries::Range
TextBoundaries::itemAt(qint64 position, QTextBoundaryFinder::BoundaryType type, qint64 reach) const
{
    const Line line = lineAround(position);
    return {edgeAtOrBefore(line, position, type, reach), edgeAfter(line, position, type, reach)};
}

// White space that shows as such parts words; a CR, U+2028 and U+2029 inside a line break
// nothing here and are shown as marks, so they are letters of the word around them, as the marks
// that stood for them in the platform's editor were (the platform's editor here is Qt 6.4's
// QPlainTextEdit, that is QWidgetTextControl and QTextCursor).
TextBoundaries::Kind TextBoundaries::kindOf(QChar unit)
{
    switch (unit.unicode()) {
    case u'\r':
    case QChar::LineSeparator:
    case QChar::ParagraphSeparator:
        return Kind::letter;
    case u'.':
    case u',':
    case u'?':
    case u'!':
    case u'@':
    case u'#':
    case u'$':
    case u':':
    case u';':
    case u'-':
    case u'<':
    case u'>':
    case u'[':
    case u']':
    case u'(':
    case u')':
    case u'{':
    case u'}':
    case u'=':
    case u'/':
    case u'+':
    case u'%':
    case u'&':
    case u'^':
    case u'*':
    case u'\'':
    case u'"':
    case u'`':
    case u'~':
    case u'|':
    case u'\\':
        return Kind::separator;
    default:
        return unit.isSpace() ? Kind::blank : Kind::letter;
    }
}

qint64 TextBoundaries::skippedForward(qint64 from, qint64 limit, Kind kind) const
{
    for (qint64 ahead = firstStretch; from < limit; ahead *= stretchGrowth) {
        const QString read = m_buffer.text(from, std::min(ahead, limit - from));
        const auto other = std::find_if(read.cbegin(), read.cend(),
                                        [kind](QChar unit) { return kindOf(unit) != kind; });
        from += other - read.cbegin();
        if (other != read.cend())
            break;
    }
    return from;
}

qint64 TextBoundaries::skippedBackward(qint64 from, qint64 limit, Kind kind) const
{
    for (qint64 behind = firstStretch; from > limit; behind *= stretchGrowth) {
        const qint64 length = std::min(behind, from - limit);
        const QString read = m_buffer.text(from - length, length);
        const auto other = std::find_if(read.crbegin(), read.crend(),
                                        [kind](QChar unit) { return kindOf(unit) != kind; });
        from -= other - read.crbegin();
        if (other != read.crend())
            break;
    }
    return from;
}

qint64 TextBoundaries::pastWordAndBlanks(qint64 position, qint64 limit) const
{
    if (position < limit) {
        const Kind kind = kindOf(m_buffer.unitAt(position));
        if (kind != Kind::blank)
            position = skippedForward(position, limit, kind);
    }
    return skippedForward(position, limit, Kind::blank);
}

qint64 TextBoundaries::backOverBlanksAndWord(qint64 position, qint64 limit) const
{
    position = skippedBackward(position, limit, Kind::blank);
    if (position > limit)
        position = skippedBackward(position, limit, kindOf(m_buffer.unitAt(position - 1)));
    return position;
}

// Where the reach cuts a character of two units, the character is taken in whole, as the
// stretches read take it.
qint64 TextBoundaries::wholeCharacterAfter(qint64 limit) const
{
    return m_buffer.splitsPair(limit) ? limit + 1 : limit;
}

qint64 TextBoundaries::wholeCharacterBefore(qint64 limit) const
{
    return wholeCharacterAfter(limit) != limit ? limit - 1 : limit;
}

qint64 TextBoundaries::nextWordStart(qint64 position, qint64 reach) const
{
    const Line line = lineAround(position);
    if (position >= line.end)
        return std::min(m_buffer.length(), position + 1);
    return pastWordAndBlanks(position, wholeCharacterAfter(std::min(line.end, position + reach)));
}

qint64 TextBoundaries::previousWordStart(qint64 position, qint64 reach) const
{
    const Line line = lineAround(position);
    if (position <= line.start)
        return std::max<qint64>(0, position - 1);
    return backOverBlanksAndWord(position,
                                 wholeCharacterBefore(std::max(line.start, position - reach)));
}

// The start is where a move by words back from just after the caret stops, so that a caret at
// the end of a word, as a click on the right half of its last letter puts it, marks that word.
TextBoundaries::Range TextBoundaries::wordAtCaret(qint64 position, qint64 reach) const
{
    const Line line = lineAround(position);
    qint64 start = position;
    if (position == line.end && position > line.start &&
        kindOf(m_buffer.unitAt(position - 1)) != Kind::letter)
        return {position, position};
    if (position > line.start) {
        const qint64 after = std::min(line.end, position + 1);
        start =
            backOverBlanksAndWord(after, wholeCharacterBefore(std::max(line.start, after - reach)));
    }
    const qint64 limit = wholeCharacterAfter(std::min(line.end, position + reach));
    if (start == limit)
        return {start, start};
    const Kind kind = kindOf(m_buffer.unitAt(start));
    return {start, kind == Kind::blank ? start : skippedForward(start, limit, kind)};
}
