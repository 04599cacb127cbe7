/*
 * Key presses in the watched controls pass through an event filter that turns Alt with a letter or
 * digit into a button click or an opened menu, and lets every other event through to the control.
 */
#include "ui/AcceleratorKeys.h"

#include <QAbstractButton>
#include <QAction>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>

namespace qvui {

TAcceleratorKeys::TAcceleratorKeys(QWidget& window, QMenuBar& menus)
    : QObject(&window), Window(window), Menus(menus) {}

void TAcceleratorKeys::Watch(QWidget& control) {
    control.installEventFilter(this);
}

bool TAcceleratorKeys::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) {
        return QObject::eventFilter(watched, event);
    }
    const auto* key = static_cast<const QKeyEvent*>(event);
    // Shift and the keypad flag are masked out, so Alt+Shift+F still counts as Alt+F, while
    // Ctrl+Alt+F goes on to the control.
    const Qt::KeyboardModifiers mods =
        key->modifiers() & (Qt::AltModifier | Qt::ControlModifier | Qt::MetaModifier);
    const bool letter = (key->key() >= Qt::Key_A && key->key() <= Qt::Key_Z) ||
                        (key->key() >= Qt::Key_0 && key->key() <= Qt::Key_9);
    if (mods != Qt::AltModifier || !letter) {
        return QObject::eventFilter(watched, event);
    }
    Press(key->key());
    return true; // an accelerator key, pressed or not, is no text
}

// Buttons are searched before menus, so a button wins a key that both carry; hidden or disabled
// ones are passed over.
bool TAcceleratorKeys::Press(int key) {
    const QKeySequence wanted(QKeyCombination(Qt::AltModifier, static_cast<Qt::Key>(key)));
    for (QAbstractButton* button : Window.findChildren<QAbstractButton*>()) {
        if (button->shortcut() == wanted && button->isVisible() && button->isEnabled()) {
            button->animateClick();
            return true;
        }
    }
    for (QAction* menu : Menus.actions()) {
        // For a title such as "&File", mnemonic gives Alt+F, the same form as wanted.
        if (QKeySequence::mnemonic(menu->text()) == wanted && menu->isVisible() &&
            menu->isEnabled()) {
            Window.activateWindow();
            Menus.setActiveAction(menu);
            return true;
        }
    }
    return false;
}

} // namespace qvui
