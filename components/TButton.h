#pragma once

#include "KeyClaim.h"

#include <QPushButton>

// A push button that clicks the way users of the classic toolkit expect: the middle mouse button
// clicks like the left one, Space clicks on release unless Shift or Alt is held, and Return or
// Enter click at once. It is never a dialog's default button, so Return typed elsewhere in the
// window does not reach it.
class TButton : public QPushButton, public KeyClaimer {
    Q_OBJECT
public:
    explicit TButton(QWidget *parent = nullptr);

    bool claimsKey(const QKeyEvent &key) const override;

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
};
