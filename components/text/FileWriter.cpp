#include "FileWriter.h"

#include "CodePage.h"

#include <algorithm>
#include <cstring>

namespace TextModel {

namespace {

// The most units handed to the code page at once.
constexpr qsizetype encodeBatchUnits = 64 * 1024;
// What goes to the sink at once at least, unless the text ends.
constexpr qsizetype gatheredBytes = 64 * 1024;

} // namespace

FileWriter::FileWriter(const CodePage &codePage, const std::function<void(QByteArrayView)> *sink)
    : m_codePage(codePage)
    , m_sink(sink)
{
    m_batch.reserve(encodeBatchUnits);
}

void FileWriter::addUnits(const char16_t *units, qint64 count)
{
    while (count > 0) {
        const qint64 room = encodeBatchUnits - m_batch.size();
        const qint64 taken = std::min(room, count);
        m_batch.append(QStringView(units, qsizetype(taken)));
        units += taken;
        count -= taken;
        if (m_batch.size() == encodeBatchUnits)
            flush(true);
    }
}

void FileWriter::addOriginal(const char *bytes, qint64 count, qint64 loneLineFeeds)
{
    flush(false);
    if (!m_sink) {
        m_size += count + loneLineFeeds;
        return;
    }
    if (loneLineFeeds == 0) {
        deliver(QByteArrayView(bytes, qsizetype(count)));
        return;
    }
    m_out.resize(0);
    const char *end = bytes + count;
    const char *from = bytes;
    for (const char *scan = bytes; scan < end;) {
        const auto *lf = static_cast<const char *>(std::memchr(scan, '\n', end - scan));
        if (!lf)
            break;
        if (lf == bytes || lf[-1] != '\r') {
            m_out.append(from, lf - from);
            m_out.append('\r');
            from = lf;
        }
        scan = lf + 1;
    }
    m_out.append(from, end - from);
    deliver(m_out);
}

void FileWriter::finish()
{
    flush(false);
    sendPending();
}

bool FileWriter::endsWithHighSurrogate() const
{
    return !m_batch.isEmpty() && m_batch.back().isHighSurrogate();
}

// The lone high surrogate at its end waits for what follows unless the text ends here.
void FileWriter::flush(bool moreFollows)
{
    if (m_batch.isEmpty())
        return;
    QChar kept;
    const bool keep = moreFollows && m_batch.back().isHighSurrogate();
    if (keep) {
        kept = m_batch.back();
        m_batch.chop(1);
    }
    const QByteArray encoded = m_codePage.encode(m_batch);
    m_out.resize(0);
    const char *from = encoded.constData();
    const char *end = from + encoded.size();
    while (const auto *lf = static_cast<const char *>(std::memchr(from, '\n', end - from))) {
        m_out.append(from, lf - from);
        m_out.append("\r\n", 2);
        from = lf + 1;
    }
    m_out.append(from, end - from);
    m_batch.resize(0);
    if (keep)
        m_batch.append(kept);
    deliver(m_out);
}

// Small stretches, as many edits leave, are gathered into larger blocks, since each block
// costs the sink a write to the file.
void FileWriter::deliver(QByteArrayView bytes)
{
    m_size += bytes.size();
    if (!m_sink || bytes.isEmpty())
        return;
    if (bytes.size() >= gatheredBytes) {
        sendPending();
        (*m_sink)(bytes);
        return;
    }
    if (m_pending.size() + bytes.size() > gatheredBytes)
        sendPending();
    m_pending.append(bytes);
}

void FileWriter::sendPending()
{
    if (m_pending.isEmpty())
        return;
    (*m_sink)(m_pending);
    m_pending.resize(0);
}

} // namespace TextModel
