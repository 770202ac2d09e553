#include "TextViewAccessible.h"

#include "TextView.h"

#include <algorithm>
#include <climits>

namespace {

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

void TextViewAccessible::addSelection(int startOffset, int endOffset)
{
    setSelection(0, startOffset, endOffset);
}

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
    const int to = std::max(from, clamped(endOffset));
    return TextView::readableText(view()->buffer().text(from, to - from));
}

int TextViewAccessible::characterCount() const
{
    return int(std::min<qint64>(view()->buffer().length(), INT_MAX));
}

// The box of a character reaches from the caret before it to the caret after it, where both are
// on one row.
QRect TextViewAccessible::characterRect(int offset) const
{
    const TextBuffer &buffer = view()->buffer();
    const qint64 at = clamped(offset);
    QRect rect = view()->positionRect(at);
    qint64 next = at + 1;
    if (next < buffer.length() && QChar::isHighSurrogate(buffer.unitAt(at)) &&
        QChar::isLowSurrogate(buffer.unitAt(next)))
        ++next;
    if (next <= buffer.length()) {
        const QRect after = view()->positionRect(next);
        if (after.top() == rect.top() && after.left() != rect.left())
            rect.setCoords(std::min(rect.left(), after.left()), rect.top(),
                           std::max(rect.left(), after.left()) - 1, rect.bottom());
    }
    return QRect(view()->viewport()->mapToGlobal(rect.topLeft()), rect.size());
}

int TextViewAccessible::offsetAtPoint(const QPoint &point) const
{
    const QPoint local = view()->viewport()->mapFromGlobal(point);
    if (!view()->viewport()->rect().contains(local))
        return -1;
    return int(std::min<qint64>(view()->positionAt(local), INT_MAX));
}

void TextViewAccessible::scrollToSubstring(int startIndex, int endIndex)
{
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

void TextViewAccessible::replaceText(int startOffset, int endOffset, const QString &text)
{
    const int from = clamped(startOffset);
    view()->replaceAround(from, std::max(from, clamped(endOffset)), text);
}
