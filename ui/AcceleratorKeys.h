// Alt+letter in the controls that take text (the event log, the filters): the button or the
// menu of that letter, never the letter as text. The window's shortcuts take the key first
// while the window is active; this is for a press that they did not take (a window that no one
// made active again, as without a window manager).
#pragma once

#include <QObject>

class QMenuBar;
class QWidget;

namespace qvui {

class TAcceleratorKeys final : public QObject {
public:
    TAcceleratorKeys(QWidget& window, QMenuBar& menus);
    // Alt+letter in control goes to the window's accelerators.
    void Watch(QWidget& control);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Presses the enabled button, or drops down the menu, of the key; false when none has it.
    bool Press(int key);

    QWidget& Window;
    QMenuBar& Menus;
};

} // namespace qvui
