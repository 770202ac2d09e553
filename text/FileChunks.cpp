#include "FileChunks.h"

#include "CodePage.h"
#include "ParallelParts.h"

#include <algorithm>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace TextModel {

namespace {

// Below this many chunks a thread costs more than it saves.
constexpr std::size_t chunksPerThread = 64;
constexpr std::size_t maxLoadThreads = 8;

#ifdef __SSE2__
// A byte counter holds up to 255.
constexpr int maxCountedBlocks = 255;

// The sum of the sixteen byte counters.
qint64 sumOfBytes(__m128i counters)
{
    const __m128i sums = _mm_sad_epu8(counters, _mm_setzero_si128());
    return _mm_cvtsi128_si32(sums) + _mm_cvtsi128_si32(_mm_srli_si128(sums, 8));
}
#endif

} // namespace

// The counts are kept in byte counters of sixteen lanes, since a count of set bits is a call
// into the compiler's library where the processor's own instruction is not assumed.
void countBreaks(const char *bytes, qint64 size, Chunk &chunk)
{
    qint64 lineFeeds = 0;
    qint64 pairs = 0;
    qint64 i = 0;
#ifdef __SSE2__
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i cr = _mm_set1_epi8('\r');
    // The byte before each block is read with it, so the first byte is counted below.
    if (size > 0) {
        lineFeeds = bytes[0] == '\n';
        i = 1;
    }
    while (i + 16 <= size) {
        __m128i lineFeedCounters = _mm_setzero_si128();
        __m128i pairCounters = _mm_setzero_si128();
        for (int block = 0; block < maxCountedBlocks && i + 16 <= size; ++block, i += 16) {
            const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes + i));
            const __m128i before =
                _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes + i - 1));
            const __m128i lfs = _mm_cmpeq_epi8(here, lf);
            lineFeedCounters = _mm_sub_epi8(lineFeedCounters, lfs);
            pairCounters =
                _mm_sub_epi8(pairCounters, _mm_and_si128(lfs, _mm_cmpeq_epi8(before, cr)));
        }
        lineFeeds += sumOfBytes(lineFeedCounters);
        pairs += sumOfBytes(pairCounters);
    }
#endif
    for (; i < size; ++i) {
        if (bytes[i] == '\n') {
            ++lineFeeds;
            pairs += i > 0 && bytes[i - 1] == '\r';
        }
    }
    chunk.lineFeeds = lineFeeds;
    chunk.loneLineFeeds = lineFeeds - pairs;
}

std::vector<Chunk> cutIntoChunks(QByteArrayView file, const CodePage &codePage, qint64 chunkBytes)
{
    const char *data = file.data();
    const qint64 size = file.size();
    std::vector<Chunk> chunks;
    chunks.reserve(std::size_t(size / chunkBytes + 1));
    auto add = [&chunks](qint64 start, qint64 end) -> Chunk & {
        Chunk &chunk = chunks.emplace_back();
        chunk.byteStart = start;
        chunk.bytes = end - start;
        return chunk;
    };
    for (qint64 start = 0; start < size;) {
        qint64 end = std::min(size, start + chunkBytes);
        if (end < size) {
            const auto *lf = static_cast<const char *>(
                memrchr(data + start, '\n', std::size_t(end - start + 1)));
            if (lf) {
                end = lf - data + 1;
            } else {
                const qsizetype boundary = codePage.characterStart(file, end);
                if (boundary > start) {
                    end = boundary;
                } else {
                    // The rest of the line, cut where the code page can tell; its LF stays
                    // with the CR before it.
                    const auto *next = static_cast<const char *>(
                        std::memchr(data + end, '\n', std::size_t(size - end)));
                    end = next ? next - data + 1 : size;
                    const qint64 line = start;
                    const qint64 text = (next ? end - 1 : end) - line;
                    for (const CodePage::StretchCut &cut :
                         codePage.cutPoints(file.sliced(line, text), chunkBytes)) {
                        Chunk &chunk = add(start, line + cut.offset);
                        chunk.units = cut.partUnits;
                        chunk.unitsCounted = true;
                        start = line + cut.offset;
                    }
                }
            }
        }
        add(start, end);
        start = end;
    }
    return chunks;
}

void countChunks(std::vector<Chunk> &chunks, const char *data, const CodePage &codePage)
{
    const std::size_t parts = chunks.size() < chunksPerThread ? 1 : maxLoadThreads;
    forEachPart(parts, [&chunks, data, &codePage, parts](std::size_t part) {
        for (std::size_t i = chunks.size() * part / parts; i < chunks.size() * (part + 1) / parts;
             ++i) {
            Chunk &chunk = chunks[i];
            const char *bytes = data + chunk.byteStart;
            countBreaks(bytes, chunk.bytes, chunk);
            if (chunk.unitsCounted)
                continue;
            const qint64 pairs = chunk.lineFeeds - chunk.loneLineFeeds;
            chunk.units =
                codePage.decodedSize(QByteArrayView(bytes, qsizetype(chunk.bytes))) - pairs;
            chunk.unitsCounted = true;
        }
    });
}

} // namespace TextModel
