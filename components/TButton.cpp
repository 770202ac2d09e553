/*
 * Turns middle-button and key input into ordinary push button clicks. The same two key tests serve
 * claimsKey() and keyPressEvent(), so the keys claimed from the application's key handler are the
 * ones that click. Mouse events involving the middle button are rebuilt as left-button events
 * before the base class sees them.
 */
#include "TButton.h"

#include <QKeyEvent>
#include <QMouseEvent>

namespace {

bool spaceClicks(const QKeyEvent &key)
{
    // Ctrl is not tested, so Ctrl+Space clicks too.
    return key.key() == Qt::Key_Space && !(key.modifiers() & (Qt::ShiftModifier | Qt::AltModifier));
}

bool returnClicks(const QKeyEvent &key)
{
    const bool plain = (key.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    return plain && (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter);
}

Qt::MouseButtons middleAsLeft(Qt::MouseButtons buttons)
{
    // With left and middle both held, the result is just left.
    if (buttons & Qt::MiddleButton)
        return (buttons & ~Qt::MiddleButton) | Qt::LeftButton;
    return buttons;
}

} // namespace

TButton::TButton(QWidget *parent)
    : QPushButton(parent)
{
    setAutoDefault(false);
    setDefault(false);
}

bool TButton::claimsKey(const QKeyEvent &key) const
{
    return spaceClicks(key) || returnClicks(key);
}

void TButton::keyPressEvent(QKeyEvent *event)
{
    if (returnClicks(*event)) {
        click();
        return;
    }
    // The toolkit would press the button on Space whatever the modifiers.
    if (event->key() == Qt::Key_Space && !spaceClicks(*event)) {
        event->ignore();
        return;
    }
    QPushButton::keyPressEvent(event);
}

// The toolkit's button reacts to the left mouse button only; a middle-button event is handed on
// as the left-button event it stands for.
bool TButton::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        // Both are needed: on release buttons() no longer holds the middle button, and on a move
        // button() is NoButton.
        if (!((mouse->button() | mouse->buttons()) & Qt::MiddleButton))
            break;
        const Qt::MouseButton button =
            mouse->button() == Qt::MiddleButton ? Qt::LeftButton : mouse->button();
        QMouseEvent asLeft(mouse->type(), mouse->position(), mouse->scenePosition(),
                           mouse->globalPosition(), button, middleAsLeft(mouse->buttons()),
                           mouse->modifiers(), mouse->pointingDevice());
        asLeft.setTimestamp(mouse->timestamp());
        const bool handled = QPushButton::event(&asLeft);
        // The sender looks at the original event, so the copy's accepted state is carried back.
        event->setAccepted(asLeft.isAccepted());
        return handled;
    }
    default:
        break;
    }
    return QPushButton::event(event);
}
