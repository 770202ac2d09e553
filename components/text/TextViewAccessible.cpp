/*
 * Presents a TextView to assistive technology as an editable text of many lines, reading the
 * answers from the view and its buffer when they are asked for. The buffer counts in qint64 but
 * the interface in int, so offsets coming in are clamped or refused and positions going out are
 * cut at INT_MAX. The questions for the text at, before and after an offset find their stretch
 * with itemAt() and turn it into text and offsets with textOf(). Edits all go through
 * replaceText().
 */
#include "TextViewAccessible.h"

#include "TextView.h"

#include <algorithm>
#include <climits>

namespace {

// Qt also asks with the names of an object's base classes, so a class derived from TextView gets
// this interface too unless a factory answers for its own name. Null leaves the object to other
// factories.
QAccessibleInterface *textViewFactory(const QString &className, QObject *object)
{
    if (className == QLatin1String(TextView::staticMetaObject.className()) && object &&
        object->isWidgetType())
        return new TextViewAccessible(static_cast<TextView *>(object));
    return nullptr;
}

} // namespace

TextViewAccessible::TextViewAccessible(TextView *view)
    : QAccessibleWidget(view, QAccessible::EditableText)
{}

void TextViewAccessible::install()
{
    // The initializer of a local static runs once, so further calls do not install the factory
    // again.
    static const bool installed = [] {
        QAccessible::installFactory(textViewFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

TextView *TextViewAccessible::view() const
{
    return static_cast<TextView *>(widget());
}

int TextViewAccessible::clamped(int offset) const
{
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
    // The casts are needed: each base has its own address within the object, and the void pointer
    // returned carries no type to adjust it by later.
    if (type == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface *>(this);
    if (type == QAccessible::EditableTextInterface)
        return static_cast<QAccessibleEditableTextInterface *>(this);
    return QAccessibleWidget::interface_cast(type);
}

void TextViewAccessible::selection(int selectionIndex, int *startOffset, int *endOffset) const
{
    *startOffset = *endOffset = 0;
    if (selectionIndex != 0 || !view()->hasSelection())
        return;
    *startOffset = int(std::min<qint64>(view()->selectionStart(), INT_MAX));
    *endOffset = int(std::min<qint64>(view()->selectionEnd(), INT_MAX));
}

int TextViewAccessible::selectionCount() const
{
    return view()->hasSelection() ? 1 : 0;
}

// The view has a single selection, so adding one replaces what was selected.
void TextViewAccessible::addSelection(int startOffset, int endOffset)
{
    setSelection(0, startOffset, endOffset);
}

// Collapses the selection onto the caret, which stays where it is.
void TextViewAccessible::removeSelection(int selectionIndex)
{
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
    // A range given backwards becomes empty: 5 to 3 is read as 5 to 5.
    const int to = std::max(from, clamped(endOffset));
    return TextView::readableText(view()->buffer().text(from, to - from));
}

// Takes offsets from 0 to the length of the text, the length included.
TextBoundaries::Range TextViewAccessible::itemAt(qint64 offset,
                                                 QAccessible::TextBoundaryType boundaryType) const
{
    const TextBuffer &buffer = view()->buffer();
    const qint64 line = buffer.lineAt(offset);
    const TextBoundaries::Range paragraph{buffer.lineStart(line),
                                          buffer.lineStart(line) + buffer.lineLength(line)};
    // An LF lies just past the end of its line, where TextBoundaries would find only an empty
    // range, so it is made an item of its own. In "ab\ncd" offset 2 gives 2 to 3, while offset 5
    // is the end of the text and has no LF.
    const bool atLineBreak = offset == paragraph.end && offset < buffer.length();
    const TextBoundaries boundaries(buffer);
    switch (boundaryType) {
    case QAccessible::CharBoundary:
    case QAccessible::WordBoundary:
    case QAccessible::SentenceBoundary:
        if (atLineBreak)
            return {offset, offset + 1};
        break;
    // A line is a row as the view has it, while a paragraph is a line of the buffer, up to its LF.
    case QAccessible::LineBoundary:
        return view()->rowAround(offset);
    case QAccessible::ParagraphBoundary:
        return paragraph;
    case QAccessible::NoBoundary:
        return {0, buffer.length()};
    }
    if (boundaryType == QAccessible::CharBoundary)
        return boundaries.itemAt(offset, QTextBoundaryFinder::Grapheme);
    if (boundaryType == QAccessible::WordBoundary)
        return boundaries.itemAt(offset, QTextBoundaryFinder::Word);
    return boundaries.itemAt(offset, QTextBoundaryFinder::Sentence);
}

QString TextViewAccessible::textOf(TextBoundaries::Range item, int *startOffset,
                                   int *endOffset) const
{
    *startOffset = clamped(int(std::min<qint64>(item.start, INT_MAX)));
    *endOffset = clamped(int(std::min<qint64>(item.end, INT_MAX)));
    return text(*startOffset, *endOffset);
}

QString TextViewAccessible::textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                         int *startOffset, int *endOffset) const
{
    *startOffset = *endOffset = -1;
    // The offset just after the last unit is allowed, as the caret can stand there. A refused
    // offset leaves both results at -1.
    if (offset < 0 || offset > characterCount())
        return QString();
    return textOf(itemAt(offset, boundaryType), startOffset, endOffset);
}

QString TextViewAccessible::textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                             int *startOffset, int *endOffset) const
{
    *startOffset = *endOffset = -1;
    if (offset < 0 || offset > characterCount())
        return QString();
    const TextBoundaries::Range at = itemAt(offset, boundaryType);
    if (at.start == 0)
        return QString();
    // The item before is the one holding the unit just before this one's start. By words in "ab
    // cd", offset 3 is in 3 to 5, so the unit at 2 is asked for and the space, 2 to 3, is
    // returned.
    return textOf(itemAt(at.start - 1, boundaryType), startOffset, endOffset);
}

QString TextViewAccessible::textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                            int *startOffset, int *endOffset) const
{
    *startOffset = *endOffset = -1;
    if (offset < 0 || offset > characterCount())
        return QString();
    const TextBoundaries::Range at = itemAt(offset, boundaryType);
    // Steps on from the end of this item until one is found that starts there or later. By
    // paragraphs in "ab\ncd", offset 0 gives 0 to 2; position 2 is the LF and gives 0 to 2 again,
    // and position 3 gives 3 to 5.
    TextBoundaries::Range after = at;
    // A line and a paragraph leave their line break out: the next one starts after it.
    for (qint64 next = at.end; after.start < at.end && next <= at.end + 1; ++next) {
        if (next >= characterCount())
            return QString();
        after = itemAt(next, boundaryType);
    }
    return textOf(after, startOffset, endOffset);
}

int TextViewAccessible::characterCount() const
{
    // In a longer text only the first INT_MAX units can be reached through this interface.
    return int(std::min<qint64>(view()->buffer().length(), INT_MAX));
}

QRect TextViewAccessible::characterRect(int offset) const
{
    const QRect rect = view()->characterRect(clamped(offset));
    // The view answers in the viewport's coordinates, the interface in those of the screen;
    // offsetAtPoint() converts the other way.
    return QRect(view()->viewport()->mapToGlobal(rect.topLeft()), rect.size());
}

int TextViewAccessible::offsetAtPoint(const QPoint &point) const
{
    const QPoint local = view()->viewport()->mapFromGlobal(point);
    if (!view()->viewport()->rect().contains(local))
        return -1;
    return int(std::min<qint64>(view()->characterAt(local), INT_MAX));
}

void TextViewAccessible::scrollToSubstring(int startIndex, int endIndex)
{
    // The start comes last so that it is the end left in view when the two do not fit together.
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
    replaceText(offset, offset, text);
}

// An empty range makes this an insertion and an empty text a deletion. A range given backwards
// removes nothing, and the text goes in at its start offset.
void TextViewAccessible::replaceText(int startOffset, int endOffset, const QString &text)
{
    const int from = clamped(startOffset);
    view()->replaceAround(from, std::max(from, clamped(endOffset)), text);
}
