#include "TextMouseController.h"

#include "TextBoundaries.h"
#include "TextCursor.h"
#include "TextNavigator.h"

#include <QApplication>
#include <QClipboard>
#include <QDrag>
#include <QDropEvent>
#include <QMouseEvent>
#include <QStyleHints>
#include <QWidget>

// The platform editor, whose behaviour the mouse keeps wherever a comment names it, is Qt 6.4's
// QPlainTextEdit, that is QWidgetTextControl and QTextCursor.

TextMouseController::TextMouseController(View &view, const TextBuffer &buffer,
                                         const TextCursor &cursor, const TextBoundaries &boundaries,
                                         const TextNavigator &navigator, qint64 wordReach)
    : QObject(&view.widget())
    , m_view(view)
    , m_buffer(buffer)
    , m_cursor(cursor)
    , m_boundaries(boundaries)
    , m_navigator(navigator)
    , m_wordReach(wordReach)
{
    m_buffer.addObserver(this);
}

TextMouseController::~TextMouseController()
{
    m_buffer.removeObserver(this);
}

int TextMouseController::autoScrollInterval(int distancePastEdge)
{
    const int distance = std::max(autoScrollReach, distancePastEdge);
    return std::max(1, slowestAutoScrollInterval * autoScrollReach * autoScrollReach /
                           (distance * distance));
}

int TextMouseController::depthInDropScrollBand(int y, int height)
{
    const int band = std::min(height / 3, dropScrollBand);
    const int fromEdge = std::min(y, height - 1 - y);
    return std::max(0, band - 1 - fromEdge);
}

int TextMouseController::distancePastEdge(int y, int height)
{
    if (y < 0)
        return -y;
    return std::max(0, y - height + 1);
}

int TextMouseController::height() const
{
    return m_view.surface().height();
}

// The word or line clicked may be gone.
void TextMouseController::textChanged(const TextBuffer::Change &)
{
    m_clickedBy = Unit::none;
}

void TextMouseController::press(const QMouseEvent &event)
{
    // A click on the text being composed is the input method's, told on release.
    if (m_view.preeditOffsetAt(event.position()) >= 0)
        return;
    m_view.commitPreedit();
    if (event.button() != Qt::LeftButton)
        return;
    const qint64 at = m_view.positionAt(event.position());
    if (m_tripleClick.isActive() &&
        (event.position().toPoint() - m_doubleClickPoint).manhattanLength() <
            QApplication::startDragDistance()) {
        m_tripleClick.stop();
        m_clicked = lineAround(at);
        m_clickedBy = m_selectingBy = Unit::line;
        m_view.select(m_clicked.first, m_clicked.second, true);
        return;
    }
    // As on the platform editor, a press is on the selection where a click would put the caret
    // inside it or at either of its ends: past the end of the row that it ends, too.
    const bool onSelection =
        m_cursor.hasSelection() && at >= m_cursor.selectionStart() && at <= m_cursor.selectionEnd();
    const bool shift = event.modifiers() & Qt::ShiftModifier;
    if (onSelection && !shift) {
        m_dragStart = event.position().toPoint();
        return;
    }
    if (shift && m_clickedBy != Unit::none) {
        m_selectingBy = m_clickedBy;
        extendSelection(event.position());
        return;
    }
    m_clickedBy = Unit::none;
    m_selectingBy = Unit::character;
    m_view.select(shift ? m_cursor.anchor() : at, at, true);
}

void TextMouseController::move(const QMouseEvent &event)
{
    if (!(event.buttons() & Qt::LeftButton))
        return;
    m_mousePoint = event.position();
    if (m_dragStart) {
        if ((m_mousePoint - *m_dragStart).manhattanLength() < QApplication::startDragDistance())
            return;
        m_dragStart.reset();
        startDrag();
        return;
    }
    if (m_selectingBy == Unit::none)
        return;
    keepAutoScrolling(distancePastEdge(m_mousePoint.toPoint().y(), height()));
    extendSelection(m_mousePoint);
}

void TextMouseController::startDrag()
{
    auto *drag = new QDrag(&m_view.widget());
    drag->setMimeData(m_view.mimeDataOfSelection());
    // The dragged text keeps its place through whatever edits come while the drag goes on.
    const TextPosition from(m_buffer, TextPosition::Gravity::after, m_cursor.selectionStart());
    const TextPosition to(m_buffer, TextPosition::Gravity::before, m_cursor.selectionEnd());
    // A move onto this view is done by its drop; one elsewhere leaves the text to be removed.
    if (drag->exec(Qt::CopyAction | Qt::MoveAction) == Qt::MoveAction &&
        drag->target() != &m_view.surface() && from < to)
        m_view.replace(from, to, {});
}

// Scrolls on while the pointer is a distance into where it scrolls; stops at 0.
void TextMouseController::keepAutoScrolling(int distance)
{
    if (distance <= 0)
        m_autoScroll.stop();
    else if (!m_autoScroll.isActive())
        m_autoScroll.start(autoScrollInterval(distance), this);
}

// A row at a time towards the edge the pointer is at, at the pace its distance sets; what the
// drag does follows the pointer into the rows that come into view.
void TextMouseController::autoScroll()
{
    const bool dropping = m_dropPosition >= 0;
    const int distance = dropping ? depthInDropScrollBand(m_mousePoint.toPoint().y(), height())
                                  : distancePastEdge(m_mousePoint.toPoint().y(), height());
    m_view.scrollByRows(m_mousePoint.y() < height() / 2 ? -1 : 1);
    if (dropping)
        showDropPosition(m_mousePoint);
    else
        extendSelection(m_mousePoint);
    m_autoScroll.start(autoScrollInterval(distance), this);
}

// The selection follows the mouse without scrolling, as the drag beyond the edge scrolls at the
// pace the distance sets.
void TextMouseController::extendSelection(const QPointF &point)
{
    switch (m_selectingBy) {
    case Unit::none:
        break;
    case Unit::character:
        m_view.select(m_cursor.anchor(), m_view.positionAt(point), false);
        break;
    case Unit::word:
        extendByWords(point);
        break;
    case Unit::line:
        extendByLines(point);
        break;
    }
}

void TextMouseController::release(const QMouseEvent &event)
{
    const bool autoScrolled = m_autoScroll.isActive();
    m_autoScroll.stop();
    if (const int offset = m_view.preeditOffsetAt(event.position()); offset >= 0) {
        QGuiApplication::inputMethod()->invokeAction(QInputMethod::Click, offset);
        return;
    }
    if (event.button() == Qt::MiddleButton) {
        QClipboard *clipboard = QGuiApplication::clipboard();
        if (!clipboard->supportsSelection())
            return;
        const qint64 at = m_view.positionAt(event.position());
        m_view.select(at, at, true);
        if (const QMimeData *data = clipboard->mimeData(QClipboard::Selection))
            m_view.insertFromMimeData(*data);
        return;
    }
    if (event.button() != Qt::LeftButton)
        return;
    if (m_dragStart) {
        m_dragStart.reset();
        m_clickedBy = Unit::none;
        const qint64 at = m_view.positionAt(event.position());
        m_view.select(at, at, true);
    }
    if (autoScrolled)
        m_view.ensureCaretVisible();
    m_selectingBy = Unit::none;
    m_view.updatePrimarySelection();
}

void TextMouseController::doubleClick(const QMouseEvent &event)
{
    if (event.button() != Qt::LeftButton)
        return;
    m_view.commitPreedit();
    m_clicked = wordAt(m_view.positionAt(event.position()));
    // Where no word is marked, as on white space at a line's start, the mouse marks characters.
    const bool marked = m_clicked.first != m_clicked.second;
    m_selectingBy = marked ? Unit::word : Unit::character;
    m_clickedBy = marked ? Unit::word : Unit::none;
    m_view.select(m_clicked.first, m_clicked.second, true);
    m_doubleClickPoint = event.position().toPoint();
    m_tripleClick.start(QGuiApplication::styleHints()->mouseDoubleClickInterval(), this);
    m_view.updatePrimarySelection();
}

// The selection keeps the double-clicked word and reaches to the edge of the word under the
// mouse that is nearer to it.
void TextMouseController::extendByWords(const QPointF &point)
{
    const auto [clickedStart, clickedEnd] = m_clicked;
    const qint64 at = m_view.positionAt(point);
    if (at >= clickedStart && at <= clickedEnd) {
        m_view.select(clickedStart, clickedEnd, false);
        return;
    }
    const auto [start, end] = wordAt(at);
    const qreal x = point.x() - m_view.rowLeft();
    const qreal startX = m_navigator.xOf(start);
    const qreal endX = m_navigator.xOf(end);
    // Over white space, or where no word is found, the selection stays as it was.
    if (start == end || x < startX || x > endX)
        return;
    const qint64 edge = x - startX < endX - x ? start : end;
    if (at < clickedStart)
        m_view.select(clickedEnd, edge, false);
    else
        m_view.select(clickedStart, edge, false);
}

// The selection keeps the triple-clicked line and takes in every line up to the one under the
// mouse, each whole with its line break.
void TextMouseController::extendByLines(const QPointF &point)
{
    const auto [clickedStart, clickedEnd] = m_clicked;
    const qint64 at = m_view.positionAt(point);
    if (at >= clickedStart && at <= clickedEnd)
        m_view.select(clickedStart, clickedEnd, false);
    else if (at < clickedStart)
        m_view.select(clickedEnd, lineAround(at).first, false);
    else
        m_view.select(clickedStart, lineAround(at).second, false);
}

// A line with its line break, so that typing over it replaces it whole.
std::pair<qint64, qint64> TextMouseController::lineAround(qint64 position) const
{
    const qint64 line = m_buffer.lineAt(position);
    const qint64 end =
        line + 1 < m_buffer.lineCount() ? m_buffer.lineStart(line + 1) : m_buffer.length();
    return {m_buffer.lineStart(line), end};
}

// As far as a move by words reaches, so that a double click marks the word the keys move over.
std::pair<qint64, qint64> TextMouseController::wordAt(qint64 position) const
{
    const TextBoundaries::Range word = m_boundaries.wordAtCaret(position, m_wordReach);
    return {word.start, word.end};
}

void TextMouseController::timerEvent(QTimerEvent *event)
{
    if (event->timerId() == m_tripleClick.timerId())
        m_tripleClick.stop();
    else if (event->timerId() == m_autoScroll.timerId())
        autoScroll();
    else
        QObject::timerEvent(event);
}

void TextMouseController::dragMove(QDragMoveEvent &event)
{
    m_mousePoint = event.position();
    showDropPosition(m_mousePoint);
    keepAutoScrolling(depthInDropScrollBand(m_mousePoint.toPoint().y(), height()));
    event.acceptProposedAction();
}

void TextMouseController::showDropPosition(const QPointF &point)
{
    m_dropPosition = m_view.positionAt(point);
    m_view.surface().update();
}

void TextMouseController::dragLeave()
{
    m_autoScroll.stop();
    m_dropPosition = -1;
    m_view.surface().update();
}

void TextMouseController::drop(QDropEvent &event)
{
    m_autoScroll.stop();
    m_dropPosition = -1;
    m_view.commitPreedit();
    const qint64 at = m_view.positionAt(event.position());
    const bool fromHere = event.source() == &m_view.widget();
    if (fromHere && at >= m_cursor.selectionStart() && at <= m_cursor.selectionEnd()) {
        event.ignore();
        m_view.surface().update();
        return;
    }
    event.acceptProposedAction();
    if (fromHere && event.dropAction() == Qt::MoveAction) {
        m_view.moveSelectedText(at);
        return;
    }
    // The caret goes after the dropped text, unmarked, so that typing goes on after it.
    m_view.select(at, at, true);
    m_view.insertFromMimeData(*event.mimeData());
}
