#pragma once

#include "TextBoundaries.h"

#include <QAccessibleWidget>

#include <optional>

class TextView;

// What assistive technology reads and edits of a TextView: one multi-line editable text, its
// caret and its one selection, in UTF-16 offsets as far as an int reaches. A byte that was no
// text reads as U+FFFD, as other programs get it on the clipboard, and so does a NUL.
//
// Each question is answered from the text around the offset asked about, never from a copy of
// the whole text, which a screen reader asks for at every move. The items are those readers
// knew from the platform's editor (Qt 6.4's QPlainTextEdit with its interface in
// qaccessiblewidgets.cpp): a word is the one a double click marks, a sentence and a
// paragraph are a line of the text and a line a row on screen, none with its line break; a
// line break is a character of its own. Where that editor gave the item at an offset again as
// the one before or after it, the item next to it is given, so that a reader moving item by
// item gets on. A text longer than an int can count reads as its first INT_MAX units: the
// caret and the selection beyond them are at that offset, and changes beyond it are not told.
class TextViewAccessible : public QAccessibleWidget,
                           public QAccessibleTextInterface,
                           public QAccessibleEditableTextInterface {
public:
    explicit TextViewAccessible(TextView *view);

    QAccessible::State state() const override;
    QString text(QAccessible::Text kind) const override;
    void *interface_cast(QAccessible::InterfaceType type) override;

    void selection(int selectionIndex, int *startOffset, int *endOffset) const override;
    int selectionCount() const override;
    void addSelection(int startOffset, int endOffset) override;
    void removeSelection(int selectionIndex) override;
    void setSelection(int selectionIndex, int startOffset, int endOffset) override;
    int cursorPosition() const override;
    void setCursorPosition(int position) override;
    QString text(int startOffset, int endOffset) const override;
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                             int *startOffset, int *endOffset) const override;
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                            int *startOffset, int *endOffset) const override;
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int *startOffset,
                         int *endOffset) const override;
    int characterCount() const override;
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint &point) const override;
    void scrollToSubstring(int startIndex, int endIndex) override;
    QString attributes(int offset, int *startOffset, int *endOffset) const override;

    void deleteText(int startOffset, int endOffset) override;
    void insertText(int offset, const QString &text) override;
    void replaceText(int startOffset, int endOffset, const QString &text) override;

private:
    TextView *view() const;
    int clamped(int offset) const;
    TextBoundaries::Range wholeCharacters(TextBoundaries::Range item) const;
    TextBoundaries::Range paragraphAround(qint64 offset) const;
    TextBoundaries::Range rowAt(qint64 offset) const;
    // The item of the kind asked for around offset, which must be inside the text or at its end,
    // and the ones before and after it, where there are.
    TextBoundaries::Range itemAt(qint64 offset, QAccessible::TextBoundaryType boundaryType) const;
    std::optional<TextBoundaries::Range>
    itemBefore(qint64 offset, QAccessible::TextBoundaryType boundaryType) const;
    std::optional<TextBoundaries::Range>
    itemAfter(qint64 offset, QAccessible::TextBoundaryType boundaryType) const;
    QString textOf(std::optional<TextBoundaries::Range> item, int *startOffset,
                   int *endOffset) const;
};
