#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>
#include <limits>

class CodePage;
class TMemo;
class TextBuffer;

// Text files: 8-bit text in the system code page, lines separated by CR LF, nothing after the
// last line, no byte-order mark. Failures are raised as EFOpenError, EFCreateError, EReadError,
// EWriteError or EOutOfMemory, and leave the editor and the file as they were.

// Replaces the editor's whole text with the file's content; the modified flag is clear after.
void LoadTextFile(TMemo &memo, const QString &fileName);
// Writes the editor's whole text to the file, replacing it at once, or creating it.
void SaveTextFile(const TMemo &memo, const QString &fileName);

// The same without an editor: the document's text with lines joined by LF.
QString readTextFile(const QString &fileName);
void writeTextFile(QStringView text, const QString &fileName);

// The same through a text buffer, which keeps the file's bytes as they are and so has no limit
// of size but memory: the buffer's text is replaced, and is not modified after.
void readTextFile(TextBuffer &buffer, const QString &fileName);
void writeTextFile(const TextBuffer &buffer, const QString &fileName);

// A file's new content as it is produced: handed to the sink in order, block by block, each
// block valid only during the call.
using FileBytesSink = std::function<void(QByteArrayView)>;
using FileBytesProducer = std::function<void(const FileBytesSink &)>;
// Replaces the file's content with what produce hands over, size bytes in all, or creates the
// file. Where the save fails the old content stays whole, with one exception: a file that has to
// be written in place (its folder takes no new file, it is another user's) is mixed when the
// producer fails half-way, as it is when the program is killed then. A producer that runs out of
// memory raises std::bad_alloc; the save then raises EOutOfMemory.
void writeFileContent(const QString &fileName, qint64 size, const FileBytesProducer &produce);

// The conversions between a file's bytes and the document's text. Every CR LF pair becomes LF on
// the way in; every LF becomes CR LF on the way out. Any other CR is a character of its line.
QString textFromFileBytes(QByteArray bytes, const CodePage &codePage);
QByteArray fileBytesFromText(QStringView text, const CodePage &codePage);

// The editor counts positions in int, so a text file is smaller than 2 GiB.
constexpr qint64 maxTextFileSize = std::numeric_limits<int>::max() - 1;
