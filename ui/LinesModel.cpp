/*
 * Keeps the list in Lines, while Shown counts the leading lines that views have been told of.
 * Append only extends Lines and queues one Publish, which announces the waiting lines as a single
 * insertion; Insert and Remove publish first, so that list and view agree before rows move. The
 * callbacks follow the list itself, so LinesInserted may name a line that is not in the view yet.
 * Details and statuses can be set on waiting lines too, but signals cover shown rows only.
 */
#include "ui/LinesModel.h"

#include <QByteArray>
#include <QDateTime>
#include <QLocale>
#include <QMimeData>
#include <QTimer>

#include <algorithm>
#include <set>

namespace qvui {

TLinesModel::TLinesModel(QObject* parent) : QAbstractTableModel(parent) {}

QString TLinesModel::ShownName(int line) const {
    const std::string& name = Name(line);
    // Names are kept as bytes in the local 8-bit encoding and become Unicode only for display.
    return QString::fromLocal8Bit(name.data(), static_cast<qsizetype>(name.size()));
}

void TLinesModel::Append(const std::string& name, const std::string& folder) {
    Lines.push_back(TLine{name, folder, {}});
    ++Changes;
    if (LinesInserted) {
        LinesInserted(LineCount() - 1, 1);
    }
    // One timer serves a whole burst of appends: a thousand in a row lead to one insertion. With
    // this as its context, the call is dropped if the model is destroyed first.
    if (!PublishQueued) {
        PublishQueued = true;
        QTimer::singleShot(0, this, [this] { Publish(); });
    }
}

void TLinesModel::Insert(int position, const std::string& name, const std::string& folder) {
    // Without this, lines still waiting would make Shown differ from the list's length, and the
    // row told to the view could lie beyond its end. position must be from 0 to LineCount(); it is
    // not checked.
    Publish();
    beginInsertRows({}, position, position);
    Lines.insert(Lines.begin() + position, TLine{name, folder, {}});
    ++Shown;
    ++Changes;
    endInsertRows();
    if (LinesInserted) {
        LinesInserted(position, 1);
    }
}

void TLinesModel::Remove(const std::vector<int>& lines) {
    // The lines must be in range, ascending and without duplicates: a number given twice would
    // also remove the line that moved up into its place.
    Publish();
    // From the last line back, a run of neighbours at a time.
    for (auto it = lines.rbegin(); it != lines.rend();) {
        const int last = *it;
        int first = last;
        ++it;
        // For 2, 3, 4, 8 this removes row 8 first, then rows 2 to 4 in one step. Going backwards
        // keeps the smaller numbers valid.
        while (it != lines.rend() && *it == first - 1) {
            first = *it;
            ++it;
        }
        beginRemoveRows({}, first, last);
        Lines.erase(Lines.begin() + first, Lines.begin() + last + 1);
        Shown -= last - first + 1;
        ++Changes;
        endRemoveRows();
        if (LinesRemoved) {
            // Told once per run, after the view knows; first counts in the list as it stands with
            // the later runs already gone.
            LinesRemoved(first, last - first + 1);
        }
    }
}

void TLinesModel::Clear() {
    beginResetModel();
    Lines.clear();
    // A Publish still queued does no harm: it finds nothing to show, or just the lines appended
    // since.
    Shown = 0;
    ++Changes;
    endResetModel();
    if (LinesCleared) {
        LinesCleared();
    }
}

void TLinesModel::Publish() {
    // Cleared before the early return, or later appends would never queue another call.
    PublishQueued = false;
    if (Shown >= LineCount()) {
        return;
    }
    // With 10 lines shown and 13 in the list, rows 10 to 12 are announced. Shown must change
    // between the begin and end calls, since rowCount reports it.
    beginInsertRows({}, Shown, LineCount() - 1);
    Shown = LineCount();
    endInsertRows();
}

void TLinesModel::SetDetails(int line, const TLineDetails& details) {
    if (line < 0 || line >= LineCount()) {
        return;
    }
    Lines[static_cast<std::size_t>(line)].Details = details;
    // A waiting line keeps its details without a signal; the view reads them once the line is
    // published.
    if (line < Shown) {
        // The range runs from size over time to format, so it relies on these columns being
        // neighbours in EColumn.
        emit dataChanged(index(line, SizeColumn), index(line, FormatColumn));
    }
}

void TLinesModel::SetDetails(const std::vector<std::pair<int, TLineDetails>>& lines) {
    // Only the lines whose details change are told: a view goes through every line of the
    // range, and after a change of one entry of 100,000 the others read as they did.
    int first = Shown;
    // With last below first the range starts empty, and nothing is told when no details differ.
    int last = -1;
    for (const auto& [line, details] : lines) {
        if (line >= 0 && line < LineCount()) {
            TLineDetails& kept = Lines[static_cast<std::size_t>(line)].Details;
            if (kept == details) {
                continue;
            }
            kept = details;
            first = std::min(first, line);
            last = std::max(last, std::min(line, Shown - 1));
        }
    }
    if (first <= last) {
        emit dataChanged(index(first, SizeColumn), index(last, FormatColumn));
    }
}

void TLinesModel::SetStatuses(const std::vector<std::pair<int, QString>>& lines) {
    // Old statuses go first, so an empty list of pairs removes them all. Numbers outside the list
    // are skipped.
    for (TLine& line : Lines) {
        line.Status.clear();
    }
    for (const auto& [line, status] : lines) {
        if (line >= 0 && line < LineCount()) {
            Lines[static_cast<std::size_t>(line)].Status = status;
        }
    }
    if (Shown > 0) {
        emit dataChanged(index(0, StatusColumn), index(Shown - 1, StatusColumn));
    }
    emit headerDataChanged(Qt::Horizontal, StatusColumn, StatusColumn);
}

bool TLinesModel::AnyStatus() const {
    return std::any_of(Lines.begin(), Lines.end(),
                       [](const TLine& line) { return !line.Status.isEmpty(); });
}

int TLinesModel::rowCount(const QModelIndex& parent) const {
    // A table's cells have no children, so a valid parent has no rows.
    return parent.isValid() ? 0 : Shown;
}

int TLinesModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant TLinesModel::data(const QModelIndex& index, int role) const {
    // Bounded by Shown, not by the list's length: waiting lines do not exist for a view yet.
    if (!index.isValid() || index.row() >= Shown) {
        return {};
    }
    const TLine& line = Lines[static_cast<std::size_t>(index.row())];
    const TLineDetails& details = line.Details;
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
        switch (index.column()) {
        case NameColumn:
            return ShownName(index.row());
        case SizeColumn:
            return details.HasSize ? SizeText(details.Size) : QString();
        case TimeColumn:
            // The time depends on HasSize as well: a time stamp set without it stays hidden.
            return details.HasSize ? TimeText(details.TimeStamp) : QString();
        case FormatColumn:
            return details.Format;
        case StatusColumn:
            return line.Status;
        default:
            return {};
        }
    }
    // As text, "1,000" would sort before "999"; here sizes and times go out as numbers. A size not
    // known yet sorts as its default 0.
    if (role == SortRole) {
        switch (index.column()) {
        case SizeColumn:
            return QVariant::fromValue<qint64>(details.Size);
        case TimeColumn:
            return QVariant::fromValue<qint64>(details.TimeStamp);
        case FormatColumn:
            return details.Format;
        case StatusColumn:
            return line.Status;
        default:
            return ShownName(index.row());
        }
    }
    if (role == Qt::TextAlignmentRole && index.column() == SizeColumn) {
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    }
    return {};
}

QVariant TLinesModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
        return {};
    }
    switch (section) {
    case NameColumn:
        return QStringLiteral("Name");
    case SizeColumn:
        return QStringLiteral("Size");
    case TimeColumn:
        return QStringLiteral("Modified");
    case FormatColumn:
        return QStringLiteral("Format");
    case StatusColumn:
        return QStringLiteral("Status");
    default:
        return {};
    }
}

Qt::ItemFlags TLinesModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    if (index.isValid() && DragData) {
        flags |= Qt::ItemIsDragEnabled;
    }
    return flags;
}

QStringList TLinesModel::mimeTypes() const {
    return {QStringLiteral("text/uri-list")};
}

QMimeData* TLinesModel::mimeData(const QModelIndexList& indexes) const {
    if (!DragData) {
        return nullptr;
    }
    // A selection brings one index per cell, so a row selected across five columns comes five
    // times; the set leaves each row once, in ascending order.
    std::set<int> rows;
    for (const QModelIndex& index : indexes) {
        rows.insert(index.row());
    }
    return DragData(std::vector<int>(rows.begin(), rows.end()));
}

QString SizeText(std::int64_t size) {
    return QLocale().toString(static_cast<qint64>(size));
}

QString TimeText(std::int64_t timeStamp) {
    // 0 means no time stamp and shows empty, not as the first moment of 1970.
    if (timeStamp == 0) {
        return {};
    }
    return QLocale().toString(QDateTime::fromSecsSinceEpoch(timeStamp), QLocale::ShortFormat);
}

} // namespace qvui
