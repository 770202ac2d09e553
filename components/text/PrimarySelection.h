#pragma once

#include "TextBuffer.h"

#include <QMimeData>

#include <optional>

// The marked text of a view as the X11 primary selection. Marking changes it with every key, and
// the marked text may be most of a large file, so it is offered at once but read from the text
// only when another program asks for it, and not kept once given. Before the text changes or
// goes, keep() takes a part of it that shares the file's bytes, so that an edit after marking all
// of a large file copies next to nothing.
class PrimarySelection : public QMimeData {
public:
    PrimarySelection(const TextBuffer &buffer, qint64 from, qint64 to);

    void keep();
    QStringList formats() const override;

protected:
    QVariant retrieveData(const QString &type, QMetaType preferredType) const override;

private:
    // The view's text or the part kept of it; none where it could not be kept.
    const TextBuffer *m_buffer;
    std::optional<TextBuffer> m_kept;
    qint64 m_from;
    qint64 m_to;
};
