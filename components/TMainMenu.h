#pragma once

#include <QHash>
#include <QKeyCombination>
#include <QObject>

#include <functional>

class QAction;
class QKeyEvent;
class QMenu;
class TMenuBar;
class TAction;

// The main window's menu bar as a command surface: items bound to actions, the refresh of a
// menu's actions before it opens or before a shortcut runs one of its items, and the search of
// the whole menu tree for a shortcut key. It takes, from the application, every key that the
// focused control leaves unclaimed.
class TMainMenu : public QObject {
    Q_OBJECT
public:
    explicit TMainMenu(TMenuBar *bar);

    // Binds once: the item keeps what it set itself and takes the rest from the action; from then
    // on it follows the action's enabled and visible state.
    void bind(QAction *item, TAction *action);
    // An item bound to no action runs this when chosen; it is always enabled.
    void setOnClick(QAction *item, std::function<void()> handler);

private:
    struct Link {
        TAction *action = nullptr;
        std::function<void()> onClick;
    };

    void prepareMenu(QMenu *menu);
    void refresh(QMenu *menu);
    void run(QAction *item);
    // F10 gives the bar the keyboard while no modal window is open; any other key is offered to
    // the shortcuts.
    bool offerKey(const QKeyEvent &key);
    // Offers a key to every item of the menu tree. An item whose shortcut matches takes the key,
    // ends the bar's hold on the keyboard, and runs if it is still enabled after its menu has
    // been refreshed.
    bool dispatchShortcut(QKeyCombination key);
    QAction *itemForShortcut(const QList<QAction *> &items, QKeyCombination key) const;

    TMenuBar *m_bar;
    QHash<QAction *, Link> m_links;
};
