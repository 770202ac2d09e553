#pragma once

#include <QByteArrayView>

#include <functional>
#include <memory>
#include <vector>

namespace TextModel {

// A converter of a set that keeps nothing from one character to the next but the bytes of the
// character it is reading, decoding as the code page does.
class StretchReader {
public:
    virtual ~StretchReader() = default;

    struct Read {
        // The bytes at the end that begin a character not yet complete.
        qsizetype held = 0;
        // The units that the characters before them decode to.
        qsizetype units = 0;
    };
    // Reads bytes from the converter's initial state, as if they were followed by more.
    virtual Read read(QByteArrayView bytes) = 0;
};

// A place where a stretch is cut, with the units that the part it ends decodes to.
struct StretchCut {
    qsizetype offset = 0;
    qsizetype partUnits = 0;
};

// Where a stretch of bytes that starts with a character can be cut so that the parts decode apart
// as the stretch decodes whole: at each multiple of partBytes, before the character that a
// reader is reading there. In order, none at 0. A long stretch is read in ranges side by side;
// characterBytes is the most bytes that a reader can hold.
std::vector<StretchCut> stretchCuts(QByteArrayView bytes, qsizetype partBytes,
                                    qsizetype characterBytes,
                                    const std::function<std::unique_ptr<StretchReader>()> &open);

} // namespace TextModel
