#pragma once

#include "TextBoundaries.h"

#include <QAccessibleWidget>

class TextView;

// What assistive technology reads and edits of a TextView: one multi-line editable text, its
// caret and its one selection, in UTF-16 offsets as far as an int reaches. A byte that was no
// text reads as U+FFFD, as other programs get it on the clipboard.
//
// Each question is answered from the text around the offset asked about, never from a copy of
// the whole text, which a screen reader asks for at every move. A line is a row on screen and a
// paragraph a line of the text, neither with its line break; a line break is a character and a
// word of its own. A text longer than an int can count reads as its first INT_MAX units: the
// caret and the selection beyond them are at that offset, and changes beyond it are not told.
class TextViewAccessible : public QAccessibleWidget,
                           public QAccessibleTextInterface,
                           public QAccessibleEditableTextInterface {
public:
    explicit TextViewAccessible(TextView *view);

    // Makes assistive technology find this interface for every TextView.
    static void install();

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
    // The item of the kind asked for around offset, which must be inside the text or at its end.
    TextBoundaries::Range itemAt(qint64 offset, QAccessible::TextBoundaryType boundaryType) const;
    QString textOf(TextBoundaries::Range item, int *startOffset, int *endOffset) const;
};
