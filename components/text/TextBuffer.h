#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

class CodePage;

// The text of one document, exact to the unit: CR, NUL, U+2028/2029, U+FDD0/FDD1, U+FFFC and lone
// surrogates (a byte that was no text in the file's code page is U+DC00 + byte) are characters
// of their line like any other. Lines are separated by LF; the last line has none after it.
//
// A loaded file stays as its own bytes, decoded through its code page only where its text is
// read; what is typed or pasted is held in pieces of its own. Positions count UTF-16 units from
// the start; lines count from 0. An edit anywhere, and finding a line or a position, take time
// logarithmic in the size of the text; nothing allocates the whole text at once except text().
//
// File bytes: on the way in every CR LF pair is one LF of the text; on the way out every LF is
// written as CR LF and every other unit through the code page (a lone surrogate U+DC00 + byte
// as its byte), so a file loaded and saved unedited comes back byte for byte when all its line
// breaks are CR LF.
//
// Memory running out raises std::bad_alloc and leaves the text as it was. Reading fills a cache
// of decoded text, so a buffer is used by one thread at a time.
class TextBuffer {
public:
    TextBuffer();
    ~TextBuffer();
    TextBuffer(TextBuffer &&other) noexcept;
    TextBuffer &operator=(TextBuffer &&other) noexcept;

    // The file is held in chunks of about this many bytes, each decoded alone when it is read.
    static constexpr qint64 defaultChunkBytes = 64 * 1024;

    // Replaces the whole text; afterwards there is nothing to undo and the text is not modified.
    void setFileBytes(QByteArray bytes, const CodePage &codePage,
                      qint64 chunkBytes = defaultChunkBytes);
    void setText(QStringView text);
    // A text of its own that holds a stretch of this one, with nothing to undo. It shares the
    // file's bytes and copies only what was added to them, so a stretch of a large file that is
    // mostly as it was read costs little however long it is.
    TextBuffer part(qint64 position, qint64 length) const;

    // The file's bytes of the whole text, handed to sink in order as views that are valid only
    // during the call. fileSize() is the sum of their sizes.
    void writeFileBytes(const CodePage &codePage,
                        const std::function<void(QByteArrayView)> &sink) const;
    qint64 fileSize(const CodePage &codePage) const;

    qint64 length() const;
    qint64 lineCount() const;
    qint64 lineStart(qint64 line) const;
    // Without its LF.
    qint64 lineLength(qint64 line) const;
    qint64 lineAt(qint64 position) const;
    char16_t unitAt(qint64 position) const;
    // Whether position falls between the two halves of a character outside the first plane.
    bool splitsPair(qint64 position) const;
    QString text(qint64 position, qint64 length) const;
    QString text() const;

    // Edits merge into one step of undo as the platform editor merges them: typed text that goes
    // on where the typing just before it ended (typing over a selection starts such a run), and a
    // deleted character next to the deletion just before it (Backspace and Delete runs), however
    // the caret moved in between, where the two were read or typed in one run and neither is a
    // line break. Typing and deleting never merge with each other, a save or an undo ends the
    // run, and every other edit is one step of its own.
    enum class EditKind { typing, deleting, other };
    struct Change {
        qint64 position = 0;
        qint64 removed = 0;
        qint64 inserted = 0;
    };
    // Removes `removed` units at position and inserts text there, as one step of undo.
    void replace(qint64 position, qint64 removed, QStringView inserted,
                 EditKind kind = EditKind::other);
    // Makes the last two steps one step of undo, as a move of text is a removal and an insertion.
    void joinLastTwoSteps();
    bool canUndo() const;
    bool canRedo() const;
    // Each returns the change it made to the text, for the caret and the view.
    Change undo();
    Change redo();

    bool isModified() const;
    void setModified(bool modified);

    // How many times a chunk of the file has been decoded so far, for the tests of what an
    // action costs.
    qint64 chunksDecoded() const;

    // Called after every change of the text, setFileBytes() and setText() included (with the
    // whole old length removed and the whole new length inserted).
    void setChangeListener(std::function<void(const Change &)> listener);
    // Called before units are removed, while they are still there to read: setFileBytes() and
    // setText() remove the whole old text.
    void setRemovalListener(std::function<void(qint64 position, qint64 removed)> listener);

private:
    class Private;
    std::unique_ptr<Private> d;
};
