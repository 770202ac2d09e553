/*
 * Turns each edit of a text buffer, and each caret move reported to it, into Qt accessibility
 * events for one view. As an observer of the buffer it is called twice per edit: before, while the
 * text to be removed can still be read, and after, when the events go out. The removed text is
 * carried between the two calls in a member. Caret moves come from the caller instead, once the
 * cursor holds its new state.
 */
#include "TextAccessibleNotices.h"

#include "AccessibleText.h"
#include "TextCursor.h"

#include <QAccessible>
#include <QAccessibleEvent>

#include <climits>

TextAccessibleNotices::TextAccessibleNotices(QObject &view, const TextBuffer &buffer,
                                             const TextCursor &cursor, qint64 toldAtOnce)
    : m_view(&view)
    , m_buffer(buffer)
    , m_cursor(cursor)
    , m_toldAtOnce(toldAtOnce)
{
    // The buffer must outlive this object, as the destructor calls it again to deregister.
    m_buffer.addObserver(this);
}

TextAccessibleNotices::~TextAccessibleNotices()
{
    m_buffer.removeObserver(this);
}

void TextAccessibleNotices::textAboutToChange(const TextBuffer::Change &change)
{
    // Cleared first, so that a removal left unread here cannot be told with an earlier edit's
    // text.
    m_removedText.reset();
    if (QAccessible::isActive() && change.position + change.removed <= INT_MAX &&
        change.removed <= m_toldAtOnce && change.removed > 0)
        m_removedText = AccessibleText::readable(m_buffer.text(change.position, change.removed));
}

void TextAccessibleNotices::textChanged(const TextBuffer::Change &change)
{
    const std::optional<QString> removed = std::exchange(m_removedText, std::nullopt);
    // The larger count covers the end both before and after the edit: at 10, removing 5 and
    // inserting 8 gives 18.
    const bool addressable = change.position + std::max(change.removed, change.inserted) <= INT_MAX;
    if (!QAccessible::isActive() || !addressable)
        return;
    const int at = int(change.position);
    // Units that went unread, too many or before assistive technology was there, are spaces.
    const QString removedText = removed.value_or(QString());
    if (change.removed > 0 && change.inserted > 0 && change.removed <= m_toldAtOnce &&
        change.inserted <= m_toldAtOnce) {
        QAccessibleTextUpdateEvent replacement(
            m_view, at, removed.value_or(QString(qsizetype(change.removed), u' ')),
            AccessibleText::readable(m_buffer.text(change.position, change.inserted)));
        QAccessible::updateAccessibility(&replacement);
        return;
    }
    // The removal goes first, since the insertion's offsets count in the text without it.
    tellRemoval(change.position, change.removed, removedText);
    tellInsertion(change.position, change.inserted);
}

void TextAccessibleNotices::tellRemoval(qint64 position, qint64 removed,
                                        const QString &removedText) const
{
    // Each piece is told at the same position, because the rest moves up once a piece is gone:
    // 2500 units at a limit of 1000 go as 1000, 1000 and 500. The limit must be above zero for the
    // loop to end.
    for (qint64 told = 0; told < removed; told += m_toldAtOnce) {
        const qint64 piece = std::min(m_toldAtOnce, removed - told);
        QAccessibleTextRemoveEvent removal(
            m_view, int(position),
            removedText.size() == removed ? removedText : QString(qsizetype(piece), u' '));
        QAccessible::updateAccessibility(&removal);
    }
}

void TextAccessibleNotices::tellInsertion(qint64 position, qint64 inserted) const
{
    for (qint64 told = 0; told < inserted;) {
        qint64 piece = std::min(m_toldAtOnce, inserted - told);
        // A character of two units is told in one piece.
        if (told + piece < inserted &&
            QChar::isLowSurrogate(m_buffer.unitAt(position + told + piece)))
            ++piece;
        QAccessibleTextInsertEvent insertion(
            m_view, int(position + told),
            AccessibleText::readable(m_buffer.text(position + told, piece)));
        QAccessible::updateAccessibility(&insertion);
        told += piece;
    }
}

void TextAccessibleNotices::caretMoved(qint64 oldPosition, qint64 oldAnchor) const
{
    const qint64 position = m_cursor.position();
    if (!QAccessible::isActive() || position > INT_MAX || m_cursor.anchor() > INT_MAX)
        return;
    if (position != oldPosition) {
        QAccessibleTextCursorEvent moved(m_view, int(position));
        QAccessible::updateAccessibility(&moved);
    }
    // A caret that moves without a mark changes no selection.
    const bool hadSelection = oldPosition != oldAnchor;
    // Ends are compared in order, so a caret and anchor that swap places, 3 and 8 to 8 and 3, tell
    // a caret move but no selection change.
    const bool selectionMoved = std::min(oldPosition, oldAnchor) != m_cursor.selectionStart() ||
                                std::max(oldPosition, oldAnchor) != m_cursor.selectionEnd();
    if ((hadSelection || m_cursor.hasSelection()) && selectionMoved) {
        QAccessibleTextSelectionEvent selection(m_view, int(m_cursor.selectionStart()),
                                                int(m_cursor.selectionEnd()));
        QAccessible::updateAccessibility(&selection);
    }
}
