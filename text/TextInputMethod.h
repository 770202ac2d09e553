#pragma once

#include "TextBuffer.h"

#include <QRect>
#include <QString>
#include <QVariant>

#include <optional>

class QInputMethodEvent;
class TextCursor;
class TextLayoutCache;

// What an input method does in a view and reads of it: it enters text at the caret or over the
// selection, shows the text it is composing in place, at the caret, with the caret it puts in
// that text, and reads the text around the caret. The composition goes where the caret goes and
// ends where a click or a drop elsewhere ends it.
class TextInputMethod {
public:
    // What the input method asks of the view it works in.
    class View {
    public:
        virtual void replace(qint64 from, qint64 to, QStringView text,
                             TextBuffer::EditKind kind) = 0;
        virtual void select(qint64 anchor, qint64 position) = 0;
        // The composition changed the rows of the caret's line, which is to be shown.
        virtual void compositionShown() = 0;
        virtual void compositionEnded() = 0;
        virtual qint64 positionAt(const QPointF &point) const = 0;
        // The rectangle of a caret at the caret's place before the composition.
        virtual QRect caretRowRect() const = 0;

    protected:
        ~View() = default;
    };

    // The text around the caret that the input method reads, at most.
    static constexpr int surroundingReach = 512;

    TextInputMethod(View &view, const TextBuffer &buffer, const TextCursor &cursor,
                    TextLayoutCache &layouts);

    void event(const QInputMethodEvent &event);
    // Ends the composition where it stands: the input method enters what it shows, and whatever
    // it leaves is dropped.
    void commit();
    // The caret moved: the composition goes with it, and the input method reads anew.
    void caretMoved();
    // Where a point of the view falls in the composition, counted from its start; -1 outside it.
    int offsetAt(const QPointF &point) const;
    // The answer to a question about the text, or none where the question is not about the text.
    std::optional<QVariant> query(Qt::InputMethodQuery query) const;

    // The caret in the composition, from its start, and whether it shows.
    int caretOffset() const { return m_caret; }
    bool caretShown() const { return m_caretShown; }

private:
    // The input method sees the caret's line, or a stretch of it around the caret on a long one,
    // as it never needs more; its positions count from the start of that stretch.
    qint64 surroundingStart() const;
    qint64 surroundingEnd() const;

    View &m_view;
    const TextBuffer &m_buffer;
    const TextCursor &m_cursor;
    TextLayoutCache &m_layouts;
    QString m_preedit;
    int m_caret = 0;
    bool m_caretShown = true;
};
