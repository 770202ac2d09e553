#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <vector>

// An 8-bit character set for text files, with conversions to and from the editor's Unicode text.
//
// Decoding never loses a byte: a byte that is not valid in the character set becomes the lone
// surrogate U+DC00 + byte, which valid text can never produce, and encoding turns such a
// surrogate back into its byte. So a file whose bytes are not all valid text comes back byte for
// byte.
class CodePage {
public:
    // A character set by name, as the C library or ICU spell it ("UTF-8", "KOI8-R", "CP1251").
    // A name that is no real character set, plain ASCII included, gives UTF-8.
    explicit CodePage(const QByteArray &name);

    // The character set of the user's locale, unless one has been set for the whole program.
    static CodePage system();
    // Sets the character set that system() returns; an empty name returns to the locale's.
    static void setSystem(const QByteArray &name);
    // The character set that the user's locale names (its LC_CTYPE codeset).
    static QByteArray localeCodeset();

    // The name that the conversions use: "UTF-8" for UTF-8.
    QByteArray name() const;

    QString decode(QByteArrayView bytes) const;
    // The number of units that decode() gives, found without building them where the set
    // allows.
    qsizetype decodedSize(QByteArrayView bytes) const;
    // The number of leading bytes that decode to the first units units; -1 where those end
    // inside a character or beyond the bytes, or where the set cannot tell without decoding.
    qsizetype bytesOfUnits(QByteArrayView bytes, qsizetype units) const;
    // The last position at or before at, and after the start, where bytes can be cut so that
    // the two sides decode apart as they decode together; -1 where the set cannot tell without
    // decoding from the start.
    qsizetype characterStart(QByteArrayView bytes, qsizetype at) const;
    // Where a stretch of bytes that starts with a character, and holds no LF, can be cut into
    // parts of about partBytes that decode apart as they decode together, for a set that
    // characterStart() cannot tell and whose converter keeps no state from one character to the
    // next: each cut in order, with the units that the part it ends decodes to. None for the
    // other sets, or a stretch of no more than partBytes.
    struct StretchCut {
        qsizetype offset = 0;
        qsizetype partUnits = 0;
    };
    std::vector<StretchCut> cutPoints(QByteArrayView bytes, qsizetype partBytes) const;
    // A character that the set cannot represent becomes "?" (U+FFFD in UTF-8).
    QByteArray encode(QStringView text) const;

    static constexpr char16_t escapeBase = 0xDC00;
    static bool isEscape(char16_t unit) { return (unit & 0xFF00) == escapeBase; }

    class Codec;

private:
    std::shared_ptr<const Codec> m_codec;
};
