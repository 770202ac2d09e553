#include "TextView.h"

#include "PrimarySelection.h"
#include "TextAccessibleNotices.h"
#include "TextInputMethod.h"
#include "TextMime.h"
#include "TextMouseController.h"
#include "TextNavigator.h"
#include "TextRenderer.h"
#include "TextViewport.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QDrag>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QStyleHints>

#include <climits>
#include <cmath>

// The platform editor, whose behaviour the view keeps wherever a comment names it, is Qt 6.4's
// QPlainTextEdit, that is QWidgetTextControl and QTextCursor.

namespace {

// Whether the platform editor types the key's text, by its own rule: Ctrl and Ctrl+Shift make a
// command such as undo; AltGr, which is Ctrl+Alt on some keyboards, still types.
bool typesText(const QKeyEvent &key)
{
    const QString text = key.text();
    if (text.isEmpty())
        return false;
    const QChar first = text.front();
    if (first.category() == QChar::Other_Format)
        return true;
    const Qt::KeyboardModifiers modifiers = key.modifiers();
    if (modifiers == Qt::ControlModifier || modifiers == (Qt::ControlModifier | Qt::ShiftModifier))
        return false;
    return first.isPrint() || first.category() == QChar::Other_PrivateUse ||
           (first.isHighSurrogate() && text.size() > 1 && text.at(1).isLowSurrogate());
}

QString withShortcut(const char *text, QKeySequence::StandardKey key)
{
    QString caption = QCoreApplication::translate("QWidgetTextControl", text);
    const QKeySequence sequence(key);
    if (!sequence.isEmpty())
        caption += QLatin1Char('\t') + sequence.toString(QKeySequence::NativeText);
    return caption;
}

// Backspace takes one unit, or the pair of a character outside the first plane, as the platform
// editor does; the other deletions take what the caret would move over.
qint64 unitBefore(const TextBuffer &buffer, qint64 caret)
{
    if (caret == 0)
        return 0;
    const qint64 before = caret - 1;
    if (before > 0 && QChar::isLowSurrogate(buffer.unitAt(before)) &&
        QChar::isHighSurrogate(buffer.unitAt(before - 1)))
        return before - 1;
    return before;
}

using Move = TextNavigator::Move;

} // namespace

// What the mouse controller works on: the view's own commands and geometry.
class TextView::InputMethodHost : public TextInputMethod::View {
public:
    explicit InputMethodHost(TextView &view)
        : m_view(view)
    {}
    void replace(qint64 from, qint64 to, QStringView text, TextBuffer::EditKind kind) override
    {
        m_view.replace(from, to, text, kind);
    }
    void select(qint64 anchor, qint64 position) override { m_view.setSelection(anchor, position); }
    void compositionShown() override
    {
        m_view.m_viewport->rowsChanged();
        m_view.ensureVisible(m_view.position());
        m_view.viewport()->update();
    }
    void compositionEnded() override { m_view.viewport()->update(); }
    qint64 positionAt(const QPointF &point) const override { return m_view.positionAt(point); }
    QRect caretRowRect() const override { return m_view.rectOf(m_view.position(), 0); }

private:
    TextView &m_view;
};

class TextView::MouseHost : public TextMouseController::View {
public:
    explicit MouseHost(TextView &view)
        : m_view(view)
    {}
    QWidget &widget() override { return m_view; }
    QWidget &surface() override { return *m_view.viewport(); }
    qint64 positionAt(const QPointF &point) const override { return m_view.positionAt(point); }
    qreal rowLeft() const override { return margin; }
    void select(qint64 anchor, qint64 position, bool scrollToCaret) override
    {
        m_view.select(anchor, position, scrollToCaret);
    }
    void scrollByRows(int rows) override { m_view.scrollByRows(rows); }
    void ensureCaretVisible() override { m_view.ensureVisible(m_view.position()); }
    void updatePrimarySelection() override { m_view.updatePrimarySelection(); }
    void commitPreedit() override { m_view.commitPreedit(); }
    int preeditOffsetAt(const QPointF &point) const override
    {
        return m_view.m_inputMethod->offsetAt(point);
    }
    void replace(qint64 from, qint64 to, QStringView text) override
    {
        m_view.replace(from, to, text);
    }
    void moveSelectedText(qint64 to) override { m_view.moveSelectedText(to); }
    void insertFromMimeData(const QMimeData &data) override { m_view.insertFromMimeData(data); }
    QMimeData *mimeDataOfSelection() const override { return m_view.mimeDataOfSelection(); }

private:
    TextView &m_view;
};

TextView::TextView(QWidget *parent)
    : QAbstractScrollArea(parent)
    , m_boundaries(m_buffer)
    , m_layouts(m_buffer)
    , m_viewport(std::make_unique<TextViewport>(m_buffer, m_layouts))
    , m_navigator(std::make_unique<TextNavigator>(m_buffer, m_layouts, m_boundaries, *m_viewport,
                                                  wordReach))
{
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    setInputMethodHints(Qt::ImhMultiLine);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setAcceptDrops(true);
    connect(verticalScrollBar(), &QAbstractSlider::actionTriggered, this,
            &TextView::takeScrollBarStep);
    verticalScrollBar()->installEventFilter(this);
    m_layouts.setFont(font());
    m_viewport->setHeight(textHeight());
    m_renderer = std::make_unique<TextRenderer>(m_buffer, m_layouts, *m_viewport, margin);
    m_inputMethodHost = std::make_unique<InputMethodHost>(*this);
    m_inputMethod =
        std::make_unique<TextInputMethod>(*m_inputMethodHost, m_buffer, m_cursor, m_layouts);
    m_notices = std::make_unique<TextAccessibleNotices>(*this, m_buffer, m_cursor, toldAtOnce);
    m_mouseHost = std::make_unique<MouseHost>(*this);
    m_mouse = std::make_unique<TextMouseController>(*m_mouseHost, m_buffer, m_cursor, m_boundaries,
                                                    *m_navigator, wordReach);
    // After the layouts, which follow the text before the view reads them.
    m_buffer.addObserver(this);
}

TextView::~TextView()
{
    m_buffer.removeObserver(this);
}

void TextView::setBuffer(TextBuffer buffer)
{
    editThenPlaceCaret([&] {
        m_buffer.assign(std::move(buffer));
        return 0;
    });
}

void TextView::setText(QStringView text)
{
    editThenPlaceCaret([&] {
        m_buffer.setText(text);
        return 0;
    });
}

// The caret and the mark follow the text through the edit, and go where it says after; each is
// told as a move from where it was before.
template <typename Edit> void TextView::editThenPlaceCaret(Edit edit)
{
    const qint64 oldPosition = position();
    const qint64 oldAnchor = anchor();
    const qint64 caret = edit();
    m_cursor.select(caret, caret);
    caretMoved(oldPosition, oldAnchor, true);
}

QString TextView::selectedText() const
{
    return m_buffer.text(selectionStart(), selectionEnd() - selectionStart());
}

void TextView::setSelection(qint64 anchor, qint64 position)
{
    select(anchor, position, true);
}

void TextView::select(qint64 anchor, qint64 position, bool scrollToCaret)
{
    const qint64 oldPosition = this->position();
    const qint64 oldAnchor = this->anchor();
    m_cursor.select(anchor, position);
    caretMoved(oldPosition, oldAnchor, scrollToCaret);
}

void TextView::caretMoved(qint64 oldPosition, qint64 oldAnchor, bool scrollToCaret)
{
    if (scrollToCaret)
        ensureVisible(position());
    if (oldAnchor != oldPosition || hasSelection())
        viewport()->update();
    restartBlinking();
    notifyCaret(oldPosition, oldAnchor);
}

// One step of undo, and the place moves with the text taken out before it.
void TextView::moveSelectedText(qint64 to)
{
    const TextBuffer::Transaction move(m_buffer);
    const TextPosition moveTo(m_buffer, TextPosition::Gravity::before, to);
    const QString moving = selectedText();
    replace(selectionStart(), selectionEnd(), {});
    replace(moveTo, moveTo, moving);
}

void TextView::cut()
{
    if (!hasSelection())
        return;
    copy();
    deleteSelection();
}

void TextView::copy() const
{
    if (hasSelection())
        QGuiApplication::clipboard()->setMimeData(mimeDataOfSelection());
}

void TextView::paste()
{
    if (const QMimeData *data = QGuiApplication::clipboard()->mimeData())
        insertFromMimeData(*data);
}

// As in the platform editor, all of the text becomes the primary selection; it is read only when
// another program asks for it, so a large text is marked at once.
void TextView::selectAll()
{
    setSelection(0, m_buffer.length());
    updatePrimarySelection();
}

void TextView::deleteSelection()
{
    if (hasSelection())
        replace(selectionStart(), selectionEnd(), {});
}

void TextView::undo()
{
    if (!m_buffer.canUndo())
        return;
    editThenPlaceCaret([this] {
        const TextBuffer::Change change = m_buffer.undo();
        return change.position + change.inserted;
    });
}

void TextView::redo()
{
    if (!m_buffer.canRedo())
        return;
    editThenPlaceCaret([this] {
        const TextBuffer::Change change = m_buffer.redo();
        return change.position + change.inserted;
    });
}

void TextView::replace(qint64 from, qint64 to, QStringView text, TextBuffer::EditKind kind)
{
    editThenPlaceCaret([&] {
        m_buffer.replace(from, to - from, text, kind);
        return from + text.size();
    });
}

void TextView::replaceAround(qint64 from, qint64 to, QStringView text)
{
    const qint64 oldPosition = position();
    const qint64 oldAnchor = anchor();
    m_buffer.replace(from, to - from, text);
    caretMoved(oldPosition, oldAnchor, true);
}

// Keys

bool TextView::event(QEvent *event)
{
    // The editor's own command keys are no shortcuts while it has the focus.
    if (event->type() == QEvent::ShortcutOverride) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->matches(QKeySequence::Undo) || key->matches(QKeySequence::Redo) ||
            key->matches(QKeySequence::Cut) || key->matches(QKeySequence::Copy) ||
            key->matches(QKeySequence::Paste) || key->matches(QKeySequence::SelectAll) ||
            key->matches(QKeySequence::Delete)) {
            event->accept();
            return true;
        }
    }
    return QAbstractScrollArea::event(event);
}

void TextView::keyPressEvent(QKeyEvent *event)
{
    if (moveByKey(*event) || editByKey(*event)) {
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Any modifier still starts a new line: the file has no other kind of line break.
        replace(selectionStart(), selectionEnd(), u"\n");
    } else if (typesText(*event)) {
        typeIn(event->text());
    } else {
        event->ignore();
        return;
    }
    event->accept();
}

bool TextView::moveByKey(const QKeyEvent &key)
{
    for (const bool down : {true, false}) {
        const bool select =
            key.matches(down ? QKeySequence::SelectNextPage : QKeySequence::SelectPreviousPage);
        if (select ||
            key.matches(down ? QKeySequence::MoveToNextPage : QKeySequence::MoveToPreviousPage)) {
            moveByPage(down, select);
            return true;
        }
    }
    struct Binding {
        QKeySequence::StandardKey move;
        QKeySequence::StandardKey select;
        Move how;
    };
    static constexpr Binding bindings[] = {
        {QKeySequence::MoveToNextChar, QKeySequence::SelectNextChar, Move::nextCharacter},
        {QKeySequence::MoveToPreviousChar, QKeySequence::SelectPreviousChar,
         Move::previousCharacter},
        {QKeySequence::MoveToNextWord, QKeySequence::SelectNextWord, Move::nextWord},
        {QKeySequence::MoveToPreviousWord, QKeySequence::SelectPreviousWord, Move::previousWord},
        {QKeySequence::MoveToNextLine, QKeySequence::SelectNextLine, Move::nextRow},
        {QKeySequence::MoveToPreviousLine, QKeySequence::SelectPreviousLine, Move::previousRow},
        {QKeySequence::MoveToStartOfLine, QKeySequence::SelectStartOfLine, Move::startOfRow},
        {QKeySequence::MoveToEndOfLine, QKeySequence::SelectEndOfLine, Move::endOfRow},
        {QKeySequence::MoveToStartOfDocument, QKeySequence::SelectStartOfDocument,
         Move::startOfText},
        {QKeySequence::MoveToEndOfDocument, QKeySequence::SelectEndOfDocument, Move::endOfText},
    };
    for (const Binding &binding : bindings) {
        const bool select = key.matches(binding.select);
        if (!select && !key.matches(binding.move))
            continue;
        const Move how = m_navigator->inReadingOrder(position(), binding.how);
        const bool vertical = how == Move::nextRow || how == Move::previousRow;
        // Without Shift the arrows go no further than the first and the last row, and a
        // character move collapses the selection to its edge.
        if (vertical && !select && !m_navigator->hasRowBeyond(position(), how == Move::nextRow))
            return true;
        const bool byCharacter = how == Move::nextCharacter || how == Move::previousCharacter;
        if (!select && hasSelection() && byCharacter) {
            moveCaret(how == Move::nextCharacter ? selectionEnd() : selectionStart(), false);
            return true;
        }
        if (vertical && !m_cursor.desiredX())
            m_cursor.setDesiredX(m_navigator->xOf(position()));
        moveCaret(m_navigator->moved(position(), how, m_cursor.desiredX()), select,
                  vertical ? TextCursor::Keep::column : TextCursor::Keep::nothing);
        updatePrimarySelection();
        return true;
    }
    return false;
}

bool TextView::editByKey(const QKeyEvent &key)
{
    const bool plainBackspace =
        key.key() == Qt::Key_Backspace && !(key.modifiers() & ~Qt::ShiftModifier);
    if (plainBackspace)
        deleteBesideCaret(unitBefore(m_buffer, position()), TextBuffer::EditKind::deleting);
    else if (key.matches(QKeySequence::Delete))
        deleteBesideCaret(m_navigator->moved(position(), Move::nextCharacter),
                          TextBuffer::EditKind::deleting);
    else if (key.matches(QKeySequence::DeleteStartOfWord))
        deleteBesideCaret(m_navigator->moved(position(), Move::previousWord));
    else if (key.matches(QKeySequence::DeleteEndOfWord))
        deleteBesideCaret(m_navigator->moved(position(), Move::nextWord));
    else if (key.matches(QKeySequence::Undo))
        undo();
    else if (key.matches(QKeySequence::Redo))
        redo();
    else if (key.matches(QKeySequence::Cut))
        cut();
    else if (key.matches(QKeySequence::Copy))
        copy();
    else if (key.matches(QKeySequence::Paste))
        paste();
    else if (key.matches(QKeySequence::SelectAll))
        selectAll();
    else
        return key.key() == Qt::Key_Insert;
    return true;
}

void TextView::moveCaret(qint64 position, bool keepAnchor, TextCursor::Keep keep)
{
    const qint64 oldPosition = this->position();
    const qint64 oldAnchor = anchor();
    m_cursor.select(keepAnchor ? oldAnchor : position, position, keep);
    caretMoved(oldPosition, oldAnchor, true);
}

void TextView::typeIn(const QString &text)
{
    replace(selectionStart(), selectionEnd(), text, TextBuffer::EditKind::typing);
}

// Deletes from the caret to `other`, or the selection where there is one.
void TextView::deleteBesideCaret(qint64 other, TextBuffer::EditKind kind)
{
    if (hasSelection()) {
        deleteSelection();
        return;
    }
    if (other != position())
        replace(std::min(other, position()), std::max(other, position()), {}, kind);
}

// As the platform editor turns a page: the row that the view cut off becomes the first row shown,
// and the caret keeps its height in the view from one press to the next, at the column it keeps
// through vertical moves. Where no page is left to turn, the caret goes to the last or the first
// row.
void TextView::moveByPage(bool down, bool select)
{
    ensureVisible(position());
    if (!m_cursor.desiredX())
        m_cursor.setDesiredX(m_navigator->xOf(position()));
    if (!m_cursor.pageCaretHeight())
        m_cursor.setPageCaretHeight(m_viewport->heightBelowTop(m_layouts.rowOf(position())));
    const bool turned = turnPage(down);
    moveCaret(
        m_navigator->pageMoved(down, turned, *m_cursor.pageCaretHeight(), *m_cursor.desiredX()),
        select, TextCursor::Keep::columnAndHeight);
    updatePrimarySelection();
}

// Scrolls by a page, the caret staying where it is; false where no page is left to turn.
bool TextView::turnPage(bool down)
{
    const std::optional<TextRow> page =
        down ? m_viewport->nextPageTop() : m_viewport->previousPageTop();
    if (page)
        scrollToRow(*page);
    return page.has_value();
}

// Clipboard

QMimeData *TextView::mimeDataOfSelection() const
{
    auto *data = new QMimeData;
    TextMime::putText(*data, selectedText());
    return data;
}

void TextView::insertFromMimeData(const QMimeData &source)
{
    if (const std::optional<QString> text = TextMime::textOf(source))
        replace(selectionStart(), selectionEnd(), *text);
}

void TextView::updatePrimarySelection()
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (!hasSelection() || !clipboard->supportsSelection())
        return;
    clipboard->setMimeData(new PrimarySelection(m_buffer, selectionStart(), selectionEnd()),
                           QClipboard::Selection);
}

// Layout and scrolling

// Typing inside a line leaves the other lines where they were: only its rows are laid out again,
// and only they are repainted while they take as many rows as before; in a long line, only the
// rows the edit changed.
void TextView::textAboutToChange(const TextBuffer::Change &change)
{
    const bool insideLine = change.removedLineFeeds == 0 && change.insertedLineFeeds == 0;
    m_rowsBeforeEdit = insideLine ? m_layouts.keptRowCount(change.line) : -1;
    m_shownBeforeEdit.clear();
    m_topBeforeEdit = m_viewport->top();
    if (!insideLine || m_rowsBeforeEdit >= 0 || m_mouse->dropPosition() >= 0 ||
        change.line < m_topBeforeEdit.line)
        return;
    TextRow row = m_topBeforeEdit;
    for (qreal y = margin; y < viewport()->height() && row.line <= change.line;) {
        const auto segment = m_layouts.segment(row.line, row.segment);
        if (row.line == change.line &&
            (m_shownBeforeEdit.empty() || m_shownBeforeEdit.back() != segment))
            m_shownBeforeEdit.push_back(segment);
        y += segment->rowAt(row.row).height();
        if (!m_layouts.nextRow(row))
            break;
    }
}

void TextView::editDone(const std::vector<TextBuffer::Change> &changes)
{
    updateScrollBar();
    const TextBuffer::Change &change = changes.front();
    if (changes.size() == 1 && m_rowsBeforeEdit >= 0 &&
        m_layouts.rowCountOfShortLine(change.line) == m_rowsBeforeEdit)
        updateLine(change.line);
    else if (changes.size() == 1 && !m_shownBeforeEdit.empty() &&
             m_viewport->top() == m_topBeforeEdit)
        updateChangedRows(change.line);
    else
        viewport()->update();
    m_shownBeforeEdit.clear();
}

// Repaints the rows of a line that are on screen.
void TextView::updateLine(qint64 line)
{
    const auto [top, bottom] = m_renderer->lineSpan(line);
    if (bottom > top)
        viewport()->update(QRectF(0, top, viewport()->width(), bottom - top).toAlignedRect());
}

// Repaints the rows of a long line on screen that an edit inside it laid out anew or moved, and
// the caret where it was drawn; where their height changed, everything below them too.
void TextView::updateChangedRows(qint64 line)
{
    const auto isShownAsBefore = [this](const std::shared_ptr<const TextSegment> &segment) {
        return std::find(m_shownBeforeEdit.cbegin(), m_shownBeforeEdit.cend(), segment) !=
               m_shownBeforeEdit.cend();
    };
    std::optional<qreal> from;
    qreal to = 0;
    TextRow row = m_viewport->top();
    for (qreal y = margin; y < viewport()->height() && row.line <= line;) {
        const auto segment = m_layouts.segment(row.line, row.segment);
        const qreal height = segment->rowAt(row.row).height();
        if (row.line == line && !isShownAsBefore(segment) && !segment->isRowKept(row.row)) {
            // The rows under a top row that moved all move.
            if (row == m_viewport->top()) {
                viewport()->update();
                return;
            }
            from = from.value_or(y);
            to = segment->heightChanged ? viewport()->height() : y + height;
        }
        y += height;
        if (!m_layouts.nextRow(row))
            break;
    }
    if (from)
        viewport()->update(QRectF(0, *from, viewport()->width(), to - *from).toAlignedRect());
    viewport()->update(m_renderer->drawnCaret().adjusted(-1, 0, 1, 0));
}

void TextView::relayOut()
{
    m_layouts.setFont(font());
    m_layouts.setWidth(viewport()->width() - 2 * margin);
    m_viewport->setHeight(textHeight());
    m_viewport->relayOut();
    updateScrollBar();
    viewport()->update();
}

qreal TextView::textHeight() const
{
    return viewport()->height() - 2 * margin;
}

void TextView::scrollToRow(const TextRow &top)
{
    const bool moved = m_viewport->scrollTo(top);
    updateScrollBar();
    if (moved)
        viewport()->update();
}

void TextView::scrollByRows(int rows)
{
    scrollToRow(m_viewport->topScrolledBy(rows));
}

void TextView::ensureVisible(qint64 position)
{
    if (const std::optional<TextRow> top = m_viewport->topShowing(position))
        scrollToRow(*top);
}

void TextView::updateScrollBar()
{
    const TextViewport::ScrollBar model = m_viewport->scrollBar(QFontMetricsF(font()));
    QScrollBar *bar = verticalScrollBar();
    m_syncingScrollBar = true;
    bar->setPageStep(model.pageStep);
    bar->setSingleStep(1);
    bar->setRange(0, model.maximum);
    bar->setValue(model.value);
    m_syncingScrollBar = false;
}

// The bar's value only estimates rows, so its steps are taken as the keys and the wheel take
// them: a page as Page Down turns it, an arrow by one row. Setting the bar to where the view went
// overrides the step that the bar has already made to its own value.
void TextView::takeScrollBarStep(int action)
{
    switch (action) {
    case QAbstractSlider::SliderPageStepAdd:
    case QAbstractSlider::SliderPageStepSub:
        if (!turnPage(action == QAbstractSlider::SliderPageStepAdd))
            updateScrollBar();
        break;
    case QAbstractSlider::SliderSingleStepAdd:
    case QAbstractSlider::SliderSingleStepSub:
        scrollByRows(action == QAbstractSlider::SliderSingleStepAdd ? 1 : -1);
        break;
    default:
        break;
    }
}

// The wheel over the scroll bar scrolls as it does over the text, by rows, not by the bar's
// estimate of them.
bool TextView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == verticalScrollBar() && event->type() == QEvent::Wheel) {
        wheelEvent(static_cast<QWheelEvent *>(event));
        return event->isAccepted();
    }
    return QAbstractScrollArea::eventFilter(watched, event);
}

void TextView::scrollContentsBy(int, int)
{
    if (m_syncingScrollBar)
        return;
    const QScrollBar *bar = verticalScrollBar();
    // The bar already shows where the user put it; only the rows follow.
    m_viewport->scrollTo(m_viewport->topAtScrollBarValue(bar->value(), bar->maximum()));
    viewport()->update();
}

void TextView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    relayOut();
}

void TextView::changeEvent(QEvent *event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        relayOut();
    else if (event->type() == QEvent::PaletteChange)
        viewport()->update();
}

// Painting

void TextView::paintEvent(QPaintEvent *event)
{
    QPainter painter(viewport());
    const QPalette::ColorGroup group =
        hasFocus() && isActiveWindow() ? QPalette::Active : QPalette::Inactive;
    TextRenderer::Look look;
    look.text = palette().text().color();
    look.selected.setBackground(palette().brush(group, QPalette::Highlight));
    look.selected.setForeground(palette().brush(group, QPalette::HighlightedText));
    // A mark is its box in the mark colour with the label cut out of it; selected, the box takes
    // the colour of selected text.
    look.plainMark = {palette().placeholderText().color(), palette().base().color()};
    look.selectedMark = {palette().color(group, QPalette::HighlightedText),
                         palette().color(group, QPalette::Highlight)};
    TextRenderer::Marking marking;
    marking.selectionStart = selectionStart();
    marking.selectionEnd = selectionEnd();
    if (hasFocus() && m_caretShown && m_inputMethod->caretShown())
        marking.caret = position();
    marking.caretShift = m_inputMethod->caretOffset();
    marking.dropPosition = m_mouse->dropPosition();
    m_renderer->paint(painter, event->rect(), viewport()->height(), look, marking);
}

QRect TextView::caretRect() const
{
    return rectOf(position(), m_inputMethod->caretOffset());
}

QRect TextView::positionRect(qint64 position) const
{
    return rectOf(position, 0);
}

QRect TextView::rectOf(qint64 position, int preeditShift) const
{
    return m_renderer->caretRect(position, preeditShift);
}

QRect TextView::characterRect(qint64 position) const
{
    const QRect caret = positionRect(position);
    const TextRow row = m_layouts.rowOf(position);
    const auto segment = m_layouts.segment(row.line, row.segment);
    const TextSegmentRow shown = segment->rowAt(row.row);
    const int column = int(position - segment->position);
    const int next = segment->nextCursorPosition(column);
    if (next == column || next > shown.textStart() + shown.textLength())
        return QRect(caret.topLeft(), QSize(fontMetrics().horizontalAdvance(u' '), caret.height()));
    const qreal x = shown.cursorToX(column);
    const qreal nextX = shown.cursorToX(next);
    const int left = int(margin + std::min(x, nextX));
    const int right = int(margin + std::max(x, nextX));
    return QRect(left, caret.y(), std::max(1, right - left), caret.height());
}

qint64 TextView::positionAt(const QPointF &point) const
{
    return cursorAt(point, QTextLine::CursorBetweenCharacters);
}

qint64 TextView::characterAt(const QPointF &point) const
{
    return cursorAt(point, QTextLine::CursorOnCharacter);
}

TextBoundaries::Range TextView::rowAround(qint64 position) const
{
    const TextRow row = m_layouts.rowOf(position);
    const auto segment = m_layouts.segment(row.line, row.segment);
    const TextSegmentRow shown = segment->rowAt(row.row);
    const qint64 start = segment->position + shown.textStart();
    return {start, start + shown.textLength()};
}

qint64 TextView::cursorAt(const QPointF &point, QTextLine::CursorPosition mode) const
{
    return m_renderer->positionAt(point, mode);
}

// Mouse

void TextView::mousePressEvent(QMouseEvent *event)
{
    m_mouse->press(*event);
}

void TextView::mouseMoveEvent(QMouseEvent *event)
{
    m_mouse->move(*event);
}

void TextView::mouseReleaseEvent(QMouseEvent *event)
{
    m_mouse->release(*event);
}

void TextView::mouseDoubleClickEvent(QMouseEvent *event)
{
    m_mouse->doubleClick(*event);
}

void TextView::wheelEvent(QWheelEvent *event)
{
    const qreal notches = qreal(event->angleDelta().y()) / QWheelEvent::DefaultDeltasPerStep;
    if (notches == 0) {
        event->ignore();
        return;
    }
    // With Shift or Ctrl held, as on the platform's scroll bars, a notch turns a page.
    const bool byPage = event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier);
    if (const int rows = m_viewport->rowsTurned(notches, byPage, QApplication::wheelScrollLines(),
                                                verticalScrollBar()->pageStep()))
        scrollByRows(rows);
    event->accept();
}

void TextView::timerEvent(QTimerEvent *event)
{
    if (event->timerId() == m_blink.timerId()) {
        m_caretShown = !m_caretShown;
        updateCaret();
    } else {
        QAbstractScrollArea::timerEvent(event);
    }
}

// Menu

QMenu *TextView::createContextMenu()
{
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const QMimeData *clipboard = QGuiApplication::clipboard()->mimeData();
    const bool canPaste = clipboard && TextMime::hasText(*clipboard);
    struct Item {
        const char *text;
        QKeySequence::StandardKey key;
        bool enabled;
        std::function<void()> command;
    };
    const Item items[] = {
        {QT_TRANSLATE_NOOP("QWidgetTextControl", "&Undo"), QKeySequence::Undo, m_buffer.canUndo(),
         [this] {
             undo();
         }},
        {QT_TRANSLATE_NOOP("QWidgetTextControl", "&Redo"), QKeySequence::Redo, m_buffer.canRedo(),
         [this] {
             redo();
         }},
        {nullptr, QKeySequence::UnknownKey, false, {}},
        {QT_TRANSLATE_NOOP("QWidgetTextControl", "Cu&t"), QKeySequence::Cut, hasSelection(),
         [this] {
             cut();
         }},
        {QT_TRANSLATE_NOOP("QWidgetTextControl", "&Copy"), QKeySequence::Copy, hasSelection(),
         [this] {
             copy();
         }},
        {QT_TRANSLATE_NOOP("QWidgetTextControl", "&Paste"), QKeySequence::Paste, canPaste,
         [this] {
             paste();
         }},
        {QT_TRANSLATE_NOOP("QWidgetTextControl", "Delete"), QKeySequence::UnknownKey,
         hasSelection(),
         [this] {
             deleteSelection();
         }},
        {nullptr, QKeySequence::UnknownKey, false, {}},
        {QT_TRANSLATE_NOOP("QWidgetTextControl", "Select All"), QKeySequence::SelectAll,
         m_buffer.length() > 0,
         [this] {
             selectAll();
         }},
    };
    for (const Item &item : items) {
        if (!item.text) {
            menu->addSeparator();
            continue;
        }
        QAction *action = menu->addAction(withShortcut(item.text, item.key));
        action->setEnabled(item.enabled);
        connect(action, &QAction::triggered, this, item.command);
    }
    return menu;
}

void TextView::contextMenuEvent(QContextMenuEvent *event)
{
    // From the Menu key the platform places the event at the middle of the caret.
    createContextMenu()->popup(event->globalPos());
}

// Drag and drop

void TextView::dragEnterEvent(QDragEnterEvent *event)
{
    if (TextMime::hasText(*event->mimeData()))
        event->acceptProposedAction();
}

void TextView::dragMoveEvent(QDragMoveEvent *event)
{
    m_mouse->dragMove(*event);
}

void TextView::dragLeaveEvent(QDragLeaveEvent *)
{
    m_mouse->dragLeave();
}

void TextView::dropEvent(QDropEvent *event)
{
    m_mouse->drop(*event);
}

// Focus, caret and input method

void TextView::focusInEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusInEvent(event);
    restartBlinking();
}

void TextView::focusOutEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusOutEvent(event);
    m_blink.stop();
    viewport()->update();
}

void TextView::restartBlinking()
{
    m_caretShown = true;
    const int period = QGuiApplication::styleHints()->cursorFlashTime() / 2;
    if (hasFocus() && period > 0)
        m_blink.start(period, this);
    else
        m_blink.stop();
    updateCaret();
}

void TextView::updateCaret()
{
    // Where the caret was drawn last, and where it is now.
    viewport()->update(m_renderer->drawnCaret().adjusted(-1, 0, 1, 0));
    viewport()->update(caretRect().adjusted(-1, 0, 1, 0));
}

void TextView::notifyCaret(qint64 oldPosition, qint64 oldAnchor)
{
    // The text being composed goes where the caret goes, as after a paste or an edit before it
    // by assistive technology, so that it is committed where it is shown.
    m_inputMethod->caretMoved();
    m_notices->caretMoved(oldPosition, oldAnchor);
}

void TextView::inputMethodEvent(QInputMethodEvent *event)
{
    m_inputMethod->event(*event);
    event->accept();
}

// A click or a drop elsewhere ends the composition where it stands, before the caret moves away
// from it.
void TextView::commitPreedit()
{
    m_inputMethod->commit();
}

QVariant TextView::inputMethodQuery(Qt::InputMethodQuery query) const
{
    switch (query) {
    case Qt::ImEnabled:
        return true;
    case Qt::ImHints:
        return int(inputMethodHints());
    case Qt::ImFont:
        return font();
    case Qt::ImCursorRectangle:
    case Qt::ImAnchorRectangle:
        return QRectF(caretRect().translated(viewport()->pos()));
    default:
        return m_inputMethod->query(query).value_or(QAbstractScrollArea::inputMethodQuery(query));
    }
}
