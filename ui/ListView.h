// A list of the window: a view over the lines model through a proxy that sorts (by a click on a
// column heading) and filters (by a text the names contain, case ignored) only what is shown.
// The model's line order, which the commands use, stays as it is.
#pragma once

#include "ui/LinesModel.h"

#include <QTreeView>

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

    // Runs when the Delete key is pressed in the list.
    std::function<void()> DeletePressed;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    TLinesModel* Lines;
    QSortFilterProxyModel* Shown;
};

} // namespace qvui
