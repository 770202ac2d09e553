#pragma once

#include "FileReading.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>

class TMemo;
class TextBuffer;

// Text files: 8-bit text in the system code page, lines separated by CR LF, nothing after the
// last line, no byte-order mark. Failures are raised as EFOpenError, EFCreateError, EReadError,
// EWriteError or EOutOfMemory, and leave the editor and the file as they were.

// Replaces the editor's whole text with the file's content; the modified flag is clear after.
// The progress is told while the file is read.
void LoadTextFile(TMemo &memo, const QString &fileName, const LoadProgress &progress = {});
// Writes the editor's whole text to the file, replacing it at once, or creating it.
void SaveTextFile(const TMemo &memo, const QString &fileName);

// The same on a text buffer without an editor: the buffer's text is replaced, and is not
// modified after. A text buffer keeps the file's bytes as they are, so only memory limits a
// file's size.
void readTextFile(TextBuffer &buffer, const QString &fileName, const LoadProgress &progress = {});
void writeTextFile(const TextBuffer &buffer, const QString &fileName);

// A file's new content as it is produced: handed to the sink in order, block by block, each
// block valid only during the call.
using FileBytesSink = std::function<void(QByteArrayView)>;
using FileBytesProducer = std::function<void(const FileBytesSink &)>;
// The number of bytes a producer hands over in all.
using FileBytesSize = std::function<qint64()>;
// Replaces the file's content with what produce hands over, size() bytes in all, or creates the
// file; size is asked only where the file is written in place, so that what it costs to find is
// paid only there. Where the save fails the old content stays whole, with one exception: a file
// that has to be written in place (its folder takes no new file, it is another user's, it has
// other hard links) is mixed when the producer fails half-way, as it is when the program is killed
// then. A producer that runs out of memory raises std::bad_alloc; the save then raises
// EOutOfMemory.
void writeFileContent(const QString &fileName, const FileBytesSize &size,
                      const FileBytesProducer &produce);
