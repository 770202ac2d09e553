/*
 * Turns input method events into buffer edits and a provisional composition, and answers the input
 * method's queries about the text around the caret. Committed text goes through the view into the
 * buffer, while preedit text is held here and handed to the layout cache at the caret's position.
 * Offsets exchanged with the input method count from a window around the caret within its line, so
 * queries and selection requests must share the same start.
 */
#include "TextInputMethod.h"

#include "TextCursor.h"
#include "TextLayoutCache.h"

#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QTextCharFormat>

TextInputMethod::TextInputMethod(View &view, const TextBuffer &buffer, const TextCursor &cursor,
                                 TextLayoutCache &layouts)
    : m_view(view)
    , m_buffer(buffer)
    , m_cursor(cursor)
    , m_layouts(layouts)
{}

void TextInputMethod::event(const QInputMethodEvent &event)
{
    // The commit is applied before the new preedit is installed. Without a commit, a starting
    // composition first removes the selection it takes the place of.
    if (!event.commitString().isEmpty() || event.replacementLength() > 0) {
        qint64 from = m_cursor.selectionStart();
        qint64 to = m_cursor.selectionEnd();
        // The replacement range is relative to the caret and applies only without a selection;
        // otherwise the selection is replaced. With the caret at 10, start -3 and length 3 give 7
        // to 10. Clamping keeps both ends inside the buffer.
        if (event.replacementLength() > 0 && !m_cursor.hasSelection()) {
            from = std::clamp<qint64>(m_cursor.position() + event.replacementStart(), 0,
                                      m_buffer.length());
            to = std::clamp<qint64>(from + event.replacementLength(), from, m_buffer.length());
        }
        m_view.replace(from, to, event.commitString(), TextBuffer::EditKind::typing);
    } else if (!event.preeditString().isEmpty() && m_cursor.hasSelection()) {
        m_view.replace(m_cursor.selectionStart(), m_cursor.selectionEnd(), {},
                       TextBuffer::EditKind::other);
    }
    QList<QTextLayout::FormatRange> formats;
    m_caret = 0;
    m_caretShown = true;
    for (const QInputMethodEvent::Attribute &attribute : event.attributes()) {
        if (attribute.type == QInputMethodEvent::TextFormat) {
            const QTextCharFormat format = attribute.value.value<QTextFormat>().toCharFormat();
            if (format.isValid())
                formats.append({attribute.start, attribute.length, format});
        } else if (attribute.type == QInputMethodEvent::Cursor) {
            m_caret = attribute.start;
            m_caretShown = attribute.length != 0;
        } else if (attribute.type == QInputMethodEvent::Selection &&
                   event.preeditString().isEmpty()) {
            // Computed after any replacement above, since the window follows the caret.
            const qint64 from = surroundingStart();
            m_view.select(from + attribute.start, from + attribute.start + attribute.length);
        }
    }
    m_preedit = event.preeditString();
    if (m_preedit.isEmpty())
        m_caret = 0;
    // Reads the position afresh, because the edits and selection above can move the caret.
    m_layouts.setPreedit(m_cursor.position(), m_preedit, formats);
    m_view.compositionShown();
}

void TextInputMethod::commit()
{
    if (m_preedit.isEmpty())
        return;
    // This can deliver an event that re-enters event() and empties m_preedit. If it doesn't, the
    // leftover composition is dropped below without entering the buffer.
    QGuiApplication::inputMethod()->commit();
    if (m_preedit.isEmpty())
        return;
    m_preedit.clear();
    m_caret = 0;
    m_caretShown = true;
    m_layouts.setPreedit(m_cursor.position(), {}, {});
    m_view.compositionEnded();
}

// The composition goes where the caret goes, as after a paste or an edit before it by assistive
// technology, so that it is committed where it is shown.
void TextInputMethod::caretMoved()
{
    m_layouts.movePreedit(m_cursor.position());
    QGuiApplication::inputMethod()->update(Qt::ImQueryInput);
}

int TextInputMethod::offsetAt(const QPointF &point) const
{
    if (m_preedit.isEmpty())
        return -1;
    const QRect row = m_view.caretRowRect();
    if (point.y() < row.top() || point.y() > row.bottom())
        return -1;
    // On the composition's row the positions count its units too.
    const qint64 offset = m_view.positionAt(point) - m_cursor.position();
    // Both ends count as inside: a preedit of 4 units accepts offsets 0 to 4, and 5 gives -1.
    return offset >= 0 && offset <= m_preedit.size() ? int(offset) : -1;
}

std::optional<QVariant> TextInputMethod::query(Qt::InputMethodQuery query) const
{
    const qint64 position = m_cursor.position();
    const qint64 from = surroundingStart();
    const qint64 to = surroundingEnd();
    switch (query) {
    case Qt::ImCursorPosition:
        return int(position - from);
    case Qt::ImAnchorPosition:
        // An anchor outside the window is pulled to its edge: with a window of 100 to 150, an
        // anchor at 40 is reported as 0.
        return int(std::clamp(m_cursor.anchor(), from, to) - from);
    case Qt::ImSurroundingText:
        return m_buffer.text(from, to - from);
    case Qt::ImTextBeforeCursor:
        return m_buffer.text(from, position - from);
    case Qt::ImTextAfterCursor:
        return m_buffer.text(position, to - position);
    case Qt::ImCurrentSelection: {
        const qint64 start = std::clamp(m_cursor.selectionStart(), from, to);
        return m_buffer.text(start, std::clamp(m_cursor.selectionEnd(), from, to) - start);
    }
    case Qt::ImAbsolutePosition:
        return qlonglong(position);
    case Qt::ImMaximumTextLength:
        // An empty QVariant is still an answer, unlike nullopt, which marks the query as not
        // handled here.
        return QVariant();
    default:
        return std::nullopt;
    }
}

qint64 TextInputMethod::surroundingStart() const
{
    const qint64 position = m_cursor.position();
    return std::max(m_buffer.lineStart(m_buffer.lineAt(position)), position - surroundingReach);
}

qint64 TextInputMethod::surroundingEnd() const
{
    const qint64 position = m_cursor.position();
    const qint64 line = m_buffer.lineAt(position);
    const qint64 lineEnd = m_buffer.lineStart(line) + m_buffer.lineLength(line);
    // Stops at the line's end even when the reach goes further, so the window never spans two
    // lines.
    return std::min(lineEnd, position + surroundingReach);
}
