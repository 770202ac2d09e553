#pragma once

#include <QToolButton>
#include <QWidget>

class TAction;

// A flat button of a tool bar, bound to an action: it shows the action's picture, follows its
// enabled state and executes it on click. It never takes the keyboard focus, so a click leaves
// the focus where it was. Its hint shows as a tooltip only when showHint is on.
class TToolButton : public QToolButton {
    Q_OBJECT
    Q_PROPERTY(bool showHint READ showHint WRITE setShowHint)
    Q_PROPERTY(bool separator READ isSeparator WRITE setSeparator)
public:
    explicit TToolButton(QWidget *parent = nullptr);

    bool showHint() const { return m_showHint; }
    void setShowHint(bool on) { m_showHint = on; }
    bool isSeparator() const { return m_separator; }
    void setSeparator(bool on);

    // Binds once: the button keeps the caption and hint it set itself and takes the rest, the
    // picture and the enabled state from the action.
    void bind(TAction *action);
    TAction *boundAction() const { return m_action; }

    static constexpr int hintHideMs = 2500;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    TAction *m_action = nullptr;
    bool m_showHint = false;
    bool m_separator = false;
};

// A tool bar of fixed height whose items are laid out in one row in the order of their designed
// positions; an item that no longer fits starts a new row below, outside the bar.
class TToolBar : public QWidget {
    Q_OBJECT
public:
    explicit TToolBar(QWidget *parent = nullptr);

    static constexpr int barHeight = 29;
    static constexpr int buttonWidth = 24;
    static constexpr int buttonHeight = 23;
    static constexpr int separatorWidth = 8;
    static constexpr int indent = 1;
    static constexpr int top = 4;

    QList<TToolButton *> items() const { return m_items; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void childEvent(QChildEvent *event) override;
    bool event(QEvent *event) override;

private:
    void collectItems();
    void arrange();

    QList<TToolButton *> m_items;
};
