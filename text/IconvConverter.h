#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <iconv.h>

#include <string>
#include <string_view>

// The C library's conversion between one character set and Unicode code points, for the sets
// that ICU lacks. Every call starts from the set's initial state and ends with it flushed, so a
// character converts the same wherever it stands.
class IconvConverter {
public:
    enum class Direction { toUnicode, fromUnicode };
    enum class Outcome { converted, invalid, incomplete };

    IconvConverter(const QByteArray &set, Direction direction);
    ~IconvConverter();
    IconvConverter(const IconvConverter &) = delete;
    IconvConverter &operator=(const IconvConverter &) = delete;

    // Whether the C library knows the set.
    bool isValid() const { return m_descriptor != invalidDescriptor(); }

    // Decodes all of bytes, appending their code points: invalid where a sequence is no
    // character of the set, incomplete where the bytes end inside one.
    Outcome decode(QByteArrayView bytes, std::u32string &codePoints) const;
    // Encodes all of codePoints, appending their bytes; false where the set lacks one of them.
    bool encode(std::u32string_view codePoints, QByteArray &bytes) const;
    // Encodes codePoints, appending substitute for each one that the set lacks.
    void encode(std::u32string_view codePoints, QByteArray &bytes, QByteArrayView substitute) const;

private:
    static iconv_t invalidDescriptor() { return reinterpret_cast<iconv_t>(-1); }
    // Converts in into bytes appended to out, from the initial state and flushed at the end;
    // stops at a sequence that cannot be converted and tells how many bytes of in it used.
    int convert(QByteArrayView in, QByteArray &out, qsizetype *used) const;

    iconv_t m_descriptor;
};
