/*
 * Filters the application's events between Start and Stop and drops the input aimed at one window
 * while a command runs. Start greys controls, records the window's actions and installs the
 * filter; Stop undoes this. The filter sees an event before its receiver does, and returning true
 * ends the event there. Taken decides the clicks and keys.
 */
#include "ui/CommandInputGuard.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QScrollBar>
#include <QWidget>

#include <algorithm>

namespace qvui {

TCommandInputGuard::TCommandInputGuard(QWidget& window, std::vector<QWidget*> greyed,
                                       std::vector<QWidget*> open, std::vector<QAction*> live)
    : QObject(&window), Window(window), Greyed(std::move(greyed)), Open(std::move(open)),
      Live(std::move(live)) {}

void TCommandInputGuard::Start() {
    if (Active) {
        return;
    }
    Active = true;
    for (QWidget* widget : Greyed) {
        // Only controls enabled at this moment are recorded, so Stop doesn't enable one that was
        // already disabled before the command.
        if (widget->isEnabled()) {
            widget->setEnabled(false);
            Disabled.emplace_back(widget);
        }
    }
    const QList<QAction*> actions = Window.findChildren<QAction*>();
    Actions = std::set<const QObject*>(actions.begin(), actions.end());
    qApp->installEventFilter(this);
}

void TCommandInputGuard::Stop() {
    if (!Active) {
        return;
    }
    Active = false;
    qApp->removeEventFilter(this);
    Actions.clear();
    // A control deleted during the command leaves a null pointer here and is skipped.
    for (const QPointer<QWidget>& widget : Disabled) {
        if (widget) {
            widget->setEnabled(true);
        }
    }
    Disabled.clear();
}

bool TCommandInputGuard::Taken(QWidget* widget, QEvent* event) const {
    // Climbs from the receiver to the window, so a child of an open control counts as open too. A
    // scroll bar takes the mouse but no keys, unless it is itself listed as open.
    for (QWidget* at = widget; at != nullptr && at != &Window; at = at->parentWidget()) {
        if (std::find(Open.begin(), Open.end(), at) != Open.end()) {
            return true;
        }
        if (qobject_cast<QScrollBar*>(at) != nullptr) {
            return event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease;
        }
    }
    return false;
}

bool TCommandInputGuard::eventFilter(QObject* watched, QEvent* event) {
    // This test comes before the widget test because an action is no widget and would pass through
    // there.
    if (event->type() == QEvent::Shortcut && Actions.count(watched) != 0) {
        // The window's menu items and keys start nothing; the live ones do what they do.
        return std::find(Live.begin(), Live.end(), watched) == Live.end();
    }
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget == nullptr || widget->window() != &Window) {
        return false; // the command's own boxes and dialogs take their input
    }
    switch (event->type()) {
    case QEvent::ShortcutOverride:
        // No control of the window keeps a key from the shortcuts that stay live.
        event->ignore();
        return true;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Shortcut:
        return !Taken(widget, event);
    case QEvent::ContextMenu:
    case QEvent::InputMethod:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        return true;
    default:
        return false; // paint, wheel, hover, tool tips, focus
    }
}

} // namespace qvui
