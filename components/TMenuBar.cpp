#include "TMenuBar.h"

#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QStyleOptionMenuItem>

#include <algorithm>
#include <functional>

// Tells of every mouse press in the program while it is installed.
class TMenuBar::ClickWatcher : public QObject {
public:
    ClickWatcher(QObject *parent, std::function<void()> pressed)
        : QObject(parent)
        , m_pressed(std::move(pressed))
    {}

    bool eventFilter(QObject *, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::NonClientAreaMouseButtonPress:
            m_pressed();
            break;
        default:
            break;
        }
        return false;
    }

private:
    std::function<void()> m_pressed;
};

TMenuBar::TMenuBar(QWidget *parent)
    : QMenuBar(parent)
    , m_clickWatcher(new ClickWatcher(this, [this] { giveKeyboardBack(); }))
{
    // The toolkit makes the title of an open menu the current one, also when Left or Right in a
    // menu opens its neighbour; that is the title Esc comes back to.
    connect(this, &QMenuBar::hovered, this, [this](QAction *title) {
        if (m_holdsKeyboard && title->menu())
            highlight(title);
    });
    connect(this, &QMenuBar::triggered, this, &TMenuBar::giveKeyboardBack);
}

bool TMenuBar::isKeyboardKey(const QKeyEvent &key)
{
    return key.key() == Qt::Key_F10 && (key.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

QList<QAction *> TMenuBar::titles() const
{
    QList<QAction *> shown = actions();
    shown.removeIf([](QAction *title) { return !title->isVisible() || !title->menu(); });
    return shown;
}

void TMenuBar::holdKeyboard()
{
    const QList<QAction *> shown = titles();
    if (m_holdsKeyboard || shown.isEmpty() || !isVisible())
        return;
    m_focusBefore = QApplication::focusWidget();
    m_holdsKeyboard = true;
    qApp->installEventFilter(m_clickWatcher);
    setFocus(Qt::MenuBarFocusReason);
    highlight(shown.first());
}

void TMenuBar::giveKeyboardBack()
{
    if (!m_holdsKeyboard)
        return;
    endKeyboardMode();
    // With one of its menus open, the keyboard comes back to the bar when the menu closes, and
    // the bar passes it on then.
    if (hasFocus() && !QApplication::activePopupWidget())
        returnFocus();
}

void TMenuBar::endKeyboardMode()
{
    m_holdsKeyboard = false;
    m_highlighted = nullptr;
    qApp->removeEventFilter(m_clickWatcher);
    update();
}

void TMenuBar::returnFocus()
{
    if (m_focusBefore)
        m_focusBefore->setFocus(Qt::MenuBarFocusReason);
    if (hasFocus())
        clearFocus();
}

bool TMenuBar::claimsKey(const QKeyEvent &key) const
{
    return m_holdsKeyboard && !(key.modifiers() & Qt::ControlModifier);
}

// A screen reader follows the highlighted title as the focus, as it follows the highlighted item
// of an open menu, which tells of itself; the toolkit tells of the title of a menu that opens or
// closes.
void TMenuBar::highlight(QAction *title)
{
    const bool moved = title != m_highlighted;
    m_highlighted = title;
    update();
    if (!moved || !hasFocus() || QApplication::activePopupWidget())
        return;
    QAccessibleEvent focus(this, QAccessible::Focus);
    focus.setChild(int(actions().indexOf(m_highlighted)));
    QAccessible::updateAccessibility(&focus);
}

void TMenuBar::moveHighlight(int step)
{
    const QList<QAction *> shown = titles();
    if (shown.isEmpty())
        return;
    const qsizetype count = shown.size();
    const qsizetype next =
        (std::max(shown.indexOf(m_highlighted), qsizetype(0)) + step + count) % count;
    highlight(shown.at(next));
}

void TMenuBar::openHighlighted()
{
    if (!m_highlighted)
        return;
    QMenu *menu = m_highlighted->menu();
    setActiveAction(m_highlighted);
    if (!menu || !menu->isVisible())
        return;
    // Opened from the keyboard, the menu starts at its first item that can be chosen.
    const QList<QAction *> items = menu->actions();
    const auto first = std::find_if(items.begin(), items.end(), [](QAction *item) {
        return !item->isSeparator() && item->isVisible() && item->isEnabled();
    });
    if (first != items.end())
        menu->setActiveAction(*first);
}

void TMenuBar::keyPressEvent(QKeyEvent *event)
{
    // A key that an open menu passes on moves between the menus, as the toolkit does it.
    if (!m_holdsKeyboard || QApplication::activePopupWidget())
        return QMenuBar::keyPressEvent(event);
    switch (event->key()) {
    case Qt::Key_Left:
        moveHighlight(-1);
        break;
    case Qt::Key_Right:
        moveHighlight(+1);
        break;
    case Qt::Key_Down:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        openHighlighted();
        break;
    case Qt::Key_Escape:
        giveKeyboardBack();
        break;
    default:
        if (isKeyboardKey(*event))
            giveKeyboardBack();
        break;
    }
    // Whatever else is typed stays here: it must not reach the control behind the bar.
    event->accept();
}

void TMenuBar::focusInEvent(QFocusEvent *event)
{
    QMenuBar::focusInEvent(event);
    // The bar has the keyboard only while it holds it: a menu closed after a click gave the
    // keyboard back, or a window coming back after the mode ended, hand it on at once.
    if (!m_holdsKeyboard)
        returnFocus();
}

void TMenuBar::focusOutEvent(QFocusEvent *event)
{
    QMenuBar::focusOutEvent(event);
    // One of its menus opening keeps the mode; the keyboard going anywhere else ends it.
    if (m_holdsKeyboard && event->reason() != Qt::PopupFocusReason)
        endKeyboardMode();
}

void TMenuBar::paintEvent(QPaintEvent *event)
{
    QMenuBar::paintEvent(event);
    if (!highlightedTitle())
        return;
    // The toolkit's style draws a title highlighted only while its menu is open.
    QPainter painter(this);
    QStyleOptionMenuItem option;
    initStyleOption(&option, m_highlighted);
    option.rect = actionGeometry(m_highlighted);
    option.state |= QStyle::State_Selected | QStyle::State_Sunken;
    style()->drawControl(QStyle::CE_MenuBarItem, &option, &painter, this);
}
