#pragma once

#include "KeyClaim.h"

#include <QPlainTextEdit>

// The multi-line editor. It wraps at its width, shows scroll bars only when needed, takes the
// editing keys for itself and lets Tab move the focus instead of typing a tab character. It is
// the only door to the editor widget: the rest of the program uses this interface.
class TMemo : public QPlainTextEdit, public KeyClaimer {
    Q_OBJECT
public:
    explicit TMemo(QWidget *parent = nullptr);

    static constexpr int horizontalMargin = 3;

    bool claimsKey(const QKeyEvent &key) const override;

    // Removes the marked text, leaving the clipboard alone.
    void deleteMarkedText();

    bool modified() const;
    void setModified(bool modified);
};
