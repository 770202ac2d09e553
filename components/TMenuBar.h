#pragma once

#include "KeyClaim.h"

#include <QMenuBar>
#include <QPointer>

// A menu bar the keyboard reaches as the desktop convention has it. F10 gives it the keyboard
// with its first title highlighted; Left and Right move between the titles, Down or Return open
// the highlighted one's menu, and Esc in that menu closes it and leaves its title highlighted.
// Esc or F10 on a title, a click anywhere, or a choice made in one of its menus give the keyboard
// back to the control that had it. While the bar holds the keyboard it is the focused control and
// claims every key typed without Ctrl.
class TMenuBar : public QMenuBar, public KeyClaimer {
    Q_OBJECT
public:
    explicit TMenuBar(QWidget *parent = nullptr);

    // F10 without modifiers.
    static bool isKeyboardKey(const QKeyEvent &key);

    void holdKeyboard();
    void giveKeyboardBack();
    bool holdsKeyboard() const { return m_holdsKeyboard; }
    // The title highlighted while the bar holds the keyboard, or none.
    QAction *highlightedTitle() const { return m_holdsKeyboard ? m_highlighted : nullptr; }

    bool claimsKey(const QKeyEvent &key) const override;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    class ClickWatcher;

    QList<QAction *> titles() const;
    void highlight(QAction *title);
    void moveHighlight(int step);
    void openHighlighted();
    void endKeyboardMode();
    void returnFocus();

    bool m_holdsKeyboard = false;
    QPointer<QAction> m_highlighted;
    QPointer<QWidget> m_focusBefore;
    ClickWatcher *m_clickWatcher;
};
