#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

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

    // Edits merge into one step of undo as the platform editor (Qt 6.4's QPlainTextEdit, that is
    // QWidgetTextControl and QTextCursor) merges them: typed text that goes
    // on where the typing just before it ended (typing over a selection starts such a run), and a
    // deleted character next to the deletion just before it (Backspace and Delete runs), however
    // the caret moved in between, where the two were read or typed in one run and neither is a
    // line break. Typing and deleting never merge with each other, a save or an undo ends the
    // run, and every other edit is one step of its own.
    enum class EditKind { typing, deleting, other };
    // One change of the text: at position, `removed` units gave way to `inserted` units. The
    // lines are those of the text before the change: the change starts on `line` and the units
    // it removed held `removedLineFeeds` LFs, the units it inserted hold `insertedLineFeeds`.
    struct Change {
        qint64 position = 0;
        qint64 removed = 0;
        qint64 inserted = 0;
        qint64 line = 0;
        qint64 removedLineFeeds = 0;
        qint64 insertedLineFeeds = 0;
    };
    // Removes `removed` units at position and inserts text there, as one step of undo.
    void replace(qint64 position, qint64 removed, QStringView inserted,
                 EditKind kind = EditKind::other);
    // Takes over the whole text of other, as setText() would take it; what watches this buffer
    // stays with it.
    void assign(TextBuffer &&other);

    // Edits between beginEdit() and the endEdit() that matches it are one step of undo, which no
    // run of typing or deleting grows, and reach the observers as one batch; transactions nest,
    // and only the outermost one counts.
    void beginEdit();
    void endEdit();
    class Transaction;

    bool canUndo() const;
    bool canRedo() const;
    // Each returns the change it made to the text, for the caret and the view; a step of several
    // edits returns the last one it made.
    Change undo();
    Change redo();

    bool isModified() const;
    void setModified(bool modified);

    // How many times a chunk of the file has been decoded so far, for the tests of what an
    // action costs.
    qint64 chunksDecoded() const;

    // Counts the changes of the text: any two states of the text with the same revision are the
    // same text.
    qint64 revision() const;

    // What watches the text, in the order it began to watch. Observers must not edit the text
    // they are told about, and stop watching by removeObserver() or by going away.
    class Observer;
    void addObserver(Observer *observer) const;
    void removeObserver(Observer *observer) const;

    // The shape of the tree of pieces, for tests and benchmarks that edit at random.
    struct TreeShape {
        qint64 pieces = 0;
        qint64 depth = 0;
        qint64 outOfHeapOrder = 0;
        // The first thing wrong with the tree, empty where it is sound: its counts, its
        // balance, and each piece within the chunk or the block that holds its units.
        QString fault;
    };
    TreeShape treeShape() const;

private:
    friend class TextPosition;
    class Private;
    struct Watchers;
    Change changeAt(qint64 position, qint64 removed, qint64 insertedLineFeeds) const;
    void changing(const Change &change);
    void changed(const Change &change, bool newText = false);
    Change swapStep(std::size_t index);
    void replaceWhole(std::unique_ptr<Private> next);
    Watchers &watchers() const;
    std::unique_ptr<Private> d;
    // Created when the first observer or position comes.
    mutable std::unique_ptr<Watchers> w;
};

class TextBuffer::Observer {
public:
    // Before each change, while the units it removes are still there to read: setFileBytes(),
    // setText() and assign() remove the whole old text and insert the whole new one.
    virtual void textAboutToChange(const Change &change);
    // Right after each change, for what must follow the text before anyone reads it again.
    virtual void textChanged(const Change &change);
    // Once after the edits of a transaction (or after one edit outside any), in their order.
    virtual void editDone(const std::vector<Change> &changes);
    // The buffer goes away; the observer is no longer watching it.
    virtual void bufferDestroyed();

protected:
    ~Observer() = default;
};

// Makes the edits of its lifetime one transaction of the buffer.
class TextBuffer::Transaction {
public:
    explicit Transaction(TextBuffer &buffer);
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

private:
    TextBuffer &m_buffer;
};

// A position in a buffer's text that the buffer moves with every change, so that it keeps its
// place in the text: after an edit before it, it has moved by what the edit added or took, and
// where the edit took the text around it, it is where the edit was. Text inserted right at it
// goes after it with the gravity `before` and before it with `after`. A new whole text puts
// every position at its start.
class TextPosition {
public:
    enum class Gravity { before, after };
    TextPosition(const TextBuffer &buffer, Gravity gravity, qint64 position = 0);
    ~TextPosition();
    TextPosition(const TextPosition &) = delete;
    TextPosition &operator=(const TextPosition &) = delete;

    qint64 value() const { return m_position; }
    operator qint64() const { return m_position; }
    // Puts the position elsewhere in the text, at most at its end.
    TextPosition &operator=(qint64 position);

private:
    friend class TextBuffer;
    void follow(const TextBuffer::Change &change);

    const TextBuffer *m_buffer;
    Gravity m_gravity;
    qint64 m_position;
};
