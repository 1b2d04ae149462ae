/*
 * An event filter for key presses: arrow keys walk the focus chain, and Return or Enter clicks a
 * focused push button. Every other event, and every key pressed with a modifier other than the
 * keypad one, is passed on untouched.
 */
#include "dialog_keys.h"

#include <QKeyEvent>
#include <QPushButton>

namespace talvex {

bool DialogKeys::eventFilter(QObject *watched, QEvent *event) {
    auto *widget = qobject_cast<QWidget *>(watched);
    if (!widget || event->type() != QEvent::KeyPress) return false;
    const auto *key = static_cast<QKeyEvent *>(event);
    // Any modifier other than the keypad one, Shift+Right for example, leaves the key to the
    // widget, while arrow keys on the keypad are still handled.
    if (key->modifiers() & ~Qt::KeypadModifier) return false;
    switch (key->key()) {
        case Qt::Key_Right:
        case Qt::Key_Down:
        case Qt::Key_Left:
        case Qt::Key_Up: {
            const bool forward = key->key() == Qt::Key_Right || key->key() == Qt::Key_Down;
            QWidget *next = forward ? widget->nextInFocusChain() : widget->previousInFocusChain();
            // Widgets that do not take Tab focus are skipped. If no other widget takes it, the
            // walk comes back to the watched widget, which keeps the focus.
            while (next != widget && (next->focusPolicy() & Qt::TabFocus) == 0)
                next = forward ? next->nextInFocusChain() : next->previousInFocusChain();
            next->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (auto *button = qobject_cast<QPushButton *>(widget)) {
                // An auto-repeated Enter is consumed without a click, so holding the key down
                // presses the button only once.
                if (!key->isAutoRepeat()) button->click();
                return true;
            }
            return false;
    }
    return false;
}

}  // namespace talvex
