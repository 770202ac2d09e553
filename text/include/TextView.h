#pragma once

#include "TextBoundaries.h"
#include "TextBuffer.h"
#include "TextCursor.h"
#include "TextLayoutCache.h"

#include <QAbstractScrollArea>
#include <QBasicTimer>

#include <memory>

class QMenu;
class QMimeData;
class TextAccessibleNotices;
class TextInputMethod;
class TextMouseController;
class TextNavigator;
class TextRenderer;
class TextViewport;

// A plain-text editor over a TextBuffer: it lays out only the rows it shows, wraps them at its
// width and draws the caret, the selection and the input method's text in place. Keys, mouse,
// clipboard, drag and drop and assistive technology act as on the platform's own text editor,
// Qt 6.4's QPlainTextEdit (QWidgetTextControl and QTextCursor; for assistive technology its
// interface in qaccessiblewidgets.cpp).
//
// The view is the shell that turns events into commands on its parts, each in a file of its
// name: TextCursor (the caret and the mark, with the column and the height a run of moves keeps),
// TextNavigator (where a move puts the caret), TextViewport (which rows show, the scroll bar and
// the wheel), TextRenderer (painting the rows, and where they are drawn), TextMouseController
// (clicks, drags and drops), TextInputMethod (composing text), TextAccessibleNotices (what
// assistive technology is told) and TextMime (text on the clipboard and in drags).
//
// The vertical scroll bar stands for a position in the text (see TextViewport). Its arrows and its
// trough step by rows and pages, as the wheel and the keys do.
//
// An edit that runs out of memory raises std::bad_alloc and leaves the text and the caret as
// they were.
class TextView : public QAbstractScrollArea, private TextBuffer::Observer {
    Q_OBJECT
public:
    explicit TextView(QWidget *parent = nullptr);
    ~TextView() override;

    static constexpr int margin = 3;
    // How far a move by words, or the word a double click marks, goes through a run without white
    // space at most: no one reads further as a word, and the key answers at once even in a run
    // of many megabytes.
    static constexpr qint64 wordReach = 64 * TextLayoutCache::segmentLength;
    // The most text one notice to assistive technology carries: a larger change is told in
    // pieces, each far below the largest message the accessibility bus passes, and text that
    // went is told as so many spaces, as the platform's editor tells it, rather than copied.
    static constexpr qint64 toldAtOnce = 1024 * 1024;
    const TextBuffer &buffer() const { return m_buffer; }
    // Takes over the whole text; the caret goes to the start.
    void setBuffer(TextBuffer buffer);
    void setText(QStringView text);
    void setModified(bool modified) { m_buffer.setModified(modified); }

    qint64 position() const { return m_cursor.position(); }
    qint64 anchor() const { return m_cursor.anchor(); }
    bool hasSelection() const { return m_cursor.hasSelection(); }
    qint64 selectionStart() const { return m_cursor.selectionStart(); }
    qint64 selectionEnd() const { return m_cursor.selectionEnd(); }
    QString selectedText() const;
    // Marks from anchor to position, with the caret at position, and shows it.
    void setSelection(qint64 anchor, qint64 position);

    void cut();
    void copy() const;
    void paste();
    void selectAll();
    void deleteSelection();
    void undo();
    void redo();

    // Replaces from `from` to `to` by text as one step of undo; the caret goes after it.
    void replace(qint64 from, qint64 to, QStringView text,
                 TextBuffer::EditKind kind = TextBuffer::EditKind::other);
    // The same as another program's edit: the caret and the mark keep their places in the text,
    // moving on with the text after the edit.
    void replaceAround(qint64 from, qint64 to, QStringView text);

    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    // The rectangle of the caret, or of a caret at position, in the coordinates of the viewport.
    QRect caretRect() const;
    QRect positionRect(qint64 position) const;
    // Scrolls as little as it takes to show position.
    void ensureVisible(qint64 position);
    // The position under a point of the viewport.
    qint64 positionAt(const QPointF &point) const;
    const TextLayoutCache &layouts() const { return m_layouts; }
    // The box of the character at position, in the coordinates of the viewport: from the caret
    // before it to the caret after it; a line break or the end is as wide as a space.
    QRect characterRect(qint64 position) const;
    // The position of the character under a point of the viewport.
    qint64 characterAt(const QPointF &point) const;
    // The text shown on the row that shows position, without a line break.
    TextBoundaries::Range rowAround(qint64 position) const;

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void timerEvent(QTimerEvent *event) override;

private:
    bool moveByKey(const QKeyEvent &key);
    bool editByKey(const QKeyEvent &key);
    void moveByPage(bool down, bool select);
    bool turnPage(bool down);
    void moveCaret(qint64 position, bool keepAnchor,
                   TextCursor::Keep keep = TextCursor::Keep::nothing);
    void typeIn(const QString &text);
    void deleteBesideCaret(qint64 other, TextBuffer::EditKind kind = TextBuffer::EditKind::other);
    void insertFromMimeData(const QMimeData &source);
    QMimeData *mimeDataOfSelection() const;
    QMenu *createContextMenu();
    void select(qint64 anchor, qint64 position, bool scrollToCaret);
    void moveSelectedText(qint64 to);
    void updatePrimarySelection();

    void textAboutToChange(const TextBuffer::Change &change) override;
    void editDone(const std::vector<TextBuffer::Change> &changes) override;
    void caretMoved(qint64 oldPosition, qint64 oldAnchor, bool scrollToCaret);
    template <typename Edit> void editThenPlaceCaret(Edit edit);
    void relayOut();
    qreal textHeight() const;
    void scrollToRow(const TextRow &top);
    void scrollByRows(int rows);
    QRect rectOf(qint64 position, int preeditShift) const;
    qint64 cursorAt(const QPointF &point, QTextLine::CursorPosition mode) const;
    void updateScrollBar();
    void takeScrollBarStep(int action);
    void restartBlinking();
    void updateCaret();
    void updateLine(qint64 line);
    void updateChangedRows(qint64 line);
    void notifyCaret(qint64 oldPosition, qint64 oldAnchor);
    void commitPreedit();

    TextBuffer m_buffer;
    TextBoundaries m_boundaries;
    TextLayoutCache m_layouts;
    TextCursor m_cursor{m_buffer};
    const std::unique_ptr<TextViewport> m_viewport;
    const std::unique_ptr<TextNavigator> m_navigator;
    std::unique_ptr<TextRenderer> m_renderer;
    class InputMethodHost;
    std::unique_ptr<InputMethodHost> m_inputMethodHost;
    std::unique_ptr<TextInputMethod> m_inputMethod;
    std::unique_ptr<TextAccessibleNotices> m_notices;
    class MouseHost;
    std::unique_ptr<MouseHost> m_mouseHost;
    std::unique_ptr<TextMouseController> m_mouse;
    bool m_syncingScrollBar = false;

    bool m_caretShown = true;
    // The rows of the line that an edit inside it changes, as it was laid out before, or -1.
    int m_rowsBeforeEdit = -1;
    // The segments of a long line on screen that an edit inside it changes, as they were before,
    // with the top row then: after the edit only the rows it did not keep are repainted.
    std::vector<std::shared_ptr<const TextSegment>> m_shownBeforeEdit;
    TextRow m_topBeforeEdit;
    QBasicTimer m_blink;
};
