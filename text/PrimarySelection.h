#pragma once

#include "TextBuffer.h"

#include <QMimeData>

#include <optional>

// The marked text of a view as the X11 primary selection. Marking changes it with every key, and
// the marked text may be most of a large file, so it is offered at once but read from the text
// only when another program asks for it, and not kept once given. It watches the text: an edit
// elsewhere moves its ends, and before an edit touches the marked text, or the text goes, it
// takes a part of it that shares the file's bytes, so that an edit after marking all of a large
// file copies next to nothing.
class PrimarySelection : public QMimeData, private TextBuffer::Observer {
public:
    PrimarySelection(const TextBuffer &buffer, qint64 from, qint64 to);
    ~PrimarySelection() override;

    QStringList formats() const override;

protected:
    QVariant retrieveData(const QString &type, QMetaType preferredType) const override;

private:
    void textAboutToChange(const TextBuffer::Change &change) override;
    void bufferDestroyed() override;
    void keep();
    void stopWatching();
    QString text() const;

    // The view's text while it is watched, with the ends of the marked text in it.
    const TextBuffer *m_watched;
    std::optional<TextPosition> m_from;
    std::optional<TextPosition> m_to;
    // The part kept of the marked text; none where it could not be kept.
    std::optional<TextBuffer> m_kept;
};
