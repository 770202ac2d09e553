#include "PrimarySelection.h"

#include "TextMime.h"

#include <new>

PrimarySelection::PrimarySelection(const TextBuffer &buffer, qint64 from, qint64 to)
    : m_watched(&buffer)
{
    // Text typed at either end is no part of what was marked.
    m_from.emplace(buffer, TextPosition::Gravity::after, from);
    m_to.emplace(buffer, TextPosition::Gravity::before, to);
    buffer.addObserver(this);
}

PrimarySelection::~PrimarySelection()
{
    stopWatching();
}

void PrimarySelection::textAboutToChange(const TextBuffer::Change &change)
{
    const qint64 end = change.position + change.removed;
    const bool removesSome = change.position < *m_to && end > *m_from;
    const bool insertsInside = change.position > *m_from && change.position < *m_to;
    if (removesSome || insertsInside)
        keep();
}

void PrimarySelection::bufferDestroyed()
{
    keep();
}

void PrimarySelection::keep()
{
    try {
        m_kept = m_watched->part(*m_from, *m_to - *m_from);
    } catch (const std::bad_alloc &) {
        // A text too large to keep is not offered; the edit that comes next must not fail.
    }
    stopWatching();
}

void PrimarySelection::stopWatching()
{
    if (!m_watched)
        return;
    m_from.reset();
    m_to.reset();
    m_watched->removeObserver(this);
    m_watched = nullptr;
}

QString PrimarySelection::text() const
{
    if (m_watched)
        return m_watched->text(*m_from, *m_to - *m_from);
    return m_kept ? m_kept->text() : QString();
}

QStringList PrimarySelection::formats() const
{
    return {QStringLiteral("text/plain"), TextMime::exactTextType};
}

QVariant PrimarySelection::retrieveData(const QString &type, QMetaType) const
{
    if (!m_watched && !m_kept)
        return {};
    try {
        const QString marked = text();
        if (type == TextMime::exactTextType)
            return TextMime::exactBytesOf(marked);
        if (type == QLatin1String("text/plain"))
            return TextMime::readableText(marked);
    } catch (const std::bad_alloc &) {
        // Another program gets nothing rather than this one failing.
    }
    return {};
}
