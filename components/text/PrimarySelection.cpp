#include "PrimarySelection.h"

#include "TextBuffer.h"
#include "TextView.h"

#include <new>

PrimarySelection::PrimarySelection(const TextBuffer &buffer, qint64 from, qint64 to)
    : m_buffer(&buffer)
    , m_from(from)
    , m_to(to)
{}

void PrimarySelection::keep()
{
    if (!m_buffer)
        return;
    try {
        TextView::putText(*this, m_buffer->text(m_from, m_to - m_from));
    } catch (const std::bad_alloc &) {
        // A text too large to copy is not offered; the edit that comes next must not fail.
    }
    m_buffer = nullptr;
}

QStringList PrimarySelection::formats() const
{
    return {QStringLiteral("text/plain"), TextView::exactTextType};
}

QVariant PrimarySelection::retrieveData(const QString &type, QMetaType preferredType) const
{
    // Asked for once, the text stays as it was then, as for every other offer.
    const_cast<PrimarySelection *>(this)->keep();
    return QMimeData::retrieveData(type, preferredType);
}
