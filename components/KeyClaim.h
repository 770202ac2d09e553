#pragma once

class QKeyEvent;
class QWidget;

// A control that takes some keys for itself: a key it claims is never a shortcut.
class KeyClaimer {
public:
    virtual ~KeyClaimer() = default;
    virtual bool claimsKey(const QKeyEvent &key) const = 0;
};

// Whether the focused control takes the key: our own controls say so themselves; a push button
// takes Space, Return and Enter typed without modifiers; any other control takes nothing.
bool controlClaimsKey(const QWidget *control, const QKeyEvent &key);
