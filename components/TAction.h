#pragma once

#include <QAction>

#include <functional>

class TImageList;

// A command of an action list. Menu items and tool buttons bound to it follow its enabled state;
// update() recomputes that state and execute() carries the command out.
class TAction : public QAction {
    Q_OBJECT
public:
    struct Design {
        const char *name;
        QString category;
        QString caption;
        QString hint;
        int imageIndex = -1;
        QKeySequence shortcut;
    };

    TAction(const Design &design, TImageList *images, QObject *owner);

    QString category() const { return m_category; }
    QString hint() const { return m_hint; }
    int imageIndex() const { return m_imageIndex; }

    void setOnExecute(std::function<void()> handler) { m_onExecute = std::move(handler); }

    // Recomputes the enabled state: a plain command with a handler is always enabled.
    virtual void update();
    // Refreshes, then runs the command if it is enabled. Returns whether it ran.
    bool execute();

protected:
    // What a command without a handler does; the standard edit actions override it.
    virtual void executeTarget() {}

private:
    QString m_category;
    QString m_hint;
    int m_imageIndex;
    std::function<void()> m_onExecute;
};
