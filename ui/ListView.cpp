#include "ui/ListView.h"

#include <QDateTime>
#include <QEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QSortFilterProxyModel>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTimer>

#include <algorithm>

namespace qvui {

namespace {
// The name column shows at least about this many characters.
constexpr int NameMinimumCharacters = 12;
// Room for a text measured with a font whose digits are not all of one width.
constexpr int WidthSlack = 4;
} // namespace

// The filter of a list: the lines whose names contain the text, and those whose status does
// (so that "changed" shows what a comparison found changed).
class TLineFilter final : public QSortFilterProxyModel {
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

protected:
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override {
        if (QSortFilterProxyModel::filterAcceptsRow(row, parent)) {
            return true;
        }
        const QString status =
            sourceModel()->index(row, TLinesModel::StatusColumn, parent).data().toString();
        return !status.isEmpty() && filterRegularExpression().match(status).hasMatch();
    }
};

TListView::TListView(QWidget* parent)
    : QTreeView(parent), Lines(new TLinesModel(this)), Shown(new TLineFilter(this)) {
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
    // A long name keeps its start and its extension; the details columns are never too narrow.
    setTextElideMode(Qt::ElideMiddle);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Unsorted until a heading is clicked; a third click goes back to the line order.
    header()->setSortIndicatorClearable(true);
    header()->setSortIndicator(-1, Qt::AscendingOrder);
    setSortingEnabled(true);
    header()->setStretchLastSection(false);
    header()->setSectionResizeMode(QHeaderView::Interactive);
    header()->setMinimumSectionSize(30);

    // The details come in batches from a worker; the widths follow them, once a batch.
    connect(Lines, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& topLeft, const QModelIndex& bottomRight) {
                Measure(topLeft.row(), bottomRight.row());
            });
    // Fewer lines may mean narrower columns.
    connect(Lines, &QAbstractItemModel::rowsRemoved, this, [this] { MeasureAll(); });
    connect(Lines, &QAbstractItemModel::modelReset, this, [this] { MeasureAll(); });
    // The status of a comparison shows first, and only while a line has one.
    header()->moveSection(TLinesModel::StatusColumn, 0);
    setColumnHidden(TLinesModel::StatusColumn, true);
    connect(Lines, &QAbstractItemModel::headerDataChanged, this, [this] {
        setColumnHidden(TLinesModel::StatusColumn, !Lines->AnyStatus());
        QueueFit();
    });
    FitColumns();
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

int TListView::NameMinimum() const {
    return std::max(header()->sectionSizeHint(TLinesModel::NameColumn),
                    CellWidth(QString(NameMinimumCharacters, QLatin1Char('x'))));
}

void TListView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Delete && event->modifiers() == Qt::NoModifier && DeletePressed) {
        DeletePressed();
        event->accept();
        return;
    }
    QTreeView::keyPressEvent(event);
}

bool TListView::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::Resize) {
        FitColumns();
    }
    return QTreeView::viewportEvent(event);
}

void TListView::Measure(int first, int last) {
    const int lines = std::min(last + 1, Lines->rowCount());
    for (int line = std::max(first, 0); line < lines; ++line) {
        const TLineDetails& details = Lines->Details(line);
        if (details.HasSize) {
            LargestSize = std::max(LargestSize, details.Size);
            AnyTime = AnyTime || details.TimeStamp != 0;
        }
        if (!details.Format.isEmpty() && !Formats.contains(details.Format)) {
            Formats.insert(details.Format);
            FormatWidth = std::max(FormatWidth, CellWidth(details.Format));
        }
    }
    QueueFit();
}

void TListView::MeasureAll() {
    LargestSize = -1;
    AnyTime = false;
    Formats.clear();
    FormatWidth = 0;
    Measure(0, Lines->rowCount() - 1);
}

void TListView::QueueFit() {
    if (!FitQueued) {
        FitQueued = true;
        QTimer::singleShot(0, this, [this] { FitColumns(); });
    }
}

void TListView::FitColumns() {
    FitQueued = false;
    QHeaderView& heads = *header();
    const auto fit = [&heads](int column, int content) {
        const int width = std::max(heads.sectionSizeHint(column), content);
        if (heads.sectionSize(column) != width) {
            heads.resizeSection(column, width);
        }
        return width;
    };
    const int widths[] = {
        fit(TLinesModel::SizeColumn,
            LargestSize >= 0 ? CellWidth(SizeText(LargestSize)) + WidthSlack : 0),
        fit(TLinesModel::TimeColumn, AnyTime ? TimeWidth() + WidthSlack : 0),
        fit(TLinesModel::FormatColumn, FormatWidth > 0 ? FormatWidth + WidthSlack : 0)};
    // The name and the details columns that fit beside it fill the viewport; a column that
    // does not fit starts at its right edge, wholly a scroll away, never cut in two.
    const int status =
        isColumnHidden(TLinesModel::StatusColumn)
            ? 0
            : fit(TLinesModel::StatusColumn, CellWidth(QStringLiteral("renamed")) + WidthSlack);
    const int room = viewport()->width() - status;
    const int least = NameMinimum();
    int beside = 0;
    for (const int width : widths) {
        if (least + beside + width > room) {
            break;
        }
        beside += width;
    }
    const int name = std::max(least, room - beside);
    if (heads.sectionSize(TLinesModel::NameColumn) != name) {
        heads.resizeSection(TLinesModel::NameColumn, name);
    }
}

int TListView::CellWidth(const QString& text) const {
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.features |= QStyleOptionViewItem::HasDisplay;
    option.text = text;
    return style()->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), this).width();
}

int TListView::TimeWidth() const {
    // Every month, a day and an hour of two digits, before and after noon.
    int widest = 0;
    for (int month = 1; month <= 12; ++month) {
        for (int hour : {10, 22}) {
            const QDateTime time(QDate(2026, month, 28), QTime(hour, 58, 58));
            widest = std::max(widest, CellWidth(TimeText(time.toSecsSinceEpoch())));
        }
    }
    return widest;
}

} // namespace qvui
