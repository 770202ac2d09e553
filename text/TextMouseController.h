#pragma once

#include "TextBuffer.h"

#include <QBasicTimer>
#include <QObject>
#include <QPoint>

#include <optional>
#include <utility>

class QDragMoveEvent;
class QDropEvent;
class QMimeData;
class QMouseEvent;
class QWidget;
class TextBoundaries;
class TextCursor;
class TextNavigator;

// What the mouse does in a view, as on the platform editor: a click puts the caret, a double
// click marks a word and a triple click a line, a drag with the button down marks characters,
// words or lines and scrolls on beyond the view's edge, a drag of the selection takes its text
// out to be dropped, and text dragged over the view is dropped where the pointer shows. It is a
// part of the view's own, its child, running the timers of the view's drags.
class TextMouseController : public QObject, private TextBuffer::Observer {
public:
    // What the controller asks of the view it works in.
    class View {
    public:
        // The view, which drags start from and drops come from.
        virtual QWidget &widget() = 0;
        // The part of the view that shows the text, in whose coordinates the points are.
        virtual QWidget &surface() = 0;
        virtual qint64 positionAt(const QPointF &point) const = 0;
        // The distance from the surface's left edge to where x counts in a row.
        virtual qreal rowLeft() const = 0;
        virtual void select(qint64 anchor, qint64 position, bool scrollToCaret) = 0;
        virtual void scrollByRows(int rows) = 0;
        virtual void ensureCaretVisible() = 0;
        virtual void updatePrimarySelection() = 0;
        // The text being composed, which a click or a drop elsewhere ends.
        virtual void commitPreedit() = 0;
        virtual int preeditOffsetAt(const QPointF &point) const = 0;
        virtual void replace(qint64 from, qint64 to, QStringView text) = 0;
        // Takes the selected text out and puts it at `to`, as one step of undo.
        virtual void moveSelectedText(qint64 to) = 0;
        virtual void insertFromMimeData(const QMimeData &data) = 0;
        virtual QMimeData *mimeDataOfSelection() const = 0;

    protected:
        ~View() = default;
    };

    TextMouseController(View &view, const TextBuffer &buffer, const TextCursor &cursor,
                        const TextBoundaries &boundaries, const TextNavigator &navigator,
                        qint64 wordReach);
    ~TextMouseController() override;

    void press(const QMouseEvent &event);
    void move(const QMouseEvent &event);
    void release(const QMouseEvent &event);
    void doubleClick(const QMouseEvent &event);
    void dragMove(QDragMoveEvent &event);
    void dragLeave();
    void drop(QDropEvent &event);

    // Where dragged text would be dropped while a drag is over the view, or -1.
    qint64 dropPosition() const { return m_dropPosition; }

    // A drag of a selection beyond the view's edge scrolls a row at a time, as the platform
    // editor does: at this interval while the pointer is up to `autoScrollReach` pixels past the
    // edge, and faster with the square of the distance beyond that.
    static constexpr int slowestAutoScrollInterval = 100;
    static constexpr int autoScrollReach = 7;
    static int autoScrollInterval(int distancePastEdge);
    // While text is dragged over the view for a drop, the platform editor scrolls it when the
    // pointer is in a band this deep along the top or the bottom edge (a third of the view's
    // height when that is less), at the pace that the depth in the band sets as the distance
    // past the edge does above.
    static constexpr int dropScrollBand = 20;
    // How far into the band along the top or the bottom edge of a view of a height a point is:
    // 0 outside it and on its innermost row of pixels.
    static int depthInDropScrollBand(int y, int height);
    // How many pixels a point is above or below a view of a height, or 0 inside it.
    static int distancePastEdge(int y, int height);

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    enum class Unit { none, character, word, line };

    void textChanged(const TextBuffer::Change &change) override;
    void startDrag();
    void keepAutoScrolling(int distance);
    void autoScroll();
    void showDropPosition(const QPointF &point);
    void extendSelection(const QPointF &point);
    void extendByWords(const QPointF &point);
    void extendByLines(const QPointF &point);
    std::pair<qint64, qint64> wordAt(qint64 position) const;
    std::pair<qint64, qint64> lineAround(qint64 position) const;
    int height() const;

    View &m_view;
    const TextBuffer &m_buffer;
    const TextCursor &m_cursor;
    const TextBoundaries &m_boundaries;
    const TextNavigator &m_navigator;
    const qint64 m_wordReach;

    QBasicTimer m_autoScroll;
    // Where the pointer was last seen by a drag with the button down or a drag for a drop: on a
    // screen of smaller pixels than the program's own, between two of its pixels.
    QPointF m_mousePoint;
    // What a drag with the left button down extends the selection by, and the word or line that
    // a double or triple click marked, which the selection keeps; a Shift+click extends by that
    // unit too until a plain click or an edit.
    Unit m_selectingBy = Unit::none;
    Unit m_clickedBy = Unit::none;
    std::pair<qint64, qint64> m_clicked;
    std::optional<QPoint> m_dragStart;
    // Runs for the time after a double click in which a click there is a triple click.
    QBasicTimer m_tripleClick;
    QPoint m_doubleClickPoint;
    qint64 m_dropPosition = -1;
};
