#include "ui/ListView.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QSortFilterProxyModel>

#include <algorithm>

namespace qvui {

TListView::TListView(QWidget* parent)
    : QTreeView(parent), Lines(new TLinesModel(this)), Shown(new QSortFilterProxyModel(this)) {
    Shown->setSourceModel(Lines);
    Shown->setSortRole(TLinesModel::SortRole);
    Shown->setFilterCaseSensitivity(Qt::CaseInsensitive);
    Shown->setFilterKeyColumn(TLinesModel::NameColumn);
    Shown->setDynamicSortFilter(true);
    setModel(Shown);

    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTextElideMode(Qt::ElideRight);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Unsorted until a heading is clicked; a third click goes back to the line order.
    header()->setSortIndicatorClearable(true);
    header()->setSortIndicator(-1, Qt::AscendingOrder);
    setSortingEnabled(true);
    header()->setStretchLastSection(false);
    header()->setSectionResizeMode(QHeaderView::Interactive);
    header()->setMinimumSectionSize(30);
    // At the designed width a list shows the name and the size; the rest is a scroll away.
    header()->resizeSection(TLinesModel::NameColumn, 115);
    header()->resizeSection(TLinesModel::SizeColumn, 60);
    header()->resizeSection(TLinesModel::TimeColumn, 110);
    header()->resizeSection(TLinesModel::FormatColumn, 230);
}

int TListView::count() const {
    return Shown->rowCount();
}

std::vector<int> TListView::ShownLines() const {
    std::vector<int> lines;
    const int rows = Shown->rowCount();
    lines.reserve(static_cast<std::size_t>(rows));
    for (int row = 0; row < rows; ++row) {
        lines.push_back(Shown->mapToSource(Shown->index(row, 0)).row());
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

void TListView::SetFilterText(const QString& text) {
    Shown->setFilterFixedString(text);
}

void TListView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Delete && event->modifiers() == Qt::NoModifier && DeletePressed) {
        DeletePressed();
        event->accept();
        return;
    }
    QTreeView::keyPressEvent(event);
}

} // namespace qvui
