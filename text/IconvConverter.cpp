/*
 * Drives iconv through one routine, convert, which appends to a byte array and hands back the
 * errno value of the first failure with the count of input bytes consumed. Decoding turns that
 * value into an outcome, and encoding either reports it or puts a substitute in and resumes behind
 * the failing code point. The calls share the state of one descriptor, so although the methods are
 * const, two calls on the same object must not overlap.
 */
#include "IconvConverter.h"

#include <algorithm>
#include <cerrno>

namespace {

// Code points go to and from the C library as 32-bit units in the machine's own byte order.
const char *unicodeName()
{
    // Naming the byte order keeps iconv from writing a byte order mark, as plain UTF-32 may.
    return Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? "UTF-32LE" : "UTF-32BE";
}

// Room for the bytes that one step of a conversion writes.
constexpr qsizetype outputStep = 256;

} // namespace

IconvConverter::IconvConverter(const QByteArray &set, Direction direction)
    : m_descriptor(direction == Direction::toUnicode ? iconv_open(unicodeName(), set.constData())
                                                     : iconv_open(set.constData(), unicodeName()))
{}

IconvConverter::~IconvConverter()
{
    if (isValid())
        iconv_close(m_descriptor);
}

int IconvConverter::convert(QByteArrayView in, QByteArray &out, qsizetype *used) const
{
    iconv(m_descriptor, nullptr, nullptr, nullptr, nullptr);
    // The C library's interface takes the input as writable, though it never writes it.
    char *from = const_cast<char *>(in.data());
    std::size_t left = std::size_t(in.size());
    int error = 0;
    bool converting = left > 0;
    for (;;) {
        const qsizetype start = out.size();
        // Ten bytes left get 256 bytes of room, a hundred get 400.
        out.resize(start + std::max(outputStep, qsizetype(4 * left)));
        char *to = out.data() + start;
        std::size_t room = std::size_t(out.size() - start);
        // The last step returns a stateful set to its initial state, also after a failure.
        const std::size_t result = converting ? iconv(m_descriptor, &from, &left, &to, &room)
                                              : iconv(m_descriptor, nullptr, nullptr, &to, &room);
        const int failure = result == std::size_t(-1) ? errno : 0;
        out.truncate(to - out.constData());
        // iconv has already moved from and left past what it converted, so the next round goes on
        // from there with new room.
        if (failure == E2BIG)
            continue;
        if (!converting)
            break;
        error = failure;
        converting = false;
    }
    *used = in.size() - qsizetype(left);
    return error;
}

IconvConverter::Outcome IconvConverter::decode(QByteArrayView bytes,
                                               std::u32string &codePoints) const
{
    QByteArray units;
    qsizetype used = 0;
    const int error = convert(bytes, units, &used);
    const auto *begin = reinterpret_cast<const char32_t *>(units.constData());
    // Code points decoded before a failure are appended too.
    codePoints.append(begin, begin + units.size() / qsizetype(sizeof(char32_t)));
    if (error == EINVAL)
        return Outcome::incomplete;
    return error == 0 ? Outcome::converted : Outcome::invalid;
}

bool IconvConverter::encode(std::u32string_view codePoints, QByteArray &bytes) const
{
    qsizetype used = 0;
    return convert(QByteArrayView(reinterpret_cast<const char *>(codePoints.data()),
                                  qsizetype(codePoints.size() * sizeof(char32_t))),
                   bytes, &used) == 0;
}

void IconvConverter::encode(std::u32string_view codePoints, QByteArray &bytes,
                            QByteArrayView substitute) const
{
    while (!codePoints.empty()) {
        qsizetype used = 0;
        const int error = convert(QByteArrayView(reinterpret_cast<const char *>(codePoints.data()),
                                                 qsizetype(codePoints.size() * sizeof(char32_t))),
                                  bytes, &used);
        // With 12 bytes used, three code points are done, so the fourth is replaced and four are
        // dropped.
        const auto done = std::size_t(used) / sizeof(char32_t);
        if (error == 0 || done >= codePoints.size())
            return;
        // convert has flushed by now, so the substitute stands in the set's initial state.
        bytes.append(substitute);
        codePoints.remove_prefix(done + 1);
    }
}
