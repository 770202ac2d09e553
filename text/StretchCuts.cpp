#include "StretchCuts.h"

#include "ParallelParts.h"

#include <algorithm>

namespace TextModel {

namespace {

// A range of fewer points costs a thread more than it saves. A converter reads some 400 MB a
// second, a tenth of the count of UTF-8, so a long line takes up to twice the threads of a load.
constexpr qsizetype pointsPerRange = 16;
constexpr std::size_t maxRanges = 16;

using OpenReader = std::function<std::unique_ptr<StretchReader>()>;

// The points first to last, the multiples of partBytes, of one range of the stretch. Where a
// character starts at the range's start is only known once the range before it is read, but it
// is one of a few: a character holds characterBytes at most. The range is read from the first
// of those starts, the range's own, and where that proves wrong from the others; a reader that
// comes to the cut of one before it at a point reads on as that one.
class RangeScan {
public:
    RangeScan(QByteArrayView bytes, qsizetype partBytes, qsizetype firstPoint, qsizetype lastPoint,
              const std::vector<qsizetype> &starts)
        : m_bytes(bytes)
        , m_partBytes(partBytes)
        , m_firstPoint(firstPoint)
        , m_lastPoint(lastPoint)
    {
        for (const qsizetype start : starts)
            m_readers.push_back(Reader{start, {}, noReader});
    }

    void readFromFirstStart(const OpenReader &open) { read(0, open); }

    void readFromOtherStarts(const OpenReader &open)
    {
        for (std::size_t reader = 1; reader < m_readers.size(); ++reader)
            read(reader, open);
    }

    // The cut at each point of the range, as the reader that started at start found them; none
    // where no reader started there.
    std::vector<StretchCut> cutsFrom(qsizetype start) const
    {
        const auto found =
            std::find_if(m_readers.begin(), m_readers.end(), [start](const Reader &reader) {
                return reader.start == start && !reader.cuts.empty();
            });
        if (found == m_readers.end())
            return {};
        std::size_t reader = std::size_t(found - m_readers.begin());
        std::vector<StretchCut> cuts;
        for (std::size_t point = 0; point < std::size_t(m_lastPoint - m_firstPoint + 1); ++point) {
            while (point >= m_readers[reader].cuts.size())
                reader = m_readers[reader].joined;
            cuts.push_back(m_readers[reader].cuts[point]);
        }
        return cuts;
    }

private:
    static constexpr std::size_t noReader = std::size_t(-1);

    struct Reader {
        qsizetype start;
        std::vector<StretchCut> cuts;
        // The reader before it that came to the same cut, and read on for it.
        std::size_t joined;
    };

    void read(std::size_t index, const OpenReader &open)
    {
        Reader &reader = m_readers[index];
        const std::unique_ptr<StretchReader> converter = open();
        for (qsizetype point = m_firstPoint; point <= m_lastPoint; ++point) {
            const qsizetype end = point * m_partBytes;
            // Each read starts again where the last one's held character starts, so that it is
            // read as the part that begins there will be.
            const qsizetype from = reader.cuts.empty() ? reader.start : reader.cuts.back().offset;
            const StretchReader::Read read = converter->read(m_bytes.sliced(from, end - from));
            reader.cuts.push_back(StretchCut{end - read.held, read.units});
            // At the same cut two readers hold the same bytes of the same character.
            const std::size_t at = reader.cuts.size() - 1;
            for (std::size_t earlier = 0; earlier < index; ++earlier) {
                const std::vector<StretchCut> &cuts = m_readers[earlier].cuts;
                if (at < cuts.size() && cuts[at].offset == reader.cuts[at].offset) {
                    reader.joined = earlier;
                    return;
                }
            }
        }
    }

    QByteArrayView m_bytes;
    qsizetype m_partBytes;
    qsizetype m_firstPoint;
    qsizetype m_lastPoint;
    std::vector<Reader> m_readers;
};

} // namespace

std::vector<StretchCut> stretchCuts(QByteArrayView bytes, qsizetype partBytes,
                                    qsizetype characterBytes, const OpenReader &open)
{
    if (partBytes <= 0 || bytes.size() <= partBytes)
        return {};
    const qsizetype points = (bytes.size() - 1) / partBytes;
    const auto ranges = std::clamp<std::size_t>(std::size_t(points / pointsPerRange), 1, maxRanges);
    std::vector<RangeScan> scans;
    scans.reserve(ranges);
    for (std::size_t range = 0; range < ranges; ++range) {
        const qsizetype first = points * qsizetype(range) / qsizetype(ranges) + 1;
        const qsizetype last = points * qsizetype(range + 1) / qsizetype(ranges);
        const qsizetype start = (first - 1) * partBytes;
        std::vector<qsizetype> starts;
        for (qsizetype back = 0; back < (range == 0 ? 1 : characterBytes) && back <= start; ++back)
            starts.push_back(start - back);
        scans.emplace_back(bytes, partBytes, first, last, starts);
    }

    // Where the character read at a range's start begins, as the ranges before it found: the
    // reader of the range that started there found its cuts.
    std::vector<StretchCut> cuts;
    qsizetype characterStart = 0;
    std::size_t range = 0;
    auto takeCuts = [&] {
        for (; range < ranges; ++range) {
            const std::vector<StretchCut> found = scans[range].cutsFrom(characterStart);
            if (found.empty())
                return;
            // A character longer than a part leaves a point with the cut of the point before
            // it, and no units.
            for (const StretchCut &cut : found) {
                if (cut.offset > (cuts.empty() ? 0 : cuts.back().offset))
                    cuts.push_back(cut);
            }
            characterStart = found.back().offset;
        }
    };
    // Most lines are cut right from each range's own start: its characters start there, or
    // the reader finds them within a part. Only where that proves wrong are the ranges from
    // there on read again from the other starts.
    forEachPart(ranges,
                [&scans, &open](std::size_t part) { scans[part].readFromFirstStart(open); });
    takeCuts();
    if (range < ranges) {
        const std::size_t unsure = range;
        forEachPart(ranges - unsure, [&scans, &open, unsure](std::size_t part) {
            scans[unsure + part].readFromOtherStarts(open);
        });
        takeCuts();
    }
    // Past a range that none of its starts could read, as for a converter that holds more than
    // a character's bytes, the rest stays in one part.
    return cuts;
}

} // namespace TextModel
