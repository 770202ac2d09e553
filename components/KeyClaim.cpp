/*
 * Settles whether a key stays with the focused control, asking a KeyClaimer first and applying a
 * fixed rule to other buttons.
 */
#include "KeyClaim.h"

#include <QAbstractButton>
#include <QKeyEvent>

bool controlClaimsKey(const QWidget *control, const QKeyEvent &key)
{
    if (const auto *claimer = dynamic_cast<const KeyClaimer *>(control))
        return claimer->claimsKey(key);
    if (qobject_cast<const QAbstractButton *>(control)) {
        // Enter on the keypad carries KeypadModifier, which must not count as a modifier.
        const bool plain = (key.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
        switch (key.key()) {
        case Qt::Key_Space:
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return plain;
        default:
            return false;
        }
    }
    return false;
}
