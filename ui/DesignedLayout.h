// Places the window's controls from their designed rectangles: at the designed size exactly
// there, in a larger window the panes grow with it and the other controls keep their places
// relative to the panes.
#pragma once

#include <QObject>
#include <QRect>

#include <array>
#include <vector>

class QWidget;

namespace qvui {

class TDesignedLayout final : public QObject {
public:
    // The columns of the window, left to right; a pane column grows with the window's width.
    enum EColumn { AggColumn, ButtonColumn, WavColumn, LogColumn };
    // Across: the control grows with its column, keeps its place in the column's middle, or
    // keeps its distance from the column's left edge; or it spans every column from its own
    // and grows with the whole width.
    enum EAcross { Grow, Centre, Left, Span };
    // Down: the control stays at its top, grows with the window's height, or keeps its
    // distance from the bottom.
    enum EDown { Top, Tall, Bottom };

    // Lays out the children of client, designed for the size designed.
    TDesignedLayout(QWidget& client, QSize designed);

    void Place(QWidget* control, QRect designed, EColumn column, EAcross across, EDown down);
    // Puts every control where the client's present size puts it.
    void Apply();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct TPlaced {
        QWidget* Control;
        QRect Designed;
        EColumn Column;
        EAcross Across;
        EDown Down;
    };
    QWidget& Client;
    QSize Designed;
    std::vector<TPlaced> Controls;
};

} // namespace qvui
