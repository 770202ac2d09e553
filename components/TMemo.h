#pragma once

#include <QWidget>

class TextBuffer;

// The multi-line editor. It wraps at its width, shows scroll bars only when needed, takes the
// editing keys for itself and lets Tab move the focus instead of typing a tab character.
//
// Its text is exact: every character goes in and comes out as it is, CR, NUL, U+2028, U+2029,
// U+FDD0, U+FDD1, U+FFFC and lone surrogates (a byte that was no text is U+DC00 + byte)
// included; those without a glyph of their own are shown as marks.
//
// It is the only door to the editor widget inside it, which fills it and holds the keyboard
// focus for it: the rest of the program and the tests see this interface and nothing of that
// widget, so that another editor can take its place without any of them noticing. Hence the
// interface is only what they need: the text in and out, the caret and the marked text, the
// clipboard commands, the modified flag and undo.
//
// Pasted text keeps the line breaks of the program it came from: a CR LF pair, a lone CR and an
// LF are each one line break here, never a CR of a line.
class TMemo : public QWidget {
    Q_OBJECT
public:
    explicit TMemo(QWidget *parent = nullptr);

    // The memo whose editor the control is, or none. The control that holds the focus in a
    // memo is its editor, and the edit commands act on the memo they find from it.
    static TMemo *ofFocusedControl(QWidget *control);

    // The whole text: its lines joined by LF, with no LF after the last one.
    QString text() const;
    // Replaces the whole text in one operation and repaints once when done; afterwards the text
    // is not modified, there is nothing to undo and the caret is at the start.
    void setText(const QString &text);
    // The text as the file layer loads and saves it: taking over a buffer is as setText().
    void setBuffer(TextBuffer buffer);
    const TextBuffer &buffer() const;
    // Whether the text, without one line break at its very end, has a character.
    bool hasTextBesidesTrailingBreak() const;
    // How many lines the editor holds: one more than the text has LFs.
    qint64 lineCount() const;

    bool modified() const;
    void setModified(bool modified);
    bool canUndo() const;

    // Positions count the text's UTF-16 units from its start.
    qint64 caretPosition() const;
    // Marks the text between anchor and caret, with the caret at caret; when both are the same
    // nothing is marked.
    void select(qint64 anchor, qint64 caret);
    bool hasMarkedText() const;
    // The marked text, exactly; empty when nothing is marked.
    QString markedText() const;

    // The clipboard commands of the editor's own menu.
    void cut();
    void copy();
    void paste();
    void selectAll();
    // Removes the marked text, leaving the clipboard alone.
    void deleteMarkedText();

private:
    class Editor;
    Editor *m_editor;
};
