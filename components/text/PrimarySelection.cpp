#include "PrimarySelection.h"

#include "TextView.h"

#include <new>

PrimarySelection::PrimarySelection(const TextBuffer &buffer, qint64 from, qint64 to)
    : m_buffer(&buffer)
    , m_from(from)
    , m_to(to)
{}

void PrimarySelection::keep()
{
    if (!m_buffer || m_kept)
        return;
    try {
        m_kept = m_buffer->part(m_from, m_to - m_from);
        m_buffer = &*m_kept;
        m_to -= m_from;
        m_from = 0;
    } catch (const std::bad_alloc &) {
        // A text too large to keep is not offered; the edit that comes next must not fail.
        m_buffer = nullptr;
    }
}

QStringList PrimarySelection::formats() const
{
    return {QStringLiteral("text/plain"), TextView::exactTextType};
}

QVariant PrimarySelection::retrieveData(const QString &type, QMetaType preferredType) const
{
    const_cast<PrimarySelection *>(this)->read();
    return QMimeData::retrieveData(type, preferredType);
}

// Asked for once, the text stays as it was then, as for every other offer.
void PrimarySelection::read()
{
    if (!m_buffer)
        return;
    try {
        TextView::putText(*this, m_buffer->text(m_from, m_to - m_from));
    } catch (const std::bad_alloc &) {
        // Another program gets nothing rather than this one failing.
    }
    m_buffer = nullptr;
    m_kept.reset();
}
