/*
 * Walks the bar's menus once, at construction, hooking each menu's opening and each leaf item's
 * trigger, and from then on turns clicks and unclaimed keys into commands. A click reaches run()
 * through a queued connection; a key arrives through the application's key handler, is searched
 * for in the menu tree and runs its item directly. Both paths look the item up in one table,
 * filled by bind() and setOnClick(). The menus must be complete beforehand, since an item added
 * later has no trigger connected here.
 */
#include "TMainMenu.h"

#include "TAction.h"
#include "TApplication.h"
#include "TMenuBar.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>

namespace {

QKeyCombination withoutKeypad(QKeyCombination key)
{
    // Both sides of the shortcut comparison pass through here, so Ctrl and + on the keypad matches
    // a shortcut written for the main keys.
    return QKeyCombination(key.keyboardModifiers() & ~Qt::KeypadModifier, key.key());
}

QMenu *menuHolding(QAction *item)
{
    // An action can sit in several widgets at once, such as a tool bar and a menu; the first menu
    // found is the one refreshed.
    for (QObject *holder : item->associatedObjects()) {
        if (auto *menu = qobject_cast<QMenu *>(holder))
            return menu;
    }
    return nullptr;
}

} // namespace

TMainMenu::TMainMenu(TMenuBar *bar)
    : QObject(bar)
    , m_bar(bar)
{
    for (QAction *top : bar->actions()) {
        if (QMenu *menu = top->menu())
            prepareMenu(menu);
    }
    TApplication::instance()->setKeyHandler(this,
                                            [this](const QKeyEvent &key) { return offerKey(key); });
}

void TMainMenu::prepareMenu(QMenu *menu)
{
    connect(menu, &QMenu::aboutToShow, this,
            [this, menu] { TApplication::guard([&] { refresh(menu); }); });
    for (QAction *item : menu->actions()) {
        // The shortcut is shown beside the caption; the key itself is routed by dispatchShortcut.
        item->setShortcutContext(Qt::WidgetShortcut);
        if (QMenu *submenu = item->menu()) {
            prepareMenu(submenu);
            continue;
        }
        // A choice made in a menu is carried out after the menu has closed.
        connect(
            item, &QAction::triggered, this,
            [this, item] { TApplication::guard([&] { run(item); }); }, Qt::QueuedConnection);
    }
}

void TMainMenu::bind(QAction *item, TAction *action)
{
    if (item->text().isEmpty())
        item->setText(action->text());
    if (item->shortcut().isEmpty())
        item->setShortcut(action->shortcut());
    if (item->icon().isNull())
        item->setIcon(action->icon());
    if (item->statusTip().isEmpty())
        item->setStatusTip(action->hint());
    item->setEnabled(action->isEnabled());
    item->setVisible(action->isVisible());
    connect(action, &QAction::enabledChanged, item, &QAction::setEnabled);
    // Unlike enabledChanged, this signal carries no value, so the state is read back from the
    // action.
    connect(action, &QAction::visibleChanged, item,
            [item, action] { item->setVisible(action->isVisible()); });
    m_links[item].action = action;
}

void TMainMenu::setOnClick(QAction *item, std::function<void()> handler)
{
    m_links[item].onClick = std::move(handler);
}

void TMainMenu::refresh(QMenu *menu)
{
    for (QAction *item : menu->actions()) {
        if (TAction *action = m_links.value(item).action)
            action->update();
    }
}

void TMainMenu::run(QAction *item)
{
    // A copy, so that a command that changes the table while it runs cannot destroy the handler
    // being called.
    const Link link = m_links.value(item);
    if (link.action)
        link.action->execute();
    else if (link.onClick)
        link.onClick();
}

QAction *TMainMenu::itemForShortcut(const QList<QAction *> &items, QKeyCombination key) const
{
    for (QAction *item : items) {
        if (QMenu *submenu = item->menu()) {
            if (QAction *found = itemForShortcut(submenu->actions(), key))
                return found;
            // An item that opens a submenu is never a match itself; only the leaves below it are.
            continue;
        }
        const QKeySequence shortcut = item->shortcut();
        // Only single-key shortcuts count: a sequence such as Ctrl+K, Ctrl+C has a count of 2 and
        // is passed over.
        if (shortcut.count() == 1 && withoutKeypad(shortcut[0]) == key)
            return item;
    }
    return nullptr;
}

bool TMainMenu::offerKey(const QKeyEvent &key)
{
    if (TMenuBar::isKeyboardKey(key) && !QApplication::activeModalWidget()) {
        m_bar->holdKeyboard();
        return true;
    }
    return dispatchShortcut(key.keyCombination());
}

bool TMainMenu::dispatchShortcut(QKeyCombination key)
{
    QAction *item = itemForShortcut(m_bar->actions(), withoutKeypad(key));
    if (!item)
        return false;
    // The command finds the keyboard where the user left it before the bar took it.
    m_bar->giveKeyboardBack();
    TApplication::guard([&] {
        if (QMenu *menu = menuHolding(item))
            refresh(menu);
        if (item->isEnabled())
            run(item);
    });
    return true;
}
