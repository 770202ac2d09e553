/*
 * Provides a bar of flat buttons and separators that paint themselves. The buttons start where the
 * designer put them; when the bar is polished it collects them, sorts them by those positions and
 * from then on places them itself, again on each resize. A click runs the bound action inside
 * TApplication::guard. Both constructors install one shared accessibility factory, through which
 * the bar lists its items in the sorted order.
 */
#include "TToolBar.h"

#include "TAction.h"
#include "TApplication.h"

#include <QAccessibleWidget>
#include <QHelpEvent>
#include <QPainter>
#include <QStyleOptionToolButton>
#include <QToolTip>
#include <qdrawutil.h>

#include <algorithm>

namespace {

constexpr int pictureTop = 3;
constexpr int pressedShift = 2;
constexpr int separatorInset = 3;

// Assistive technology sees the bar as a tool bar whose items come in their order on screen, not
// in the order in which they were created.
class ToolBarAccessible : public QAccessibleWidget {
public:
    explicit ToolBarAccessible(TToolBar *bar)
        : QAccessibleWidget(bar, QAccessible::ToolBar)
    {}

    int childCount() const override { return int(bar()->items().size()); }

    QAccessibleInterface *child(int index) const override
    {
        // An index out of range yields a null item from value(), and so no interface.
        return QAccessible::queryAccessibleInterface(bar()->items().value(index));
    }

    int indexOfChild(const QAccessibleInterface *child) const override
    {
        if (!child)
            return -1;
        // A child that is not a tool button casts to null, which is not in the list, so the result
        // is -1.
        return int(bar()->items().indexOf(qobject_cast<TToolButton *>(child->object())));
    }

private:
    TToolBar *bar() const { return static_cast<TToolBar *>(widget()); }
};

// The toolkit would present a separator as one more, unnamed push button. Whether a button is a
// separator is part of its design, so it is settled before anything asks for its interface.
QAccessibleInterface *accessibleFor(const QString &className, QObject *object)
{
    if (className == QLatin1String(TToolBar::staticMetaObject.className())) {
        if (auto *bar = qobject_cast<TToolBar *>(object))
            return new ToolBarAccessible(bar);
    }
    if (className == QLatin1String(TToolButton::staticMetaObject.className())) {
        auto *button = qobject_cast<TToolButton *>(object);
        if (button && button->isSeparator())
            return new QAccessibleWidget(button, QAccessible::Separator);
    }
    // Returning null for an ordinary button leaves it to Qt's own interface for push buttons.
    return nullptr;
}

void installAccessibility()
{
    // Called from both constructors, so the factory is there whichever widget is created first;
    // the static keeps it to one installation.
    static const bool installed = [] {
        QAccessible::installFactory(&accessibleFor);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace

TToolButton::TToolButton(QWidget *parent)
    : QToolButton(parent)
{
    installAccessibility();
    setFocusPolicy(Qt::NoFocus);
    setAutoRaise(true);
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    setIconSize(QSize(16, 16));
    // The action is read at the time of the click, so bind may come later; an unbound button does
    // nothing.
    connect(this, &QToolButton::clicked, this, [this] {
        if (m_action)
            TApplication::guard([this] { m_action->execute(); });
    });
}

void TToolButton::setSeparator(bool on)
{
    m_separator = on;
    setEnabled(!on);
}

void TToolButton::bind(TAction *action)
{
    // The action must not be null, as it is read right away. Icon and visibility are copied here
    // once; only the enabled state is followed through the connection below.
    m_action = action;
    // A caption still equal to the button's name counts as unset, as a designer leaves it.
    if (text().isEmpty() || text() == objectName())
        setText(action->text());
    if (toolTip().isEmpty())
        setToolTip(action->hint());
    setIcon(action->icon());
    setEnabled(action->isEnabled());
    setVisible(action->isVisible());
    connect(action, &QAction::enabledChanged, this, &QWidget::setEnabled);
}

bool TToolButton::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        if (m_showHint && !toolTip().isEmpty()) {
            const auto *help = static_cast<QHelpEvent *>(event);
            QToolTip::showText(help->globalPos(), toolTip(), this, QRect(), hintHideMs);
        } else {
            QToolTip::hideText();
            event->ignore();
        }
        // Tooltip requests end here in both cases, so QToolButton does not show the hint when
        // showHint is off.
        return true;
    }
    return QToolButton::event(event);
}

void TToolButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (m_separator) {
        // A separator 8 wide and 23 high gets its line at x 3, from y 3 to y 20.
        const int x = width() / 2 - 1;
        qDrawShadeLine(&painter, QPoint(x, separatorInset), QPoint(x, height() - separatorInset),
                       palette(), true, 1, 0);
        return;
    }
    const bool pressed = isDown();
    // Pressed draws a sunken frame, hovering over an enabled button a raised one, otherwise none.
    // The caption is not painted.
    if (pressed)
        qDrawShadePanel(&painter, rect(), palette(), true, 1);
    else if (isEnabled() && underMouse())
        qDrawShadePanel(&painter, rect(), palette(), false, 1);
    const QPixmap picture =
        icon().pixmap(iconSize(), isEnabled() ? QIcon::Normal : QIcon::Disabled);
    // In a button 24 wide a picture of 16 is drawn at (4, 3), and at (6, 5) while pressed.
    QPoint at((width() - iconSize().width()) / 2, pictureTop);
    if (pressed)
        at += QPoint(pressedShift, pressedShift);
    painter.drawPixmap(at, picture);
}

TToolBar::TToolBar(QWidget *parent)
    : QWidget(parent)
{
    installAccessibility();
    setFixedHeight(barHeight);
    setAutoFillBackground(true);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

void TToolBar::childEvent(QChildEvent *event)
{
    QWidget::childEvent(event);
    // The child may be half destroyed: only its address is compared, it is never cast.
    if (event->type() == QEvent::ChildRemoved) {
        const QObject *removed = event->child();
        // Without this the next arrange would use a pointer to a destroyed button.
        m_items.removeIf([removed](const TToolButton *item) { return item == removed; });
    }
}

bool TToolBar::event(QEvent *event)
{
    // Designed positions are read once all items exist, when the bar is first polished.
    if (event->type() == QEvent::Polish)
        collectItems();
    return QWidget::event(event);
}

void TToolBar::collectItems()
{
    // The positions must be read before arrange overwrites them. Buttons with equal positions keep
    // their child order, thanks to the stable sort.
    m_items = findChildren<TToolButton *>(Qt::FindDirectChildrenOnly);
    std::stable_sort(m_items.begin(), m_items.end(), [](TToolButton *a, TToolButton *b) {
        if (a->y() != b->y())
            return a->y() < b->y();
        return a->x() < b->x();
    });
    arrange();
}

void TToolBar::arrange()
{
    int x = indent;
    int y = top;
    for (TToolButton *item : std::as_const(m_items)) {
        const int w = item->isSeparator() ? separatorWidth : buttonWidth;
        // In a bar 60 wide two buttons take x 1 and 25; a third at 49 would end at 73, so it goes
        // to x 1, y 27. The test on x keeps an item too wide for the bar from leaving an empty
        // row. Hidden items keep their slot.
        if (x > indent && x + w > width()) {
            x = indent;
            y += buttonHeight;
        }
        item->setGeometry(x, y, w, buttonHeight);
        x += w;
    }
}

void TToolBar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Before the bar is polished the list is empty, so early resizes leave the designed positions
    // untouched.
    arrange();
}

void TToolBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    qDrawShadeLine(&painter, QPoint(0, 0), QPoint(width(), 0), palette(), true, 1, 0);
}
