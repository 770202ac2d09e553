/*
 * Answers assistive technology's questions about a TextView and carries out its edits, through
 * Qt's text interfaces. Offsets arrive as int while the view and its buffer count in qint64, so
 * they are clamped to the text on the way in and capped at INT_MAX on the way out. Questions about
 * a character, word, sentence, row or paragraph become a range in itemAt, itemBefore or itemAfter,
 * and textOf turns that range into a string with two offsets. Edits all pass through replaceText.
 */
#include "TextViewAccessible.h"

#include "AccessibleText.h"
#include "TextView.h"

#include <QCoreApplication>

#include <algorithm>
#include <climits>

namespace {

QAccessibleInterface *textViewFactory(const QString &className, QObject *object)
{
    // Qt asks with the object's own class name first and then with those of its base classes, so a
    // subclass of TextView is served too. The name match is what makes the cast valid.
    if (className == QLatin1String(TextView::staticMetaObject.className()) && object &&
        object->isWidgetType())
        return new TextViewAccessible(static_cast<TextView *>(object));
    // Null lets Qt go on to other factories and then to the base class.
    return nullptr;
}

// Qt keeps a factory once however often it is installed, and drops its factories as the
// application object goes, so each application object installs it anew.
void installTextViewFactory()
{
    QAccessible::installFactory(textViewFactory);
}

} // namespace

// Whatever program makes views, they read the same to assistive technology with no call of its
// own: the factory is in place as soon as the application object is made, before any view.
Q_COREAPP_STARTUP_FUNCTION(installTextViewFactory)

TextViewAccessible::TextViewAccessible(TextView *view)
    : QAccessibleWidget(view, QAccessible::EditableText)
{}

TextView *TextViewAccessible::view() const
{
    // The constructor accepts nothing but a TextView, so the cast needs no check.
    return static_cast<TextView *>(widget());
}

int TextViewAccessible::clamped(int offset) const
{
    // The count itself is a valid result, being the place after the last unit: in a text of 10, -3
    // gives 0 and 25 gives 10.
    return std::clamp(offset, 0, characterCount());
}

QAccessible::State TextViewAccessible::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    state.editable = true;
    state.multiLine = true;
    state.selectableText = true;
    return state;
}

QString TextViewAccessible::text(QAccessible::Text kind) const
{
    if (kind == QAccessible::Value)
        return text(0, characterCount());
    return QAccessibleWidget::text(kind);
}

void *TextViewAccessible::interface_cast(QAccessible::InterfaceType type)
{
    // The result is a void pointer, so each cast must first move to the right base. A bare `this`
    // could point the caller at another base's part of the object.
    if (type == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface *>(this);
    if (type == QAccessible::EditableTextInterface)
        return static_cast<QAccessibleEditableTextInterface *>(this);
    return QAccessibleWidget::interface_cast(type);
}

void TextViewAccessible::selection(int selectionIndex, int *startOffset, int *endOffset) const
{
    *startOffset = *endOffset = 0;
    // There is at most one selection, so an index other than 0 gets the empty range 0 to 0.
    if (selectionIndex != 0 || !view()->hasSelection())
        return;
    *startOffset = int(std::min<qint64>(view()->selectionStart(), INT_MAX));
    *endOffset = int(std::min<qint64>(view()->selectionEnd(), INT_MAX));
}

int TextViewAccessible::selectionCount() const
{
    return view()->hasSelection() ? 1 : 0;
}

void TextViewAccessible::addSelection(int startOffset, int endOffset)
{
    // With room for one selection, adding one replaces whatever was selected.
    setSelection(0, startOffset, endOffset);
}

void TextViewAccessible::removeSelection(int selectionIndex)
{
    // Selecting from the caret to the caret drops the selection and leaves the caret where it is.
    if (selectionIndex == 0)
        view()->setSelection(view()->position(), view()->position());
}

void TextViewAccessible::setSelection(int selectionIndex, int startOffset, int endOffset)
{
    if (selectionIndex == 0)
        view()->setSelection(clamped(startOffset), clamped(endOffset));
}

int TextViewAccessible::cursorPosition() const
{
    return int(std::min<qint64>(view()->position(), INT_MAX));
}

void TextViewAccessible::setCursorPosition(int position)
{
    view()->setSelection(clamped(position), clamped(position));
}

QString TextViewAccessible::text(int startOffset, int endOffset) const
{
    const int from = clamped(startOffset);
    // A reversed range reads as empty instead of giving a negative length: 7 to 3 becomes 7 to 7.
    const int to = std::max(from, clamped(endOffset));
    return AccessibleText::readable(view()->buffer().text(from, to - from));
}

// An item cut where a question stops reading still holds whole characters.
TextBoundaries::Range TextViewAccessible::wholeCharacters(TextBoundaries::Range item) const
{
    const TextBuffer &buffer = view()->buffer();
    // Both ends move outwards, so nothing asked for is lost. With a pair at units 4 and 5, the
    // range 5 to 9 becomes 4 to 9, and 0 to 5 becomes 0 to 6.
    if (buffer.splitsPair(item.start))
        --item.start;
    if (buffer.splitsPair(item.end))
        ++item.end;
    return item;
}

// A paragraph of millions of units is read only `reach` units either side of the offset asked
// about.
TextBoundaries::Range TextViewAccessible::paragraphAround(qint64 offset) const
{
    const TextBuffer &buffer = view()->buffer();
    const qint64 line = buffer.lineAt(offset);
    const qint64 lineStart = buffer.lineStart(line);
    const qint64 lineEnd = lineStart + buffer.lineLength(line);
    // In a line longer than the reach, the range depends on the offset. Were the reach 1000,
    // offset 3000 in a line from 0 to 5000 would give 2000 to 4000.
    return wholeCharacters({std::max(lineStart, offset - TextBoundaries::reach),
                            std::min(lineEnd, offset + TextBoundaries::reach)});
}

// A row broken at white space leaves its last blank out, as the caret at the row's end stands
// before it.
TextBoundaries::Range TextViewAccessible::rowAt(qint64 offset) const
{
    const TextBuffer &buffer = view()->buffer();
    TextBoundaries::Range row = view()->rowAround(offset);
    const qint64 line = buffer.lineAt(row.start);
    // The line's last row keeps a trailing blank, as no break follows it. If "hello world" breaks
    // after the blank, its first row goes from 0 to 6 and is cut to 0 to 5.
    const bool lastOfLine = row.end == buffer.lineStart(line) + buffer.lineLength(line);
    if (!lastOfLine && row.end > row.start && QChar::isSpace(buffer.unitAt(row.end - 1)))
        --row.end;
    return row;
}

TextBoundaries::Range TextViewAccessible::itemAt(qint64 offset,
                                                 QAccessible::TextBoundaryType boundaryType) const
{
    const TextBuffer &buffer = view()->buffer();
    const TextBoundaries boundaries(buffer);
    switch (boundaryType) {
    case QAccessible::CharBoundary:
        // A line break is an item of its own, one unit long.
        if (offset < buffer.length() && buffer.unitAt(offset) == u'\n')
            return {offset, offset + 1};
        return boundaries.itemAt(offset, QTextBoundaryFinder::Grapheme);
    case QAccessible::WordBoundary:
        return wholeCharacters(boundaries.wordAtCaret(offset, TextBoundaries::reach));
    case QAccessible::SentenceBoundary: {
        // At a line's end, its last sentence.
        const qint64 line = buffer.lineAt(offset);
        const bool atLineEnd = offset == buffer.lineStart(line) + buffer.lineLength(line);
        // In "Hi. Go on." offset 10 is the line's end, so the sentence is looked up at 9 and the
        // answer is 4 to 10. An empty line has no unit before the offset to ask about and takes
        // the ordinary path.
        if (atLineEnd && offset > buffer.lineStart(line))
            return {boundaries.itemAt(offset - 1, QTextBoundaryFinder::Sentence).start, offset};
        return boundaries.itemAt(offset, QTextBoundaryFinder::Sentence);
    }
    case QAccessible::ParagraphBoundary:
        return paragraphAround(offset);
    case QAccessible::LineBoundary:
        return rowAt(offset);
    case QAccessible::NoBoundary:
        break;
    }
    return {0, buffer.length()};
}

std::optional<TextBoundaries::Range>
TextViewAccessible::itemBefore(qint64 offset, QAccessible::TextBoundaryType boundaryType) const
{
    const TextBuffer &buffer = view()->buffer();
    // A long paragraph's range may begin at the reach, and the unit before that is still in the
    // same paragraph. The line's true start avoids this: in "ab\ncd", offset 4 gives start 3, and
    // asking at 2 finds "ab".
    const qint64 start = boundaryType == QAccessible::ParagraphBoundary
                             ? buffer.lineStart(buffer.lineAt(offset))
                             : itemAt(offset, boundaryType).start;
    if (start == 0)
        return std::nullopt;
    return itemAt(start - 1, boundaryType);
}

// The first item after the one at offset that is not that one again: the editor's words take
// the white space after a word as part of it, and a paragraph or a row ends before the unit
// that parts it from the next.
std::optional<TextBoundaries::Range>
TextViewAccessible::itemAfter(qint64 offset, QAccessible::TextBoundaryType boundaryType) const
{
    const TextBuffer &buffer = view()->buffer();
    const TextBoundaries::Range at = itemAt(offset, boundaryType);
    qint64 next = at.end;
    switch (boundaryType) {
    case QAccessible::CharBoundary:
        // After the last character comes the empty one at the text's end.
        if (at.start == at.end)
            return std::nullopt;
        return itemAt(next, boundaryType);
    case QAccessible::WordBoundary: {
        const TextBoundaries boundaries(buffer);
        // The first try asks where the current word ends, the second at the next word's start. A
        // candidate starting before that end overlaps the current word. Comparing both ends
        // matters when the current item is empty, since its repeat would pass the first test.
        for (int step = 0; step < 2; ++step) {
            const TextBoundaries::Range candidate = itemAt(next, boundaryType);
            if (candidate.start >= at.end &&
                (candidate.start != at.start || candidate.end != at.end))
                return candidate;
            if (next >= buffer.length())
                return std::nullopt;
            next = boundaries.nextWordStart(next, TextBoundaries::reach);
        }
        // What lies ahead is longer than a question reads: the reader gets on from there.
        return TextBoundaries::Range{next, next};
    }
    case QAccessible::SentenceBoundary:
        // Within a line the next sentence starts where this one ends. At the line's end the search
        // moves to the next line: in "One. Two.\nThree", offset 6 lies in 5 to 9, unit 9 is the
        // break, and the search goes on at 10.
        if (next < buffer.length() && buffer.unitAt(next) != u'\n')
            break;
        [[fallthrough]];
    case QAccessible::ParagraphBoundary: {
        const qint64 line = buffer.lineAt(offset);
        if (line + 1 >= buffer.lineCount())
            return std::nullopt;
        next = buffer.lineStart(line + 1);
        break;
    }
    case QAccessible::LineBoundary:
        // The row's uncut end is needed here. rowAt may have left out the last blank, and asking
        // there would find the same row again.
        next = view()->rowAround(offset).end;
        if (next < buffer.length() && buffer.unitAt(next) == u'\n')
            ++next;
        break;
    case QAccessible::NoBoundary:
        return std::nullopt;
    }
    // Characters and words have returned by now; for the other kinds, no item is reported as
    // starting at the text's end.
    if (next >= buffer.length())
        return std::nullopt;
    return itemAt(next, boundaryType);
}

QString TextViewAccessible::textOf(std::optional<TextBoundaries::Range> item, int *startOffset,
                                   int *endOffset) const
{
    // Offsets of -1 mean there is no such item, whereas an empty item has two equal offsets within
    // the text.
    if (!item) {
        *startOffset = *endOffset = -1;
        return QString();
    }
    *startOffset = clamped(int(std::min<qint64>(item->start, INT_MAX)));
    *endOffset = clamped(int(std::min<qint64>(item->end, INT_MAX)));
    return text(*startOffset, *endOffset);
}

QString TextViewAccessible::textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                         int *startOffset, int *endOffset) const
{
    // The offset just past the last unit is accepted, since the caret can stand there. The check
    // comes first because itemAt takes the offset unclamped.
    if (offset < 0 || offset > characterCount())
        return textOf(std::nullopt, startOffset, endOffset);
    return textOf(itemAt(offset, boundaryType), startOffset, endOffset);
}

QString TextViewAccessible::textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                             int *startOffset, int *endOffset) const
{
    if (offset < 0 || offset > characterCount())
        return textOf(std::nullopt, startOffset, endOffset);
    return textOf(itemBefore(offset, boundaryType), startOffset, endOffset);
}

QString TextViewAccessible::textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                            int *startOffset, int *endOffset) const
{
    if (offset < 0 || offset > characterCount())
        return textOf(std::nullopt, startOffset, endOffset);
    return textOf(itemAfter(offset, boundaryType), startOffset, endOffset);
}

int TextViewAccessible::characterCount() const
{
    return int(std::min<qint64>(view()->buffer().length(), INT_MAX));
}

QRect TextViewAccessible::characterRect(int offset) const
{
    // The view answers in viewport coordinates and the caller expects screen ones, so the corner
    // is mapped and the size kept.
    const QRect rect = view()->characterRect(clamped(offset));
    return QRect(view()->viewport()->mapToGlobal(rect.topLeft()), rect.size());
}

int TextViewAccessible::offsetAtPoint(const QPoint &point) const
{
    const QPoint local = view()->viewport()->mapFromGlobal(point);
    // A point outside the viewport is answered with -1 before the view is asked for the character
    // there.
    if (!view()->viewport()->rect().contains(local))
        return -1;
    return int(std::min<qint64>(view()->characterAt(local), INT_MAX));
}

void TextViewAccessible::scrollToSubstring(int startIndex, int endIndex)
{
    // The start comes last so that it has the final say on scrolling when the whole range doesn't
    // fit.
    view()->ensureVisible(clamped(endIndex));
    view()->ensureVisible(clamped(startIndex));
}

QString TextViewAccessible::attributes(int offset, int *startOffset, int *endOffset) const
{
    Q_UNUSED(offset);
    // One font and one colour for the whole text.
    *startOffset = 0;
    *endOffset = characterCount();
    return QString();
}

void TextViewAccessible::deleteText(int startOffset, int endOffset)
{
    replaceText(startOffset, endOffset, QString());
}

void TextViewAccessible::insertText(int offset, const QString &text)
{
    // An empty range removes nothing. The offset is clamped in replaceText, so inserting at 50 in
    // a text of 10 units appends.
    replaceText(offset, offset, text);
}

void TextViewAccessible::replaceText(int startOffset, int endOffset, const QString &text)
{
    const int from = clamped(startOffset);
    // A reversed range shrinks to its start, so the new text goes in there and nothing in the
    // range is taken out.
    view()->replaceAround(from, std::max(from, clamped(endOffset)), text);
}
