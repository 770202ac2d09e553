#pragma once

#include <QtGlobal>

#include <functional>
#include <optional>

// Told now and then, on the thread that loads, how many of a file's bytes are read so far and how
// many there are to read. What it raises ends the read, and goes on to the caller of the load.
using LoadProgress = std::function<void(qint64 read, qint64 total)>;

// How a read is shared out among threads: one for each threadBytes of the file, up to the
// processors, each taking the next block of blockBytes until none is left, so that all end
// together however fast each runs. A block is as small as the progress is told often.
struct ReadSharing {
    // Below this a thread costs more than it saves.
    qint64 threadBytes = 16 * 1024 * 1024;
    qint64 blockBytes = 8 * 1024 * 1024;
};

// Reads the open file from its start into `into`, up to `size` bytes and never more, so that a file
// that keeps growing meanwhile ends where it was. A large file is read by several threads side by
// side: the kernel's copy out of its cache, and the first touch of each fresh page, are work that
// spreads over the processors. Returns the bytes read, fewer where the file ended before `size`: a
// file that shrinks meanwhile ends where its content ends. Nothing where the file cannot be read.
// Each ends where one thread reading from the start would have stopped. No thread outlives the
// call.
std::optional<qsizetype> readFileInParts(int fd, char *into, qsizetype size,
                                         const LoadProgress &progress,
                                         const ReadSharing &sharing = {});
