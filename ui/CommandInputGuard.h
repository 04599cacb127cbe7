// What the window takes while a command runs: the Cancel button (and Escape), Ctrl+Q, the
// scroll bars and the mouse wheel, and the boxes and dialogs that the command itself shows.
// Every other click, key, drop or menu of the window is turned away; the command buttons, the
// filters and the picture buttons are greyed meanwhile.
#pragma once

#include <QObject>
#include <QPointer>

#include <set>
#include <vector>

class QAction;
class QWidget;

namespace qvui {

class TCommandInputGuard final : public QObject {
public:
    // window: the main window; greyed: its controls that are greyed meanwhile; open: the
    // controls that stay live (besides scroll bars and the wheel); live: the actions whose
    // keys stay live.
    TCommandInputGuard(QWidget& window, std::vector<QWidget*> greyed, std::vector<QWidget*> open,
                       std::vector<QAction*> live);

    void Start();
    void Stop();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool Taken(QWidget* widget, QEvent* event) const;

    QWidget& Window;
    std::vector<QWidget*> Greyed;
    std::vector<QWidget*> Open;
    std::vector<QAction*> Live;
    std::vector<QPointer<QWidget>> Disabled;
    std::set<const QObject*> Actions; // every action of the window, while active
    bool Active = false;
};

} // namespace qvui
