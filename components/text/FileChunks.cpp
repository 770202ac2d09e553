/*
 * Cuts a file's bytes into chunks that can each be decoded alone, and counts what each one holds:
 * its LFs, those without a CR before them, and its units of text. cutIntoChunks() sets only where
 * each chunk lies; countChunks() must then run on its result to fill in the counts, which it does
 * on several threads when there are enough chunks.
 */
#include "FileChunks.h"

#include "CodePage.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <system_error>
#include <thread>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace TextModel {

namespace {

// Below this many chunks a thread costs more than it saves.
constexpr std::size_t chunksPerThread = 64;
constexpr std::size_t maxLoadThreads = 8;

} // namespace

void countBreaks(const char *bytes, qint64 size, Chunk &chunk)
{
    qint64 lineFeeds = 0;
    qint64 pairs = 0;
    qint64 i = 0;
#ifdef __SSE2__
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i cr = _mm_set1_epi8('\r');
    unsigned carriedCr = 0;
    for (; i + 16 <= size; i += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes + i));
        const auto lfs = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(block, lf)));
        const auto crs = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(block, cr)));
        lineFeeds += __builtin_popcount(lfs);
        // A pair is an LF whose bit meets the CR bits moved up by one: in "a\r\nb" the CR is bit
        // 1, moved to bit 2, where the LF is. A CR in the last byte of a block is carried into bit
        // 0 of the next.
        pairs += __builtin_popcount(lfs & (crs << 1 | carriedCr));
        carriedCr = crs >> 15;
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
    for (qint64 start = 0; start < size;) {
        qint64 end = std::min(size, start + chunkBytes);
        if (end < size) {
            // The search takes in the byte at end too, so an LF there joins this chunk and is not
            // parted from a CR before it. With chunkBytes 4, "ab\ncdef" is cut into "ab\n" and
            // "cdef".
            const auto *lf = static_cast<const char *>(
                memrchr(data + start, '\n', std::size_t(end - start + 1)));
            if (lf) {
                end = lf - data + 1;
            } else {
                const qsizetype boundary = codePage.characterStart(file, end);
                if (boundary > start) {
                    end = boundary;
                } else {
                    // A cut at start would make an empty chunk and the loop would never move on,
                    // so the chunk runs to just after the next LF instead.
                    const auto *next = static_cast<const char *>(
                        std::memchr(data + end, '\n', std::size_t(size - end)));
                    end = next ? next - data + 1 : size;
                }
            }
        }
        Chunk chunk;
        chunk.byteStart = start;
        chunk.bytes = end - start;
        chunks.push_back(chunk);
        start = end;
    }
    return chunks;
}

void countChunks(std::vector<Chunk> &chunks, const char *data, const CodePage &codePage)
{
    auto count = [&chunks, data, &codePage](std::size_t first, std::size_t last) {
        for (std::size_t i = first; i < last; ++i) {
            Chunk &chunk = chunks[i];
            const char *bytes = data + chunk.byteStart;
            countBreaks(bytes, chunk.bytes, chunk);
            const qint64 pairs = chunk.lineFeeds - chunk.loneLineFeeds;
            // A CR LF is one LF of the text: "a\r\nb" decodes to 4 units and counts as 3.
            chunk.units =
                codePage.decodedSize(QByteArrayView(bytes, qsizetype(chunk.bytes))) - pairs;
        }
    };
    // hardware_concurrency() may return 0 when the number is not known; the clamp makes that one
    // thread.
    const std::size_t threads =
        chunks.size() < chunksPerThread
            ? 1
            : std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, maxLoadThreads);
    std::vector<std::exception_ptr> failures(threads);
    auto countPart = [&](std::size_t part) {
        // An exception leaving a thread's function would end the program, so each part stores its
        // own in a slot no other part writes.
        try {
            count(chunks.size() * part / threads, chunks.size() * (part + 1) / threads);
        } catch (...) {
            failures[part] = std::current_exception();
        }
    };
    std::vector<std::thread> workers;
    workers.reserve(threads);
    std::size_t part = 1;
    for (; part < threads; ++part) {
        try {
            workers.emplace_back(countPart, part);
        } catch (const std::system_error &) {
            break;
        }
    }
    // The parts that got no thread of their own are counted here.
    countPart(0);
    for (; part < threads; ++part)
        countPart(part);
    for (std::thread &worker : workers)
        worker.join();
    // Rethrown only after every worker is joined, since the workers use this function's locals.
    for (const std::exception_ptr &failure : failures) {
        if (failure)
            std::rethrow_exception(failure);
    }
}

} // namespace TextModel
