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

QVariant PrimarySelection::retrieveData(const QString &type, QMetaType) const
{
    if (!m_buffer)
        return {};
    try {
        const QString text = m_buffer->text(m_from, m_to - m_from);
        if (type == TextView::exactTextType)
            return TextView::exactBytesOf(text);
        if (type == QLatin1String("text/plain"))
            return TextView::readableText(text);
    } catch (const std::bad_alloc &) {
        // Another program gets nothing rather than this one failing.
    }
    return {};
}
