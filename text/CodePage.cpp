#include "CodePage.h"

#include "IconvConverter.h"
#include "StretchCuts.h"

#include <QHash>
#include <QStringDecoder>
#include <QStringEncoder>

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/ucnv_err.h>

#include <algorithm>
#include <array>
#include <clocale>
#include <cstring>
#include <langinfo.h>
#include <locale.h>
#include <new>
#include <optional>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

// Files are often hundreds of megabytes, so the conversions are tight loops over the raw arrays,
// with the ASCII runs that make up most text handled sixteen units at a time.
class CodePage::Codec {
public:
    virtual ~Codec() = default;
    virtual QByteArray name() const = 0;
    virtual QString decode(QByteArrayView bytes) const = 0;
    virtual qsizetype decodedSize(QByteArrayView bytes) const = 0;
    virtual qsizetype bytesOfUnits(QByteArrayView bytes, qsizetype units) const = 0;
    virtual qsizetype characterStart(QByteArrayView bytes, qsizetype at) const = 0;
    virtual std::vector<CodePage::StretchCut> cutPoints(QByteArrayView, qsizetype) const
    {
        return {};
    }
    virtual QByteArray encode(QStringView text) const = 0;
};

namespace {

// The cuts that the code page's callers read, as the reading of a stretch found them.
std::vector<CodePage::StretchCut> cutPointsOf(const std::vector<TextModel::StretchCut> &cuts)
{
    std::vector<CodePage::StretchCut> points;
    points.reserve(cuts.size());
    for (const TextModel::StretchCut &cut : cuts)
        points.push_back({cut.offset, cut.partUnits});
    return points;
}

using Codec = CodePage::Codec;

constexpr char defaultCharacter = '?';
constexpr char32_t lastBmpUnit = 0xFFFF;
constexpr char32_t encodingBlock = 0x100;
constexpr qsizetype maxContinuations = 3;

QByteArray canonical(const QByteArray &name)
{
    QByteArray result;
    for (char c : name) {
        if (c != '-' && c != '_')
            result += char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    return result;
}

// Locales without a character set of their own report one of these.
bool meansUtf8(const QByteArray &name)
{
    static const QByteArray names[] = {"",        "utf8", "c",        "posix",       "ascii",
                                       "usascii", "646",  "iso646us", "ansix3.41968"};
    const QByteArray key = canonical(name);
    return std::find(std::begin(names), std::end(names), key) != std::end(names);
}

// The leading ASCII run of src, widened into dst; returns its length. Up to fifteen units beyond
// the run may be written too, so dst must have room for n units.
qsizetype widenAscii(const uchar *src, qsizetype n, char16_t *dst)
{
    qsizetype i = 0;
#ifdef __SSE2__
    const __m128i zero = _mm_setzero_si128();
    for (; i + 16 <= n; i += 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + i));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + i), _mm_unpacklo_epi8(chunk, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + i + 8), _mm_unpackhi_epi8(chunk, zero));
        if (const int high = _mm_movemask_epi8(chunk))
            return i + __builtin_ctz(unsigned(high));
    }
#endif
    for (; i < n && src[i] < 0x80; ++i)
        dst[i] = src[i];
    return i;
}

// The length of the leading ASCII run of src.
qsizetype asciiRun(const uchar *src, qsizetype n)
{
    qsizetype i = 0;
#ifdef __SSE2__
    for (; i + 16 <= n; i += 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + i));
        if (const int high = _mm_movemask_epi8(chunk))
            return i + __builtin_ctz(unsigned(high));
    }
#endif
    while (i < n && src[i] < 0x80)
        ++i;
    return i;
}

// The leading ASCII run of src, narrowed into dst; returns its length.
qsizetype narrowAscii(const char16_t *src, qsizetype n, uchar *dst)
{
    qsizetype i = 0;
#ifdef __SSE2__
    const __m128i zero = _mm_setzero_si128();
    const __m128i nonAscii = _mm_set1_epi16(short(0xFF80));
    for (; i + 16 <= n; i += 16) {
        const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + i));
        const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + i + 8));
        const __m128i outside = _mm_and_si128(_mm_or_si128(low, high), nonAscii);
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(outside, zero)) != 0xFFFF)
            break;
        _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + i), _mm_packus_epi16(low, high));
    }
#endif
    for (; i < n && src[i] < 0x80; ++i)
        dst[i] = uchar(src[i]);
    return i;
}

// Text is checked for surrogates this many units at a time.
constexpr qsizetype surrogateFreeBlock = 8;

// Whether one of the next surrogateFreeBlock units is a surrogate.
bool hasSurrogate(const char16_t *units)
{
#ifdef __SSE2__
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i *>(units));
    const __m128i masked = _mm_and_si128(block, _mm_set1_epi16(short(0xF800)));
    return _mm_movemask_epi8(_mm_cmpeq_epi16(masked, _mm_set1_epi16(short(0xD800)))) != 0;
#else
    return std::any_of(units, units + surrogateFreeBlock,
                       [](char16_t unit) { return QChar::isSurrogate(unit); });
#endif
}

bool isContinuation(uchar byte)
{
    return (byte & 0xC0) == 0x80;
}

// Strict UTF-8: overlong forms, encoded surrogates and values above U+10FFFF are not valid, so
// each of their bytes is kept as an escape.
class Utf8Codec : public Codec {
public:
    QByteArray name() const override { return QByteArrayLiteral("UTF-8"); }

    // Decodes into out, or with store false only counts the units; returns their number.
    // Stops after limit units and tells how many bytes it has used.
    template <bool store>
    static qsizetype convert(const uchar *src, qsizetype n, char16_t *out, qsizetype limit,
                             qsizetype *used = nullptr)
    {
        qsizetype units = 0;
        auto put = [&out, &units](char16_t unit) {
            if constexpr (store)
                *out++ = unit;
            ++units;
        };
        qsizetype i = 0;
        while (i < n && units < limit) {
            const uchar lead = src[i];
            if (lead < 0x80) {
                // The single spaces between words of other scripts need no vector.
                if (i + 1 == n || src[i + 1] >= 0x80) {
                    put(lead);
                    ++i;
                    continue;
                }
                qsizetype run = 0;
                if constexpr (store) {
                    run = widenAscii(src + i, n - i, out);
                    out += run;
                } else {
                    run = asciiRun(src + i, std::min(n - i, limit - units));
                }
                i += run;
                units += run;
                continue;
            }
            const qsizetype left = n - i;
            if (lead >= 0xC2 && lead < 0xE0 && left >= 2 && isContinuation(src[i + 1])) {
                // Cyrillic, Greek and others: whole words of two-byte sequences.
                do {
                    put(char16_t((src[i] & 0x1F) << 6 | (src[i + 1] & 0x3F)));
                    i += 2;
                } while (i + 1 < n && units < limit && src[i] >= 0xC2 && src[i] < 0xE0 &&
                         isContinuation(src[i + 1]));
                continue;
            }
            if (lead >= 0xE0 && lead < 0xF0 && left >= 3) {
                const uchar lowest = lead == 0xE0 ? 0xA0 : 0x80;
                const uchar highest = lead == 0xED ? 0x9F : 0xBF;
                if (src[i + 1] >= lowest && src[i + 1] <= highest && isContinuation(src[i + 2])) {
                    put(char16_t((lead & 0x0F) << 12 | (src[i + 1] & 0x3F) << 6 |
                                 (src[i + 2] & 0x3F)));
                    i += 3;
                    continue;
                }
            }
            if (lead >= 0xF0 && lead < 0xF5 && left >= 4) {
                const uchar lowest = lead == 0xF0 ? 0x90 : 0x80;
                const uchar highest = lead == 0xF4 ? 0x8F : 0xBF;
                if (src[i + 1] >= lowest && src[i + 1] <= highest && isContinuation(src[i + 2]) &&
                    isContinuation(src[i + 3])) {
                    const char32_t code = char32_t(lead & 0x07) << 18 |
                                          char32_t(src[i + 1] & 0x3F) << 12 |
                                          char32_t(src[i + 2] & 0x3F) << 6 | (src[i + 3] & 0x3F);
                    put(QChar::highSurrogate(code));
                    put(QChar::lowSurrogate(code));
                    i += 4;
                    continue;
                }
            }
            put(char16_t(CodePage::escapeBase + lead));
            ++i;
        }
        if (used)
            *used = i;
        return units;
    }

    QString decode(QByteArrayView bytes) const override
    {
        const qsizetype n = bytes.size();
        // No sequence yields more units than it has bytes.
        QString text(n, Qt::Uninitialized);
        text.truncate(convert<true>(reinterpret_cast<const uchar *>(bytes.data()), n,
                                    reinterpret_cast<char16_t *>(text.data()), n));
        return text;
    }

    qsizetype decodedSize(QByteArrayView bytes) const override
    {
        return convert<false>(reinterpret_cast<const uchar *>(bytes.data()), bytes.size(), nullptr,
                              bytes.size());
    }

    qsizetype bytesOfUnits(QByteArrayView bytes, qsizetype units) const override
    {
        qsizetype used = 0;
        const qsizetype found = convert<false>(reinterpret_cast<const uchar *>(bytes.data()),
                                               bytes.size(), nullptr, units, &used);
        return found == units ? used : -1;
    }

    // A sequence is a lead byte and at most three continuation bytes, so a cut before a byte
    // that is no continuation, or after three of them, leaves every sequence whole.
    qsizetype characterStart(QByteArrayView bytes, qsizetype at) const override
    {
        const auto *src = reinterpret_cast<const uchar *>(bytes.data());
        for (qsizetype cut = at; cut > 0 && cut > at - maxContinuations - 1; --cut) {
            if (cut == bytes.size() || !isContinuation(src[cut]))
                return cut;
            if (cut >= maxContinuations && isContinuation(src[cut - 1]) &&
                isContinuation(src[cut - 2]) && isContinuation(src[cut - 3]))
                return cut;
        }
        return -1;
    }

    QByteArray encode(QStringView text) const override
    {
        const char16_t *src = text.utf16();
        const qsizetype n = text.size();
        // A unit needs at most three bytes; a surrogate pair four for its two units.
        QByteArray bytes(n * 3, Qt::Uninitialized);
        auto *const begin = reinterpret_cast<uchar *>(bytes.data());
        uchar *out = begin;
        qsizetype i = 0;
        while (i < n) {
            const char16_t unit = src[i];
            if (unit < 0x80) {
                if (i + 1 == n || src[i + 1] >= 0x80) {
                    *out++ = uchar(unit);
                    ++i;
                    continue;
                }
                const qsizetype run = narrowAscii(src + i, n - i, out);
                i += run;
                out += run;
                continue;
            }
            ++i;
            if (unit < 0x800) {
                *out++ = uchar(0xC0 | unit >> 6);
                *out++ = uchar(0x80 | (unit & 0x3F));
            } else if (!QChar::isSurrogate(unit)) {
                *out++ = uchar(0xE0 | unit >> 12);
                *out++ = uchar(0x80 | (unit >> 6 & 0x3F));
                *out++ = uchar(0x80 | (unit & 0x3F));
            } else if (QChar::isHighSurrogate(unit) && i < n && QChar::isLowSurrogate(src[i])) {
                const char32_t code = QChar::surrogateToUcs4(unit, src[i++]);
                *out++ = uchar(0xF0 | code >> 18);
                *out++ = uchar(0x80 | (code >> 12 & 0x3F));
                *out++ = uchar(0x80 | (code >> 6 & 0x3F));
                *out++ = uchar(0x80 | (code & 0x3F));
            } else if (CodePage::isEscape(unit)) {
                *out++ = uchar(unit);
            } else {
                *out++ = 0xEF;
                *out++ = 0xBF;
                *out++ = 0xBD;
            }
        }
        bytes.truncate(out - begin);
        return bytes;
    }
};

// The unit that one byte of a set decodes to on its own through the C library, where it is one
// unit that encodes back to that byte; an escape where the byte is no character or does not come
// back; nothing where it starts a longer sequence.
std::optional<char16_t> iconvUnitOfByte(const IconvConverter &decoder,
                                        const IconvConverter &encoder, uchar byte)
{
    const char single = char(byte);
    std::u32string codePoints;
    const auto outcome = decoder.decode(QByteArrayView(&single, 1), codePoints);
    if (outcome == IconvConverter::Outcome::incomplete)
        return std::nullopt;
    const char16_t escape = char16_t(CodePage::escapeBase + byte);
    QByteArray back;
    if (outcome != IconvConverter::Outcome::converted || codePoints.size() != 1 ||
        codePoints.front() > lastBmpUnit || !encoder.encode(codePoints, back) ||
        back != QByteArrayView(&single, 1))
        return escape;
    return char16_t(codePoints.front());
}

// A set in which every byte is one character on its own: two tables built once from ICU or from
// the C library. A byte that cannot be decoded, or that does not come back as itself, is kept as
// an escape.
class SingleByteCodec : public Codec {
public:
    static std::shared_ptr<const Codec> create(const QByteArray &name)
    {
        auto codec = std::make_shared<SingleByteCodec>(name);
        if (!codec->buildTables())
            return nullptr;
        return codec;
    }

    static std::shared_ptr<const Codec> createWithIconv(const QByteArray &name,
                                                        const IconvConverter &decoder,
                                                        const IconvConverter &encoder)
    {
        auto codec = std::make_shared<SingleByteCodec>(name);
        if (!codec->buildTablesWithIconv(decoder, encoder))
            return nullptr;
        return codec;
    }

    explicit SingleByteCodec(const QByteArray &name)
        : m_name(name)
        , m_fromUnicode(std::size_t(lastBmpUnit) + 1, uchar(defaultCharacter))
    {}

    QByteArray name() const override { return m_name; }

    qsizetype decodedSize(QByteArrayView bytes) const override { return bytes.size(); }
    qsizetype bytesOfUnits(QByteArrayView bytes, qsizetype units) const override
    {
        return units <= bytes.size() ? units : -1;
    }
    qsizetype characterStart(QByteArrayView, qsizetype at) const override { return at; }

    QString decode(QByteArrayView bytes) const override
    {
        const auto *src = reinterpret_cast<const uchar *>(bytes.data());
        const qsizetype n = bytes.size();
        QString text(n, Qt::Uninitialized);
        auto *out = reinterpret_cast<char16_t *>(text.data());
        const char16_t *table = m_toUnicode.data();
        for (qsizetype i = 0; i < n; ++i)
            out[i] = table[src[i]];
        return text;
    }

    QByteArray encode(QStringView text) const override
    {
        const char16_t *src = text.utf16();
        const qsizetype n = text.size();
        QByteArray bytes(n, Qt::Uninitialized);
        auto *const begin = reinterpret_cast<uchar *>(bytes.data());
        uchar *out = begin;
        // Held in a local: the stores through a byte pointer could otherwise change the table.
        const uchar *table = m_fromUnicode.data();
        qsizetype i = 0;
        while (i < n) {
            if (i + surrogateFreeBlock <= n && !hasSurrogate(src + i)) {
                for (qsizetype k = 0; k < surrogateFreeBlock; ++k)
                    out[k] = table[src[i + k]];
                out += surrogateFreeBlock;
                i += surrogateFreeBlock;
                continue;
            }
            const char16_t unit = src[i++];
            if (!QChar::isSurrogate(unit)) {
                *out++ = table[unit];
            } else if (CodePage::isEscape(unit)) {
                *out++ = uchar(unit);
            } else {
                // A surrogate pair is one character, so it gets one replacement.
                if (QChar::isHighSurrogate(unit) && i < n && QChar::isLowSurrogate(src[i]))
                    ++i;
                *out++ = uchar(defaultCharacter);
            }
        }
        bytes.truncate(out - begin);
        return bytes;
    }

private:
    bool buildTables()
    {
        QStringDecoder allDecoder(m_name.constData(), QStringDecoder::Flag::Stateless);
        QByteArray allBytes(256, Qt::Uninitialized);
        for (int byte = 0; byte < 256; ++byte)
            allBytes[byte] = char(byte);
        const QString all = allDecoder.decode(allBytes);
        if (all.size() != 256)
            return false;
        for (int byte = 0; byte < 256; ++byte) {
            QStringDecoder decoder(m_name.constData(), QStringDecoder::Flag::Stateless);
            const char single = char(byte);
            const QString unit = decoder.decode(QByteArrayView(&single, 1));
            // Bytes that combine with their neighbours make a multi-byte set.
            if (unit.size() != 1 || unit.front() != all.at(byte))
                return false;
            QStringEncoder encoder(m_name.constData(), QStringEncoder::Flag::Stateless);
            const bool roundTrips = unit.front() != QChar::ReplacementCharacter &&
                                    !unit.front().isSurrogate() &&
                                    QByteArray(encoder.encode(unit)) == QByteArrayView(&single, 1);
            m_toUnicode[byte] =
                roundTrips ? unit.front().unicode() : char16_t(CodePage::escapeBase + byte);
        }
        return buildFromUnicode();
    }

    // ICU drops unmappable characters that are default-ignorable, so a block of characters
    // whose encoding does not come out one byte each is encoded again one by one.
    bool buildFromUnicode()
    {
        QStringEncoder substitution(m_name.constData(), QStringEncoder::Flag::Stateless);
        const QByteArray substitute = substitution.encode(QStringLiteral("\U0010FFFF"));
        if (substitute.size() != 1)
            return false;
        auto take = [this, &substitute](char16_t unit, uchar byte) {
            if (byte != uchar(substitute.front()) || m_toUnicode[byte] == unit)
                m_fromUnicode[unit] = byte;
        };
        QStringEncoder encoder(m_name.constData(), QStringEncoder::Flag::Stateless);
        for (char32_t first = 0; first <= lastBmpUnit; first += encodingBlock) {
            QString units;
            for (char32_t unit = first; unit < first + encodingBlock; ++unit) {
                if (!QChar::isSurrogate(unit))
                    units.append(QChar(char16_t(unit)));
            }
            const QByteArray encoded = encoder.encode(units);
            for (qsizetype i = 0; i < units.size(); ++i) {
                const char16_t unit = units.at(i).unicode();
                if (encoded.size() == units.size()) {
                    take(unit, uchar(encoded.at(i)));
                    continue;
                }
                const QByteArray alone = encoder.encode(QStringView(&unit, 1));
                if (alone.size() == 1)
                    take(unit, uchar(alone.front()));
                else if (!alone.isEmpty())
                    return false;
            }
        }
        return true;
    }

    // The C library makes no substitutes and drops nothing: each unit is encoded on its own, and
    // a unit that takes more than one byte makes a multi-byte set.
    bool buildTablesWithIconv(const IconvConverter &decoder, const IconvConverter &encoder)
    {
        for (int byte = 0; byte < 256; ++byte) {
            const std::optional<char16_t> unit = iconvUnitOfByte(decoder, encoder, uchar(byte));
            if (!unit)
                return false;
            m_toUnicode[byte] = *unit;
        }
        QByteArray bytes;
        for (char32_t unit = 0; unit <= lastBmpUnit; ++unit) {
            if (QChar::isSurrogate(unit))
                continue;
            bytes.clear();
            if (!encoder.encode(std::u32string_view(&unit, 1), bytes))
                continue;
            if (bytes.size() != 1)
                return false;
            m_fromUnicode[unit] = uchar(bytes.front());
        }
        return true;
    }

    QByteArray m_name;
    std::array<char16_t, 256> m_toUnicode{};
    std::vector<uchar> m_fromUnicode;
};

// An ICU converter, closed when it goes.
struct ConverterCloser {
    void operator()(UConverter *converter) const { ucnv_close(converter); }
};
using Converter = std::unique_ptr<UConverter, ConverterCloser>;

// A byte sequence that is no character of the set becomes one escape per byte.
void escapeInvalidBytes(const void *, UConverterToUnicodeArgs *args, const char *bytes,
                        int32_t length, UConverterCallbackReason reason, UErrorCode *error)
{
    if (reason > UCNV_IRREGULAR)
        return;
    *error = U_ZERO_ERROR;
    for (int32_t i = 0; i < length && U_SUCCESS(*error); ++i) {
        const UChar escape = UChar(CodePage::escapeBase + uchar(bytes[i]));
        ucnv_cbToUWriteUChars(args, &escape, 1, i, error);
    }
}

// An escape becomes its byte again; any other character the set lacks, its substitute.
void writeEscapedBytes(const void *, UConverterFromUnicodeArgs *args, const UChar *units,
                       int32_t length, UChar32 code, UConverterCallbackReason reason,
                       UErrorCode *error)
{
    if (reason > UCNV_IRREGULAR)
        return;
    if (length == 1 && CodePage::isEscape(units[0])) {
        *error = U_ZERO_ERROR;
        const char byte = char(units[0] - CodePage::escapeBase);
        ucnv_cbFromUWriteBytes(args, &byte, 1, 0, error);
        return;
    }
    UCNV_FROM_U_CALLBACK_SUBSTITUTE(nullptr, args, units, length, code, reason, error);
}

// Multi-byte sets other than UTF-8, as ICU converts them, with the escapes of the other sets:
// bytes that are no character, and characters whose bytes would not come back as they were
// (ICU reads some sequences as the character that another sequence stands for), are escaped.
class IcuCodec : public Codec {
public:
    static std::shared_ptr<const Codec> create(const QByteArray &name)
    {
        auto codec = std::make_shared<IcuCodec>(name);
        const Converter decoder = codec->openDecoder();
        if (!decoder || !codec->buildTable())
            return nullptr;
        const UConverterType type = ucnv_getType(decoder.get());
        // The sets of one table, not those that shift between modes or read a mark first.
        codec->m_keepsNoState = type == UCNV_MBCS || type == UCNV_DBCS;
        codec->m_characterBytes = ucnv_getMaxCharSize(decoder.get());
        return codec;
    }

    explicit IcuCodec(const QByteArray &name)
        : m_name(name)
        , m_bytesOf(std::size_t(lastBmpUnit) + 1, 0)
    {}

    QByteArray name() const override { return m_name; }

    QString decode(QByteArrayView bytes) const override
    {
        QString text;
        text.reserve(bytes.size());
        read(
            bytes, [&text](QStringView character) { text.append(character); },
            [&text](QByteArrayView source) {
                for (const char byte : source)
                    text.append(QChar(char16_t(CodePage::escapeBase + uchar(byte))));
            });
        return text;
    }

    // As decode() without keeping the text: a file is counted once as it is loaded.
    qsizetype decodedSize(QByteArrayView bytes) const override
    {
        qsizetype size = 0;
        read(
            bytes, [&size](QStringView character) { size += character.size(); },
            [&size](QByteArrayView source) { size += source.size(); });
        return size;
    }
    // Where a unit is in the bytes is only known from decoding them.
    qsizetype bytesOfUnits(QByteArrayView, qsizetype) const override { return -1; }

    // Sets of several bytes a character may use any byte as a trail byte, or keep a state.
    qsizetype characterStart(QByteArrayView, qsizetype) const override { return -1; }

    // Only the converter tells where a character starts, reading from the start of the stretch.
    std::vector<CodePage::StretchCut> cutPoints(QByteArrayView bytes,
                                                qsizetype partBytes) const override
    {
        if (!m_keepsNoState)
            return {};
        return cutPointsOf(TextModel::stretchCuts(bytes, partBytes, m_characterBytes, [this] {
            return std::make_unique<StretchReader>(*this);
        }));
    }

    QByteArray encode(QStringView text) const override
    {
        const Converter encoder = openEncoder();
        if (!encoder)
            throw std::bad_alloc();
        QByteArray bytes;
        const int32_t unitSize = ucnv_getMaxCharSize(encoder.get());
        bytes.resize(text.size() * unitSize + unitSize);
        char *out = bytes.data();
        const auto *in = reinterpret_cast<const UChar *>(text.utf16());
        UErrorCode error = U_ZERO_ERROR;
        ucnv_fromUnicode(encoder.get(), &out, bytes.data() + bytes.size(), &in, in + text.size(),
                         nullptr, true, &error);
        if (U_FAILURE(error))
            throw std::bad_alloc();
        bytes.truncate(out - bytes.constData());
        return bytes;
    }

private:
    static constexpr qsizetype sliceBytes = 64 * 1024;

    Converter openDecoder() const
    {
        UErrorCode error = U_ZERO_ERROR;
        Converter converter(ucnv_open(m_name.constData(), &error));
        if (U_FAILURE(error))
            return nullptr;
        ucnv_setToUCallBack(converter.get(), escapeInvalidBytes, nullptr, nullptr, nullptr, &error);
        return U_SUCCESS(error) ? std::move(converter) : nullptr;
    }

    Converter openEncoder() const
    {
        UErrorCode error = U_ZERO_ERROR;
        Converter converter(ucnv_open(m_name.constData(), &error));
        if (U_FAILURE(error))
            return nullptr;
        ucnv_setFromUCallBack(converter.get(), writeEscapedBytes, nullptr, nullptr, nullptr,
                              &error);
        return U_SUCCESS(error) ? std::move(converter) : nullptr;
    }

    // Hands the characters of bytes to keep, or the bytes of each sequence that is no character
    // or does not come back as itself to escape, in order. Read a line at a time at most, so that
    // the table of offsets stays small.
    template <typename Keep, typename Escape>
    void read(QByteArrayView bytes, Keep keep, Escape escape) const
    {
        const Converter decoder = openDecoder();
        const Converter encoder = openEncoder();
        if (!decoder || !encoder)
            throw std::bad_alloc();
        SliceBuffers buffers;
        for (qsizetype start = 0; start < bytes.size();) {
            qsizetype end = std::min(bytes.size(), start + sliceBytes);
            if (end < bytes.size()) {
                const auto *lf = static_cast<const char *>(
                    memrchr(bytes.data() + start, '\n', std::size_t(end - start)));
                if (!lf)
                    lf = static_cast<const char *>(
                        std::memchr(bytes.data() + end, '\n', std::size_t(bytes.size() - end)));
                end = lf ? lf - bytes.data() + 1 : bytes.size();
            }
            readSlice(decoder.get(), encoder.get(), bytes.sliced(start, end - start), buffers, keep,
                      escape);
            start = end;
        }
    }

    // The units that ICU gives and the offsets of their bytes, of the largest slice so far: they
    // are written over whole, so they are never cleared.
    struct SliceBuffers {
        std::size_t room = 0;
        std::unique_ptr<UChar[]> units;
        std::unique_ptr<int32_t[]> offsets;
    };

    // Each character of one slice checked to come back as its own bytes. A slice that more bytes
    // follow may end inside a character: its bytes are held, and their number returned.
    template <typename Keep, typename Escape>
    qsizetype readSlice(UConverter *decoder, UConverter *encoder, QByteArrayView bytes,
                        SliceBuffers &buffers, Keep &keep, Escape &escape,
                        bool followed = false) const
    {
        // A sequence may stand for more than one character: room for two units per byte.
        const std::size_t room = std::size_t(2 * bytes.size() + 2);
        if (room > buffers.room) {
            buffers.units.reset(new UChar[room]);
            buffers.offsets.reset(new int32_t[room]);
            buffers.room = room;
        }
        const UChar *const units = buffers.units.get();
        const int32_t *const offsets = buffers.offsets.get();
        ucnv_resetToUnicode(decoder);
        UErrorCode error = U_ZERO_ERROR;
        UChar *out = buffers.units.get();
        const char *in = bytes.data();
        ucnv_toUnicode(decoder, &out, out + room, &in, in + bytes.size(), buffers.offsets.get(),
                       !followed, &error);
        const qsizetype held = followed ? ucnv_toUCountPending(decoder, &error) : 0;
        if (U_FAILURE(error) || held < 0)
            throw std::bad_alloc();
        const auto count = qsizetype(out - units);
        // The units of one sequence share its offset. The characters that come back are handed
        // on a run at a time.
        qsizetype kept = 0;
        for (qsizetype first = 0; first < count;) {
            qsizetype last = first + 1;
            while (last < count && offsets[last] == offsets[first])
                ++last;
            const int32_t start = offsets[first];
            const int32_t end = last < count ? offsets[last] : int32_t(bytes.size() - held);
            const QStringView character(units + first, last - first);
            const QByteArrayView source = bytes.sliced(start, end - start);
            if (!comesBack(encoder, character, source)) {
                if (kept < first)
                    keep(QStringView(units + kept, first - kept));
                escape(source);
                kept = last;
            }
            first = last;
        }
        if (kept < count)
            keep(QStringView(units + kept, count - kept));
        return held;
    }

    // Reads the parts of a long stretch as decodedSize() counts them.
    class StretchReader : public TextModel::StretchReader {
    public:
        explicit StretchReader(const IcuCodec &codec)
            : m_codec(codec)
            , m_decoder(codec.openDecoder())
            , m_encoder(codec.openEncoder())
        {
            if (!m_decoder || !m_encoder)
                throw std::bad_alloc();
        }

        // Read a few kilobytes at a time, each from the start of the character the last one
        // held, so that the many readers of a long line keep little memory.
        Read read(QByteArrayView bytes) override
        {
            Read read;
            auto keep = [&read](QStringView character) {
                read.units += character.size();
            };
            auto escape = [&read](QByteArrayView source) {
                read.units += source.size();
            };
            for (qsizetype from = 0;;) {
                const qsizetype end = std::min(bytes.size(), from + bytesPerRead);
                read.held = m_codec.readSlice(m_decoder.get(), m_encoder.get(),
                                              bytes.sliced(from, end - from), m_buffers, keep,
                                              escape, true);
                if (end == bytes.size())
                    return read;
                // A converter holds no more than a sequence's bytes, far fewer than a read's.
                from = end - read.held;
            }
        }

    private:
        static constexpr qsizetype bytesPerRead = 8 * 1024;

        const IcuCodec &m_codec;
        Converter m_decoder;
        Converter m_encoder;
        SliceBuffers m_buffers;
    };

    bool comesBack(UConverter *encoder, QStringView character, QByteArrayView source) const
    {
        const char16_t first = character.front().unicode();
        // ASCII and the escapes come back by themselves.
        if (character.size() == 1 && (first < 0x80 || CodePage::isEscape(first)))
            return true;
        if (character.size() == 1 && !QChar::isSurrogate(first)) {
            const quint64 entry = m_bytesOf[first];
            const auto length = qsizetype(entry & 0xFF);
            if (length != longSequence) {
                if (length != source.size())
                    return false;
                for (qsizetype i = 0; i < length; ++i) {
                    if (char(entry >> (8 * (i + 1))) != source[i])
                        return false;
                }
                return true;
            }
        }
        char bytes[maxSequenceBytes];
        char *out = bytes;
        const auto *in = reinterpret_cast<const UChar *>(character.utf16());
        UErrorCode error = U_ZERO_ERROR;
        ucnv_resetFromUnicode(encoder);
        ucnv_fromUnicode(encoder, &out, bytes + maxSequenceBytes, &in, in + character.size(),
                         nullptr, true, &error);
        return U_SUCCESS(error) && QByteArrayView(bytes, out - bytes) == source;
    }

    // The bytes of every character of the basic plane, packed after their number, so that
    // decoding checks a character without a call into ICU.
    bool buildTable()
    {
        const Converter encoder = openEncoder();
        if (!encoder)
            return false;
        std::vector<UChar> units;
        std::vector<char> bytes;
        std::vector<int32_t> offsets;
        for (char32_t first = 0; first <= lastBmpUnit; first += encodingBlock) {
            units.clear();
            for (char32_t unit = first; unit < first + encodingBlock; ++unit) {
                if (!QChar::isSurrogate(unit))
                    units.push_back(UChar(unit));
            }
            const std::size_t room = units.size() * maxSequenceBytes;
            bytes.resize(room);
            offsets.resize(room);
            char *out = bytes.data();
            const UChar *in = units.data();
            UErrorCode error = U_ZERO_ERROR;
            ucnv_resetFromUnicode(encoder.get());
            ucnv_fromUnicode(encoder.get(), &out, out + room, &in, in + units.size(),
                             offsets.data(), true, &error);
            if (U_FAILURE(error))
                return false;
            for (std::size_t i = 0; i < std::size_t(out - bytes.data()); ++i) {
                if (offsets[i] < 0)
                    return false;
                quint64 &entry = m_bytesOf[units[std::size_t(offsets[i])]];
                const quint64 length = entry & 0xFF;
                if (length >= maxPackedBytes) {
                    entry = longSequence;
                    continue;
                }
                entry = (entry & ~quint64(0xFF)) | quint64(uchar(bytes[i])) << (8 * (length + 1)) |
                        (length + 1);
            }
        }
        return true;
    }

    static constexpr int maxSequenceBytes = 32;
    static constexpr quint64 maxPackedBytes = 7;
    static constexpr quint64 longSequence = 0xFF;

    QByteArray m_name;
    std::vector<quint64> m_bytesOf;
    bool m_keepsNoState = false;
    qsizetype m_characterBytes = 0;
};

// Multi-byte sets that only the C library knows. Each character is read on its own from the
// set's initial state, the shortest run of bytes that makes one, and kept only where it encodes
// back to those bytes; any other byte is escaped. Bytes that are a character alone come from a
// table.
class IconvCodec : public Codec {
public:
    static std::shared_ptr<const Codec> create(const QByteArray &name)
    {
        auto codec = std::make_shared<IconvCodec>(name);
        if (!codec->buildTable())
            return nullptr;
        return codec;
    }

    explicit IconvCodec(const QByteArray &name)
        : m_name(name)
    {}

    QByteArray name() const override { return m_name; }

    QString decode(QByteArrayView bytes) const override
    {
        // The converters keep a state between the calls of one conversion, so each decode has
        // its own.
        const IconvConverter decoder(m_name, IconvConverter::Direction::toUnicode);
        const IconvConverter encoder(m_name, IconvConverter::Direction::fromUnicode);
        if (!decoder.isValid() || !encoder.isValid())
            throw std::bad_alloc();
        QString text;
        text.reserve(bytes.size());
        auto keep = [&text](char32_t code) {
            text.append(QStringView(QChar::fromUcs4(code)));
        };
        auto escape = [&text](QByteArrayView source) {
            for (const char byte : source)
                text.append(QChar(char16_t(CodePage::escapeBase + uchar(byte))));
        };
        read(decoder, encoder, bytes, keep, escape);
        return text;
    }

    qsizetype decodedSize(QByteArrayView bytes) const override
    {
        const IconvConverter decoder(m_name, IconvConverter::Direction::toUnicode);
        const IconvConverter encoder(m_name, IconvConverter::Direction::fromUnicode);
        if (!decoder.isValid() || !encoder.isValid())
            throw std::bad_alloc();
        qsizetype units = 0;
        auto keep = [&units](char32_t code) {
            units += code > lastBmpUnit ? 2 : 1;
        };
        auto escape = [&units](QByteArrayView source) {
            units += source.size();
        };
        read(decoder, encoder, bytes, keep, escape);
        return units;
    }
    qsizetype bytesOfUnits(QByteArrayView, qsizetype) const override { return -1; }
    qsizetype characterStart(QByteArrayView, qsizetype) const override { return -1; }

    // Each character is read from the set's initial state, so it starts wherever the last
    // one read ends.
    std::vector<CodePage::StretchCut> cutPoints(QByteArrayView bytes,
                                                qsizetype partBytes) const override
    {
        return cutPointsOf(TextModel::stretchCuts(bytes, partBytes, likelyCharacterBytes, [this] {
            return std::make_unique<StretchReader>(*this);
        }));
    }

    QByteArray encode(QStringView text) const override
    {
        const IconvConverter encoder(m_name, IconvConverter::Direction::fromUnicode);
        if (!encoder.isValid())
            throw std::bad_alloc();
        QByteArray bytes;
        bytes.reserve(text.size());
        std::u32string run;
        auto flush = [&] {
            encoder.encode(run, bytes, m_substitute);
            run.clear();
        };
        const char16_t *src = text.utf16();
        const qsizetype n = text.size();
        for (qsizetype i = 0; i < n; ++i) {
            const char16_t unit = src[i];
            if (!QChar::isSurrogate(unit)) {
                run.push_back(unit);
            } else if (QChar::isHighSurrogate(unit) && i + 1 < n &&
                       QChar::isLowSurrogate(src[i + 1])) {
                run.push_back(QChar::surrogateToUcs4(unit, src[++i]));
            } else {
                flush();
                if (CodePage::isEscape(unit))
                    bytes.append(char(uchar(unit)));
                else
                    bytes.append(m_substitute);
            }
        }
        flush();
        return bytes;
    }

private:
    // The longest sequence of bytes that the C library's sets use for one character.
    static constexpr qsizetype maxSequenceBytes = 16;
    // The most bytes a character that the sets of Asia use, where a long line is read again
    // from a start before a range's own: a line of longer ones stays whole past such a start.
    static constexpr qsizetype likelyCharacterBytes = 4;
    // What sequenceAt() gives for the start of a character that the bytes end inside.
    static constexpr qsizetype cutShort = -1;

    // Hands each character of bytes to keep, or the bytes that are no character or do not come
    // back as themselves to escape. Where more bytes follow, a character that the bytes end
    // inside is held: returns how many bytes.
    template <typename Keep, typename Escape>
    qsizetype read(const IconvConverter &decoder, const IconvConverter &encoder,
                   QByteArrayView bytes, Keep &keep, Escape &escape, bool followed = false) const
    {
        std::u32string codePoints;
        QByteArray back;
        for (qsizetype i = 0; i < bytes.size();) {
            const uchar lead = uchar(bytes[i]);
            if (!m_isLead[lead]) {
                keep(char32_t(m_toUnicode[lead]));
                ++i;
                continue;
            }
            const qsizetype length =
                sequenceAt(decoder, encoder, bytes.sliced(i), codePoints, back);
            if (length == cutShort && followed)
                return bytes.size() - i;
            if (length <= 0 || codePoints.empty()) {
                const qsizetype escaped = std::max(length, qsizetype(1));
                escape(bytes.sliced(i, escaped));
                i += escaped;
                continue;
            }
            for (const char32_t code : codePoints)
                keep(code);
            i += length;
        }
        return 0;
    }

    // Reads the parts of a long stretch as decodedSize() counts them.
    class StretchReader : public TextModel::StretchReader {
    public:
        explicit StretchReader(const IconvCodec &codec)
            : m_codec(codec)
            , m_decoder(codec.m_name, IconvConverter::Direction::toUnicode)
            , m_encoder(codec.m_name, IconvConverter::Direction::fromUnicode)
        {
            if (!m_decoder.isValid() || !m_encoder.isValid())
                throw std::bad_alloc();
        }

        Read read(QByteArrayView bytes) override
        {
            Read read;
            auto keep = [&read](char32_t code) {
                read.units += code > lastBmpUnit ? 2 : 1;
            };
            auto escape = [&read](QByteArrayView source) {
                read.units += source.size();
            };
            read.held = m_codec.read(m_decoder, m_encoder, bytes, keep, escape, true);
            return read;
        }

    private:
        const IconvCodec &m_codec;
        IconvConverter m_decoder;
        IconvConverter m_encoder;
    };

    // The length of the character at the start of bytes, 0 where they start with none, cutShort
    // where they end before it could; its code points in codePoints, none where the character
    // does not come back as these bytes.
    static qsizetype sequenceAt(const IconvConverter &decoder, const IconvConverter &encoder,
                                QByteArrayView bytes, std::u32string &codePoints, QByteArray &back)
    {
        const qsizetype longest = std::min(bytes.size(), maxSequenceBytes);
        for (qsizetype length = 2; length <= longest; ++length) {
            codePoints.clear();
            const auto outcome = decoder.decode(bytes.first(length), codePoints);
            if (outcome == IconvConverter::Outcome::incomplete)
                continue;
            if (outcome == IconvConverter::Outcome::invalid || codePoints.empty())
                return 0;
            back.clear();
            if (!encoder.encode(codePoints, back) || back != bytes.first(length))
                codePoints.clear();
            return length;
        }
        return longest == bytes.size() && longest < maxSequenceBytes ? cutShort : 0;
    }

    bool buildTable()
    {
        const IconvConverter decoder(m_name, IconvConverter::Direction::toUnicode);
        const IconvConverter encoder(m_name, IconvConverter::Direction::fromUnicode);
        const char32_t question = U'?';
        if (!decoder.isValid() || !encoder.isValid() ||
            !encoder.encode(std::u32string_view(&question, 1), m_substitute))
            return false;
        for (int byte = 0; byte < 256; ++byte) {
            const std::optional<char16_t> unit = iconvUnitOfByte(decoder, encoder, uchar(byte));
            m_isLead[byte] = !unit;
            m_toUnicode[byte] = unit.value_or(char16_t(CodePage::escapeBase + byte));
        }
        return true;
    }

    QByteArray m_name;
    QByteArray m_substitute;
    std::array<char16_t, 256> m_toUnicode{};
    std::array<bool, 256> m_isLead{};
};

// ICU's converters first; the C library's for the sets that ICU lacks.
std::shared_ptr<const Codec> createCodec(const QByteArray &name)
{
    if (meansUtf8(name))
        return std::make_shared<Utf8Codec>();
    if (QStringDecoder(name.constData()).isValid() && QStringEncoder(name.constData()).isValid()) {
        if (auto singleByte = SingleByteCodec::create(name))
            return singleByte;
        if (auto multiByte = IcuCodec::create(name))
            return multiByte;
        return std::make_shared<Utf8Codec>();
    }
    const IconvConverter decoder(name, IconvConverter::Direction::toUnicode);
    const IconvConverter encoder(name, IconvConverter::Direction::fromUnicode);
    if (!decoder.isValid() || !encoder.isValid())
        return std::make_shared<Utf8Codec>();
    if (auto singleByte = SingleByteCodec::createWithIconv(name, decoder, encoder))
        return singleByte;
    if (auto multiByte = IconvCodec::create(name))
        return multiByte;
    return std::make_shared<Utf8Codec>();
}

QByteArray &programCodePage()
{
    static QByteArray name;
    return name;
}

} // namespace

CodePage::CodePage(const QByteArray &name)
{
    // Building the tables of a single-byte set takes a few milliseconds; do it once per set.
    static QHash<QByteArray, std::shared_ptr<const Codec>> codecs;
    auto found = codecs.constFind(name);
    if (found == codecs.cend())
        found = codecs.insert(name, createCodec(name));
    m_codec = found.value();
}

CodePage CodePage::system()
{
    const QByteArray &chosen = programCodePage();
    return CodePage(chosen.isEmpty() ? localeCodeset() : chosen);
}

void CodePage::setSystem(const QByteArray &name)
{
    programCodePage() = name;
}

QByteArray CodePage::localeCodeset()
{
    // The user's locale as the environment names it, read without changing the program's own.
    const locale_t locale = newlocale(LC_CTYPE_MASK, "", locale_t(nullptr));
    if (!locale)
        return QByteArray();
    QByteArray name(nl_langinfo_l(CODESET, locale));
    freelocale(locale);
    return name;
}

QByteArray CodePage::name() const
{
    return m_codec->name();
}

QString CodePage::decode(QByteArrayView bytes) const
{
    return m_codec->decode(bytes);
}

qsizetype CodePage::decodedSize(QByteArrayView bytes) const
{
    return m_codec->decodedSize(bytes);
}

qsizetype CodePage::bytesOfUnits(QByteArrayView bytes, qsizetype units) const
{
    return m_codec->bytesOfUnits(bytes, units);
}

qsizetype CodePage::characterStart(QByteArrayView bytes, qsizetype at) const
{
    return m_codec->characterStart(bytes, at);
}

std::vector<CodePage::StretchCut> CodePage::cutPoints(QByteArrayView bytes,
                                                      qsizetype partBytes) const
{
    return m_codec->cutPoints(bytes, partBytes);
}

QByteArray CodePage::encode(QStringView text) const
{
    return m_codec->encode(text);
}
