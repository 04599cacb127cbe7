#include "ui/ListBoxes.h"

#include "ui/TextFile.h"

#include <QByteArray>
#include <QItemSelection>
#include <QItemSelectionModel>
#include <QListWidget>
#include <QListWidgetItem>
#include <QString>
#include <QTimer>

#include <vector>

namespace qvui {

namespace {

constexpr int NameRole = Qt::UserRole;
constexpr int FolderRole = Qt::UserRole + 1;

QListWidgetItem* NewLine(const std::string& name) {
    const QByteArray bytes(name.data(), static_cast<qsizetype>(name.size()));
    auto* item = new QListWidgetItem(QString::fromLocal8Bit(bytes));
    item->setData(NameRole, bytes);
    return item;
}

std::string BytesOf(const QListWidgetItem* item, int role) {
    const QByteArray bytes = item->data(role).toByteArray();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

} // namespace

void SetUpListBox(QListWidget& list) {
    list.setSelectionMode(QAbstractItemView::ExtendedSelection);
    list.setSortingEnabled(false);
    list.setUniformItemSizes(true);
}

bool TListSelection::Selected(int line) const {
    if (Gathering && Pending.at(static_cast<std::size_t>(line)) >= 0) {
        return Pending[static_cast<std::size_t>(line)] != 0;
    }
    return List.item(line)->isSelected();
}

void TListSelection::SetSelected(int line, bool selected) {
    if (line < 0 || line >= List.count()) {
        return;
    }
    if (!Gathering) {
        Pending.assign(static_cast<std::size_t>(List.count()), -1);
        Gathering = true;
        QTimer::singleShot(0, &List, [this] { Apply(); });
    }
    Pending[static_cast<std::size_t>(line)] = selected ? 1 : 0;
}

void TListSelection::Apply() {
    if (!Gathering) {
        return;
    }
    Gathering = false;
    const int count = List.count();
    std::vector<signed char> flags(static_cast<std::size_t>(count), 0);
    for (const QItemSelectionRange& range : List.selectionModel()->selection()) {
        for (int row = range.top(); row <= range.bottom() && row < count; ++row) {
            flags[static_cast<std::size_t>(row)] = 1;
        }
    }
    for (std::size_t row = 0; row < flags.size(); ++row) {
        if (Pending[row] >= 0) {
            flags[row] = Pending[row];
        }
    }
    Pending.clear();
    QItemSelection runs;
    const QAbstractItemModel* model = List.model();
    for (int row = 0; row < count;) {
        if (flags[static_cast<std::size_t>(row)] == 0) {
            ++row;
            continue;
        }
        const int first = row;
        while (row < count && flags[static_cast<std::size_t>(row)] != 0) {
            ++row;
        }
        runs.select(model->index(first, 0), model->index(row - 1, 0));
    }
    List.selectionModel()->select(runs, QItemSelectionModel::ClearAndSelect);
}

void TListSelection::SelectAll() {
    Gathering = false;
    Pending.clear();
    List.selectAll();
}

void TListSelection::DeselectAll() {
    Gathering = false;
    Pending.clear();
    List.clearSelection();
}

int TAggListBox::Count() const {
    return List.count();
}

std::string TAggListBox::Text(int line) const {
    return BytesOf(List.item(line), NameRole);
}

bool TAggListBox::Selected(int line) const {
    return Flags.Selected(line);
}

void TAggListBox::SetSelected(int line, bool selected) {
    Flags.SetSelected(line, selected);
}

void TAggListBox::Clear() {
    Flags.DeselectAll();
    List.clear();
}

void TAggListBox::Add(const std::string& text) {
    Flags.Apply();
    List.addItem(NewLine(text));
}

void TAggListBox::SaveToFile(const std::string& path) const {
    std::vector<std::string> lines;
    lines.reserve(static_cast<std::size_t>(Count()));
    for (int i = 0; i < Count(); ++i) {
        lines.push_back(Text(i));
    }
    WriteTextLines(path, lines);
}

int TWavListBox::Count() const {
    return List.count();
}

std::string TWavListBox::Text(int line) const {
    return BytesOf(List.item(line), NameRole);
}

std::string TWavListBox::Folder(int line) const {
    return BytesOf(List.item(line), FolderRole);
}

bool TWavListBox::Selected(int line) const {
    return Flags.Selected(line);
}

void TWavListBox::SetSelected(int line, bool selected) {
    Flags.SetSelected(line, selected);
}

void TWavListBox::InsertLine(int position, const std::string& name, const std::string& folder) {
    Flags.Apply();
    QListWidgetItem* item = NewLine(name);
    item->setData(FolderRole, QByteArray(folder.data(), static_cast<qsizetype>(folder.size())));
    List.insertItem(position, item);
}

} // namespace qvui
