/*
 * Draws a row of framed text panels with a size grip at the right end, and describes the panels to
 * assistive technology. A panel holds its width, text and visibility and reports changes to the
 * bar: a new width or visibility repaints the whole bar, a new text only the area the old and new
 * texts cover. layoutPanels() works out the rectangles afresh on each call, and painting, partial
 * repaints and accessibility all use it, so they agree. The grip's visibility is worked out again
 * when the bar or its window changes.
 */
#include "TStatusBar.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEvent>
#include <QFontMetrics>
#include <QHash>
#include <QPaintEvent>
#include <QPainter>
#include <QSizeGrip>

#include <algorithm>
#include <utility>

namespace {

// Panels start this far below the bar's top edge and this far right of the panel before.
constexpr int panelTop = 2;
constexpr int panelGap = 2;
// The text box sits this far inside the panel's edges; a box this narrow or less stays empty.
constexpr int textInset = 2;
constexpr int narrowestTextBox = 2;
// The size grip: its size, its left edge counted back from the bar's right edge, its top.
constexpr QSize gripSize(15, 13);
constexpr int gripFromRight = 17;
constexpr int gripTop = 4;

// The bar as assistive technology may still ask about it: not while its own part is being torn
// down, when only its QWidget part is left.
TStatusBar *liveBar(QObject *object)
{
    return qobject_cast<TStatusBar *>(object);
}

// One panel as assistive technology sees it. It holds the bar and an index rather than the panel
// itself, so text and area are looked up again for each question and come back empty once the bar
// has gone.
class StatusPanelAccessible : public QAccessibleInterface {
public:
    StatusPanelAccessible(TStatusBar *bar, int index)
        : m_bar(bar)
        , m_index(index)
    {}

    bool isValid() const override { return panel(); }
    QObject *object() const override { return nullptr; }
    QWindow *window() const override
    {
        const TStatusBar *bar = liveBar(m_bar);
        return bar ? bar->window()->windowHandle() : nullptr;
    }
    QAccessibleInterface *parent() const override
    {
        return QAccessible::queryAccessibleInterface(m_bar);
    }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }

    QString text(QAccessible::Text kind) const override
    {
        const TStatusPanel *statusPanel = panel();
        return statusPanel && kind == QAccessible::Name ? statusPanel->text() : QString();
    }
    void setText(QAccessible::Text, const QString &) override {}

    QRect rect() const override
    {
        const std::optional<QRect> area = drawnArea();
        return area ? QRect(liveBar(m_bar)->mapToGlobal(area->topLeft()), area->size()) : QRect();
    }
    QAccessible::Role role() const override { return QAccessible::StaticText; }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        state.readOnly = true;
        // drawnArea() comes first: it is empty when the bar is gone, and isVisible() is then not
        // reached.
        state.invisible = !drawnArea() || !liveBar(m_bar)->isVisible();
        return state;
    }

private:
    const TStatusPanel *panel() const
    {
        const TStatusBar *bar = liveBar(m_bar);
        return bar && m_index < bar->Panels.count() ? bar->Panels[m_index] : nullptr;
    }
    std::optional<QRect> drawnArea() const
    {
        // panelRect() throws for an index out of range, so the panel must be known to exist before
        // it is asked.
        return panel() ? liveBar(m_bar)->panelRect(m_index) : std::nullopt;
    }

    QPointer<QObject> m_bar;
    int m_index;
};

// The bar's children for assistive technology are its panels, not its child widgets.
class StatusBarAccessible : public QAccessibleWidget {
public:
    explicit StatusBarAccessible(TStatusBar *bar)
        : QAccessibleWidget(bar, QAccessible::StatusBar)
    {}
    ~StatusBarAccessible() override
    {
        // The interfaces registered in child() belong to Qt's accessibility cache, which would
        // otherwise keep them after the bar's own interface is gone.
        for (const QAccessible::Id id : std::as_const(m_panelIds))
            QAccessible::deleteAccessibleInterface(id);
    }

    int childCount() const override
    {
        const TStatusBar *bar = liveBar(object());
        return bar ? bar->Panels.count() : 0;
    }

    QAccessibleInterface *child(int index) const override
    {
        if (index < 0 || index >= childCount())
            return nullptr;
        // A panel's interface is made on the first request and kept by its id, so repeated
        // requests for an index give the same object.
        auto id = m_panelIds.constFind(index);
        if (id == m_panelIds.constEnd()) {
            auto *panel = new StatusPanelAccessible(liveBar(object()), index);
            id = m_panelIds.insert(index, QAccessible::registerAccessibleInterface(panel));
        }
        return QAccessible::accessibleInterface(*id);
    }

    int indexOfChild(const QAccessibleInterface *child) const override
    {
        for (auto it = m_panelIds.cbegin(); it != m_panelIds.cend(); ++it) {
            if (QAccessible::accessibleInterface(it.value()) == child)
                return it.key();
        }
        return -1;
    }

    QAccessibleInterface *childAt(int x, int y) const override
    {
        const TStatusBar *bar = liveBar(object());
        if (!bar)
            return nullptr;
        const QPoint point = bar->mapFromGlobal(QPoint(x, y));
        for (int i = 0; i < bar->Panels.count(); ++i) {
            if (const std::optional<QRect> panel = bar->panelRect(i);
                panel && panel->contains(point))
                return child(i);
        }
        return nullptr;
    }

private:
    mutable QHash<int, QAccessible::Id> m_panelIds;
};

QAccessibleInterface *statusBarAccessibleFactory(const QString &className, QObject *object)
{
    // Qt asks with the names of the base classes too, so a subclass of the bar gets here under
    // this name. Null lets other factories try.
    if (className != QLatin1String(TStatusBar::staticMetaObject.className()))
        return nullptr;
    if (auto *bar = qobject_cast<TStatusBar *>(object))
        return new StatusBarAccessible(bar);
    return nullptr;
}

} // namespace

TStatusPanel::TStatusPanel(TStatusBar *bar, int index)
    : m_bar(bar)
    , m_index(index)
{}

void TStatusPanel::setWidth(int width)
{
    if (width == m_width)
        return;
    m_width = width;
    m_bar->panelChanged();
}

void TStatusPanel::setText(const QString &text)
{
    if (text == m_text)
        return;
    // The new text must be in place before textChanged(), which reads it back from the panel and
    // is handed only the old one.
    const QString oldText = std::exchange(m_text, text);
    m_bar->textChanged(m_index, oldText);
}

void TStatusPanel::setVisible(bool visible)
{
    if (visible == m_visible)
        return;
    m_visible = visible;
    m_bar->panelChanged();
}

TStatusPanels::TStatusPanels(TStatusBar *bar)
    : m_bar(bar)
{}

TStatusPanels::~TStatusPanels() = default;

TStatusPanel *TStatusPanels::add()
{
    // count() is taken before the push, so the panel's index equals its place in the list: the
    // first gets 0.
    m_items.push_back(std::unique_ptr<TStatusPanel>(new TStatusPanel(m_bar, count())));
    m_bar->update();
    return m_items.back().get();
}

TStatusBar::TStatusBar(QWidget *parent)
    : QWidget(parent)
    , Panels(this)
    , m_grip(new QSizeGrip(this))
{
    static const bool factoryInstalled =
        (QAccessible::installFactory(&statusBarAccessibleFactory), true);
    Q_UNUSED(factoryInstalled)

    setAttribute(Qt::WA_OpaquePaintEvent);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(defaultHeight);
    m_grip->resize(gripSize);
    watchWindow();
}

TStatusBar::~TStatusBar() = default;

std::optional<QRect> TStatusBar::panelRect(int index) const
{
    return layoutPanels().at(size_t(index));
}

QRect TStatusBar::textBox(const QRect &panel)
{
    return panel.adjusted(textInset, textInset, -textInset, -textInset);
}

void TStatusBar::setSizeGrip(bool enabled)
{
    if (enabled == m_sizeGripEnabled)
        return;
    m_sizeGripEnabled = enabled;
    updateSizeGrip();
}

bool TStatusBar::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::FontChange:
        // The spans were measured in the old font; textChanged() measures again those it needs.
        m_inkSpans.clear();
        break;
    case QEvent::ParentChange:
        watchWindow();
        break;
    case QEvent::Move:
    case QEvent::Show:
        updateSizeGrip();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

bool TStatusBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_watchedWindow) {
        switch (event->type()) {
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::WindowStateChange:
            updateSizeGrip();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TStatusBar::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    const QRect exposed = event->rect();
    // The opaque paint attribute tells Qt not to clear the background, so the exposed area must be
    // filled here in full.
    painter.fillRect(exposed, palette().color(QPalette::Window));
    const QColor dark = palette().color(QPalette::Dark);
    const QColor light = palette().color(QPalette::Light);
    const QColor textColor = palette().color(QPalette::WindowText);
    const std::vector<std::optional<QRect>> panels = layoutPanels();
    for (size_t i = 0; i < panels.size(); ++i) {
        // layoutPanels() can give a width below 1: in a bar 300 wide, a panel that follows one 299
        // wide starts at x 301 but ends at 299, a width of -1.
        if (!panels[i] || panels[i]->width() <= 0 || panels[i]->height() <= 0)
            continue;
        const QRect panel = *panels[i];
        painter.setPen(dark);
        // The dark lines stop one pixel short, leaving the top right and bottom left corners to
        // the light ones.
        painter.drawLine(panel.left(), panel.top(), panel.right() - 1, panel.top());
        painter.drawLine(panel.left(), panel.top(), panel.left(), panel.bottom() - 1);
        painter.setPen(light);
        painter.drawLine(panel.right(), panel.top(), panel.right(), panel.bottom());
        painter.drawLine(panel.left(), panel.bottom(), panel.right(), panel.bottom());

        const QRect box = textBox(panel);
        const QString text = Panels[int(i)]->text();
        // Cut off at the box's sides only: a line of the font is taller than the box.
        const QRect clip = textClip(panel);
        if (box.width() <= narrowestTextBox || text.isEmpty() || !clip.intersects(exposed))
            continue;
        painter.save();
        painter.setClipRect(clip);
        painter.setPen(textColor);
        painter.drawText(
            box, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextDontClip, text);
        painter.restore();
    }
}

void TStatusBar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // In a bar 300 wide the grip covers x 283 to 297, leaving two pixels free at the right.
    m_grip->move(width() - gripFromRight, gripTop);
    updateSizeGrip();
}

void TStatusBar::panelChanged()
{
    // One panel's width or visibility moves the ones after it and can change which is stretched,
    // so the whole bar is redrawn.
    update();
}

void TStatusBar::textChanged(int index, const QString &oldText)
{
    // A clock in a panel changes a character or two a second: only the old and the new text's
    // pixels are drawn again, not the bar with its frames, its other texts and its size grip.
    // The old text's ink is known from when it was new, so that a tick shapes one text, not two.
    if (m_inkSpans.size() <= size_t(index))
        m_inkSpans.resize(size_t(index) + 1);
    std::optional<InkSpan> &known = m_inkSpans[size_t(index)];
    // Copied before known is overwritten. The old text is measured here only on the panel's first
    // change or after a font change cleared the spans.
    const InkSpan oldSpan = known ? *known : inkSpanOf(oldText);
    known = inkSpanOf(Panels[index]->text());
    if (const std::optional<QRect> panel = panelRect(index)) {
        update(textArea(*panel, oldSpan));
        update(textArea(*panel, *known));
    }
    // Sent for hidden panels too; the child number is the index that StatusBarAccessible::child()
    // takes.
    QAccessibleEvent accessibleEvent(this, QAccessible::NameChanged);
    accessibleEvent.setChild(index);
    QAccessible::updateAccessibility(&accessibleEvent);
}

TStatusBar::InkSpan TStatusBar::inkSpanOf(const QString &text) const
{
    if (text.isEmpty())
        return {};
    // A glyph's ink may reach past the text's advance on either side by its bearing.
    const QFontMetrics metrics = fontMetrics();
    // With an advance of 40 and smallest bearings of -2 and -1, the span runs from -2 to 41;
    // positive bearings leave 0 to 40.
    return {std::min(0, metrics.minLeftBearing()),
            metrics.horizontalAdvance(text) - std::min(0, metrics.minRightBearing())};
}

QRect TStatusBar::textClip(const QRect &panel)
{
    const QRect box = textBox(panel);
    // The box's width, but the panel's height less its frame lines: a panel 100 by 17 at 0, 2
    // gives a clip 96 by 15 at 2, 3.
    return QRect(box.left(), panel.top() + 1, box.width(), panel.height() - 2);
}

QRect TStatusBar::textArea(const QRect &panel, const InkSpan &span)
{
    const QRect clip = textClip(panel);
    // Span offsets count from the box's left edge: with a clip starting at x 2, a span of -2 to 41
    // covers x 0 to 42 and is cut to 2 to 42.
    return clip.intersected(
        QRect(clip.left() + span.left, clip.top(), span.right - span.left, clip.height()));
}

std::vector<std::optional<QRect>> TStatusBar::layoutPanels() const
{
    const int barWidth = width();
    // One entry per panel, in panel order; a panel whose entry stays empty takes no room and no
    // gap.
    std::vector<std::optional<QRect>> rects(size_t(Panels.count()));
    std::optional<size_t> lastDrawn;
    int x = 0;
    for (size_t i = 0; i < rects.size(); ++i) {
        const TStatusPanel *panel = Panels[int(i)];
        if (!panel->isVisible())
            continue;
        // The first x past the panel. Panels of 100, 100 and 50 in a bar 300 wide start at 0, 102
        // and 204; the third ends at 253 and, being the last, is stretched to 299 below.
        const int right = std::min(x + panel->width(), barWidth);
        // True for a panel of positive width once the one before has reached the bar's right edge:
        // in a bar 300 wide x is then 302, and 300 <= 300.
        if (right <= x - panelGap)
            continue;
        rects[i] = QRect(QPoint(x, panelTop), QPoint(right - 1, height() - 1));
        lastDrawn = i;
        x = right + panelGap;
    }
    if (lastDrawn)
        rects[*lastDrawn]->setRight(barWidth - 1);
    return rects;
}

void TStatusBar::watchWindow()
{
    if (m_watchedWindow == window())
        return;
    if (m_watchedWindow)
        m_watchedWindow->removeEventFilter(this);
    m_watchedWindow = window();
    if (m_watchedWindow != this)
        m_watchedWindow->installEventFilter(this);
    updateSizeGrip();
}

void TStatusBar::updateSizeGrip()
{
    const QWidget *frame = window();
    const bool resizable = frame->minimumSize() != frame->maximumSize() &&
                           !frame->windowFlags().testFlag(Qt::MSWindowsFixedSizeDialogHint) &&
                           !(frame->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen));
    // Both sides are the first x past the edge: a bar at 10 and 280 wide ends at 290 and shows no
    // grip in a window 300 wide.
    const bool reachesRightEdge = mapTo(frame, QPoint(width(), 0)).x() == frame->width();
    m_grip->setVisible(m_sizeGripEnabled && resizable && reachesRightEdge);
}
