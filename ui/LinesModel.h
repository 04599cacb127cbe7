// The lines of the AGG list or the WAV list as a table model: a name, the folder of a WAV file,
// and the details shown beside the name (size, time stamp, sound format). Line i of the model is
// line i of the list as the commands see it; a view sorts or filters only through a proxy.
#pragma once

#include <QAbstractTableModel>
#include <QString>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

class QMimeData;

namespace qvui {

// The details of one line; what is not known yet shows empty.
struct TLineDetails {
    bool HasSize = false;
    std::int64_t Size = 0;
    std::int64_t TimeStamp = 0; // seconds since 1970; 0 shows none
    bool HasFormat = false;
    QString Format;
    bool operator==(const TLineDetails&) const = default;
};

class TLinesModel final : public QAbstractTableModel {
public:
    // StatusColumn: how a comparison with another archive found the line ("changed", "added",
    // "renamed"); the view shows it only while a line has one.
    enum EColumn { NameColumn, SizeColumn, TimeColumn, FormatColumn, StatusColumn, ColumnCount };
    // Numbers for the size and time columns, so that a sorted view orders them as numbers.
    static constexpr int SortRole = Qt::UserRole;

    explicit TLinesModel(QObject* parent = nullptr);

    // Lines as the commands see them; lines appended last may not be in the view yet.
    int LineCount() const { return static_cast<int>(Lines.size()); }
    const std::string& Name(int line) const {
        return Lines.at(static_cast<std::size_t>(line)).Name;
    }
    const std::string& Folder(int line) const {
        return Lines.at(static_cast<std::size_t>(line)).Folder;
    }
    const TLineDetails& Details(int line) const {
        return Lines.at(static_cast<std::size_t>(line)).Details;
    }
    // The name as the window shows it.
    QString ShownName(int line) const;

    // Appends a line; the view gets the lines appended in a row at once, when the event loop
    // runs next or at Publish().
    void Append(const std::string& name, const std::string& folder = {});
    void Insert(int position, const std::string& name, const std::string& folder);
    // Removes the lines, given in ascending order.
    void Remove(const std::vector<int>& lines);
    void Clear();
    // Puts the appended lines into the view.
    void Publish();
    void SetDetails(int line, const TLineDetails& details);
    void SetDetails(const std::vector<std::pair<int, TLineDetails>>& lines);
    const QString& Status(int line) const {
        return Lines.at(static_cast<std::size_t>(line)).Status;
    }
    // The statuses of a comparison, by line; every other line has none.
    void SetStatuses(const std::vector<std::pair<int, QString>>& lines);
    bool AnyStatus() const;
    // Counts every change of the lines: details read for an older count are for other lines.
    std::uint64_t Generation() const { return Changes; }

    // Tells before and after the lines change, so that a selection kept beside them follows.
    std::function<void(int first, int count)> LinesInserted;
    std::function<void(int first, int count)> LinesRemoved;
    std::function<void()> LinesCleared;
    // Makes the data of a drag of these lines; none given, lines cannot be dragged.
    std::function<QMimeData*(const std::vector<int>& lines)> DragData;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;

private:
    struct TLine {
        std::string Name;
        std::string Folder;
        TLineDetails Details;
        QString Status{};
    };
    std::vector<TLine> Lines;
    int Shown = 0; // lines the view knows
    bool PublishQueued = false;
    std::uint64_t Changes = 0;
};

// Sizes in the user's digit grouping, time stamps in local time.
QString SizeText(std::int64_t size);
QString TimeText(std::int64_t timeStamp);

} // namespace qvui
