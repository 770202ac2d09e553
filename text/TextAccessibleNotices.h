#pragma once

#include "TextBuffer.h"

#include <optional>

class QObject;
class TextCursor;

// Tells assistive technology of every change of a view's text and of every move of its caret and
// its selection, as it reads the text by offset: what text went and what came, where the caret
// went and what is marked. A change is told in pieces of at most `toldAtOnce` units, far below
// the largest message the accessibility bus passes, and text that went unread is told as so many
// spaces, as the platform's editor (Qt 6.4's QPlainTextEdit) tells it, rather than copied.
// Nothing is told beyond the offsets an int reaches, nor while no assistive technology listens.
class TextAccessibleNotices : private TextBuffer::Observer {
public:
    TextAccessibleNotices(QObject &view, const TextBuffer &buffer, const TextCursor &cursor,
                          qint64 toldAtOnce);
    ~TextAccessibleNotices();
    TextAccessibleNotices(const TextAccessibleNotices &) = delete;
    TextAccessibleNotices &operator=(const TextAccessibleNotices &) = delete;

    // The caret and the mark moved from where they were.
    void caretMoved(qint64 oldPosition, qint64 oldAnchor) const;

private:
    void textAboutToChange(const TextBuffer::Change &change) override;
    void textChanged(const TextBuffer::Change &change) override;
    void tellRemoval(qint64 position, qint64 removed, const QString &removedText) const;
    void tellInsertion(qint64 position, qint64 inserted) const;

    QObject *m_view;
    const TextBuffer &m_buffer;
    const TextCursor &m_cursor;
    const qint64 m_toldAtOnce;
    // What the edit in progress removes.
    std::optional<QString> m_removedText;
};
