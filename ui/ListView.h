// A list of the window: a view over the lines model through a proxy that sorts (by a click on a
// column heading) and filters (by a text the names contain, case ignored) only what is shown.
// The model's line order, which the commands use, stays as it is.
//
// The details columns are as wide as their widest text, which they follow as the details come
// in; the name takes what is left, down to a width that still shows a name, and is elided in
// its middle when it is longer (the extension stays in sight). In a list too narrow for every
// column, those that do not fit start at the viewport's right edge, a scroll away.
#pragma once

#include "ui/LinesModel.h"

#include <QSet>
#include <QTreeView>

#include <cstdint>
#include <functional>
#include <vector>

class QSortFilterProxyModel;

namespace qvui {

class TListView final : public QTreeView {
public:
    explicit TListView(QWidget* parent);

    TLinesModel& Model() { return *Lines; }
    const TLinesModel& Model() const { return *Lines; }
    QSortFilterProxyModel& Proxy() { return *Shown; }
    const QSortFilterProxyModel& Proxy() const { return *Shown; }

    // Lines in the view (after the filter).
    int count() const;
    // The model's lines the view shows, in model order.
    std::vector<int> ShownLines() const;
    void SetFilterText(const QString& text);

    // The width below which the name column does not shrink.
    int NameMinimum() const;

    // Runs when the Delete key is pressed in the list.
    std::function<void()> DeletePressed;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    // Takes the details of these lines into the widest texts.
    void Measure(int first, int last);
    // Forgets the widest texts and measures every line again.
    void MeasureAll();
    void QueueFit();
    // Sets the columns' widths from the widest texts and the viewport's width.
    void FitColumns();
    // The width of a cell that shows text.
    int CellWidth(const QString& text) const;
    // The width of the widest time stamp the user's format gives.
    int TimeWidth() const;

    TLinesModel* Lines;
    QSortFilterProxyModel* Shown;
    std::int64_t LargestSize = -1; // none yet
    bool AnyTime = false;
    QSet<QString> Formats;
    int FormatWidth = 0;
    bool FitQueued = false;
};

} // namespace qvui
