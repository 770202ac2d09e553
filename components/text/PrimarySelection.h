#pragma once

#include <QMimeData>

class TextBuffer;

// The marked text of a view as the X11 primary selection. Marking changes it with every key, and
// the marked text may be most of a large file, so it is offered at once but read from the text
// only when another program asks for it. Before the text changes or goes, keep() takes it as it
// is then.
class PrimarySelection : public QMimeData {
public:
    PrimarySelection(const TextBuffer &buffer, qint64 from, qint64 to);

    void keep();
    QStringList formats() const override;

protected:
    QVariant retrieveData(const QString &type, QMetaType preferredType) const override;

private:
    const TextBuffer *m_buffer;
    qint64 m_from;
    qint64 m_to;
};
