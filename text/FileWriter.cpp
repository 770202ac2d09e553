#include "FileWriter.h"

#include "CodePage.h"
#include "FileChunks.h"

#include <algorithm>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace TextModel {

namespace {

// The most units handed to the code page at once.
constexpr qsizetype encodeBatchUnits = 64 * 1024;
// Shorter runs, as edits leave, are gathered and encoded together; longer ones where they are.
constexpr qsizetype gatheredUnits = 1024;
// What goes to the sink at once at least, unless the text ends.
constexpr qsizetype gatheredBytes = 1024 * 1024;
// A stretch of the file's own bytes this long goes to the sink as it is, without a copy.
constexpr qsizetype uncopiedBytes = 16 * 1024;
// The copy below may store up to this many bytes past what it has written.
constexpr qsizetype copySlack = 16;
// Every byte may be an LF that becomes two.
constexpr qsizetype pendingRoom = 2 * gatheredBytes + copySlack;

// Copies bytes to out with a CR put before every LF, or, given the start of their stretch in
// loneSince, only before an LF that no CR of the stretch precedes; returns the end of what it
// wrote. Lines are long, so a block of sixteen bytes without an LF is copied whole; out needs
// room for 2 * count + copySlack bytes.
char *copyWithCarriageReturns(const char *bytes, qsizetype count, char *out, const char *loneSince)
{
    const char *const end = bytes + count;
    auto needsCarriageReturn = [loneSince](const char *lineFeed) {
        return !loneSince || lineFeed == loneSince || lineFeed[-1] != '\r';
    };
#ifdef __SSE2__
    const __m128i lineFeeds = _mm_set1_epi8('\n');
    while (end - bytes >= 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out), block);
        const auto found = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(block, lineFeeds)));
        if (found == 0) {
            bytes += 16;
            out += 16;
            continue;
        }
        const int before = __builtin_ctz(found);
        bytes += before;
        out += before;
        if (needsCarriageReturn(bytes))
            *out++ = '\r';
        *out++ = *bytes++;
    }
#endif
    for (; bytes < end; ++bytes) {
        if (*bytes == '\n' && needsCarriageReturn(bytes))
            *out++ = '\r';
        *out++ = *bytes;
    }
    return out;
}

} // namespace

FileWriter::FileWriter(const CodePage &codePage, const std::function<void(QByteArrayView)> *sink)
    : m_codePage(codePage)
    , m_sink(sink)
{
    m_batch.reserve(encodeBatchUnits);
    if (m_sink)
        m_pending.resize(pendingRoom);
}

void FileWriter::addUnits(const char16_t *units, qint64 count)
{
    if (count <= 0)
        return;
    if (count < gatheredUnits) {
        if (m_batch.size() + count > encodeBatchUnits)
            flushBatch(true);
        m_batch.append(QStringView(units, qsizetype(count)));
        return;
    }
    if (!m_batch.isEmpty()) {
        if (m_batch.back().isHighSurrogate() && QChar::isLowSurrogate(units[0])) {
            m_batch.append(QChar(units[0]));
            ++units;
            --count;
        }
        flushBatch(false);
    }
    while (count > 0) {
        qint64 taken = std::min<qint64>(count, encodeBatchUnits);
        // A high surrogate at the end waits for what follows: its low one may come next.
        if (QChar::isHighSurrogate(units[taken - 1])) {
            if (taken == count) {
                m_batch.append(QChar(units[taken - 1]));
                --count;
            }
            --taken;
        }
        encode(QStringView(units, qsizetype(taken)));
        units += taken;
        count -= taken;
    }
}

void FileWriter::addOriginal(const char *bytes, qint64 count, qint64 loneLineFeeds)
{
    flushBatch(false);
    if (!m_sink) {
        m_size += count + loneLineFeeds;
        return;
    }
    // A long stretch that needs no CR goes to the sink without a copy, and the stretches that
    // follow one another in the file as one block.
    if (loneLineFeeds == 0 && count >= uncopiedBytes) {
        if (m_uncopied.isEmpty() || m_uncopied.data() + m_uncopied.size() != bytes)
            sendPending();
        const char *const start = m_uncopied.isEmpty() ? bytes : m_uncopied.data();
        m_uncopied = QByteArrayView(start, m_uncopied.size() + qsizetype(count));
        m_size += count;
        if (m_uncopied.size() >= gatheredBytes)
            sendPending();
        return;
    }
    put(bytes, count,
        loneLineFeeds == 0 ? CarriageReturns::none : CarriageReturns::beforeLoneLineFeeds);
}

void FileWriter::finish()
{
    flushBatch(false);
    sendPending();
}

bool FileWriter::endsWithHighSurrogate() const
{
    return !m_batch.isEmpty() && m_batch.back().isHighSurrogate();
}

// The lone high surrogate at its end waits for what follows unless the text ends here.
void FileWriter::flushBatch(bool moreFollows)
{
    if (m_batch.isEmpty())
        return;
    const bool keep = moreFollows && m_batch.back().isHighSurrogate();
    const QChar kept = m_batch.back();
    encode(QStringView(m_batch).chopped(keep ? 1 : 0));
    m_batch.resize(0);
    if (keep)
        m_batch.append(kept);
}

void FileWriter::encode(QStringView units)
{
    if (units.isEmpty())
        return;
    const QByteArray encoded = m_codePage.encode(units);
    if (!m_sink) {
        Chunk counted;
        countBreaks(encoded.constData(), encoded.size(), counted);
        m_size += encoded.size() + counted.lineFeeds;
        return;
    }
    put(encoded.constData(), encoded.size(), CarriageReturns::beforeEveryLineFeed);
}

// Small stretches, as many edits leave, are gathered into larger blocks, since each block
// costs the sink a write to the file.
void FileWriter::put(const char *bytes, qint64 count, CarriageReturns carriageReturns)
{
    if (!m_uncopied.isEmpty())
        sendPending();
    const char *const loneSince =
        carriageReturns == CarriageReturns::beforeLoneLineFeeds ? bytes : nullptr;
    while (count > 0) {
        const qsizetype room = pendingRoom - copySlack - m_pendingSize;
        const qsizetype taken =
            std::min<qint64>(count, carriageReturns == CarriageReturns::none ? room : room / 2);
        char *const out = m_pending.data() + m_pendingSize;
        const char *const end =
            carriageReturns == CarriageReturns::none
                ? static_cast<char *>(std::memcpy(out, bytes, std::size_t(taken))) + taken
                : copyWithCarriageReturns(bytes, taken, out, loneSince);
        m_pendingSize += end - out;
        m_size += end - out;
        bytes += taken;
        count -= taken;
        if (m_pendingSize >= gatheredBytes)
            sendPending();
    }
}

// Only one of the two holds bytes at a time, so their order is kept.
void FileWriter::sendPending()
{
    if (!m_uncopied.isEmpty()) {
        (*m_sink)(m_uncopied);
        m_uncopied = QByteArrayView();
    }
    if (m_pendingSize > 0) {
        (*m_sink)(QByteArrayView(m_pending.constData(), m_pendingSize));
        m_pendingSize = 0;
    }
}

} // namespace TextModel
