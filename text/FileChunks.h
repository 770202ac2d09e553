#pragma once

#include <QByteArrayView>
#include <QtGlobal>

#include <vector>

class CodePage;

namespace TextModel {

// A stretch of a file's bytes that is decoded alone: it ends after an LF where it can, and never
// inside a CR LF pair or a character, so that its text is the text those bytes have in the
// whole file.
struct Chunk {
    qint64 byteStart = 0;
    qint64 bytes = 0;
    qint64 units = 0;
    qint64 lineFeeds = 0;
    // LFs that no CR precedes: each costs one more byte on the way out.
    qint64 loneLineFeeds = 0;
    // Whether units is known already: the code page counted them as it found where to cut.
    bool unitsCounted = false;
};

// The LFs of bytes, and the CR LF pairs among them, sixteen bytes at a time where it can.
void countBreaks(const char *bytes, qint64 size, Chunk &chunk);

// The file cut into chunks of about chunkBytes: each ends after its last LF, or else before a
// character, so that no CR LF pair and no character is cut. A line that the code page can only
// cut as it reads it comes with the units of its chunks but the last.
std::vector<Chunk> cutIntoChunks(QByteArrayView file, const CodePage &codePage, qint64 chunkBytes);

// The line feeds of each chunk, and the units of those that have none yet, counted by several
// threads for a large file.
void countChunks(std::vector<Chunk> &chunks, const char *data, const CodePage &codePage);

} // namespace TextModel
