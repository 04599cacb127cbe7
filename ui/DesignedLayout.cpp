/*
 * Computes each control's rectangle from its designed one and the client's extra size. Place
 * records a control, and every resize of the client, caught by the event filter, makes Apply set
 * them all anew. Starting from the designed rectangles each time keeps rounding from adding up.
 */
#include "ui/DesignedLayout.h"

#include <QEvent>
#include <QWidget>

#include <algorithm>

namespace qvui {

namespace {
// Designed widths of the three panes; extra width goes to them in these proportions.
constexpr int AggPaneWidth = 193;
constexpr int WavPaneWidth = 161;
constexpr int LogPaneWidth = 185;
} // namespace

TDesignedLayout::TDesignedLayout(QWidget& client, QSize designed)
    : QObject(&client), Client(client), Designed(designed) {
    Client.setMinimumSize(designed);
    Client.installEventFilter(this);
}

void TDesignedLayout::Place(QWidget* control, QRect designed, EColumn column, EAcross across,
                            EDown down) {
    Controls.push_back(TPlaced{control, designed, column, across, down});
    control->setGeometry(designed);
}

void TDesignedLayout::Apply() {
    const int extraWidth = std::max(0, Client.width() - Designed.width());
    const int extraHeight = std::max(0, Client.height() - Designed.height());
    const int panes = AggPaneWidth + WavPaneWidth + LogPaneWidth;
    // With 100 extra pixels and panes of 539 in total, the AGG pane gains 35, the WAV pane 29 and
    // the log the remaining 36. Taking the remainder gives the rounding loss to the log, so no
    // pixel is left over. The shifts are then 0, 35, 35 and 64.
    const int aggGrowth = extraWidth * AggPaneWidth / panes;
    const int wavGrowth = extraWidth * WavPaneWidth / panes;
    const int logGrowth = extraWidth - aggGrowth - wavGrowth;
    const std::array<int, 4> shift{0, aggGrowth, aggGrowth, aggGrowth + wavGrowth};
    const std::array<int, 4> growth{aggGrowth, 0, wavGrowth, logGrowth};

    for (const TPlaced& placed : Controls) {
        QRect place = placed.Designed;
        const int column = placed.Column;
        switch (placed.Across) {
        case Grow:
            place.translate(shift[column], 0);
            place.setWidth(place.width() + growth[column]);
            break;
        case Centre:
            place.translate(shift[column] + growth[column] / 2, 0);
            break;
        case Left:
            place.translate(shift[column], 0);
            break;
        case Span:
            place.translate(shift[column], 0);
            // The right edge moves by the full extra width: a control spanning from the WAV column
            // shifts by 35 and widens by 65 in the example above.
            place.setWidth(place.width() + extraWidth - shift[column]);
            break;
        }
        switch (placed.Down) {
        case Top:
            break;
        case Tall:
            place.setHeight(place.height() + extraHeight);
            break;
        case Bottom:
            place.translate(0, extraHeight);
            break;
        }
        placed.Control->setGeometry(place);
    }
}

bool TDesignedLayout::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &Client && event->type() == QEvent::Resize) {
        Apply();
    }
    // The event is passed on, so the client still handles its own resize.
    return QObject::eventFilter(watched, event);
}

} // namespace qvui
