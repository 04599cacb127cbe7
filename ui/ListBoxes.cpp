/*
 * Serves list box calls on table views: texts come from the model, and the selection from one flag
 * per line. The flags are the record, and Qt's selection only mirrors them, so a line that is
 * filtered out or not yet published can be selected too. Changes made by code set flags first and
 * reach the view through Apply; changes made by the user come back through TakeFromView. The
 * model's callbacks keep the flags in step with the lines, and Count has to equal the number of
 * set flags after every change.
 */
#include "ui/ListBoxes.h"

#include "ui/TextFile.h"

#include <QItemSelection>
#include <QItemSelectionModel>
#include <QSortFilterProxyModel>
#include <QTimer>

#include <algorithm>

namespace qvui {

// The model has one slot for each callback, so a second selection on the same view would cut this
// one off. The callbacks and the connection hold this object's address, so it must live as long as
// the view and its model can still change.
TListSelection::TListSelection(TListView& view) : View(view) {
    TLinesModel& model = View.Model();
    model.LinesInserted = [this](int first, int count) {
        Flags.insert(Flags.begin() + first, static_cast<std::size_t>(count), 0);
    };
    model.LinesRemoved = [this](int first, int count) {
        for (int i = first; i < first + count; ++i) {
            // The flags are 0 or 1, so subtracting them takes off just the selected lines; this
            // must come before they are erased.
            Count -= Flags[static_cast<std::size_t>(i)];
        }
        Flags.erase(Flags.begin() + first, Flags.begin() + first + count);
    };
    model.LinesCleared = [this] {
        Flags.clear();
        Count = 0;
    };
    QObject::connect(View.selectionModel(), &QItemSelectionModel::selectionChanged, &View,
                     [this](const QItemSelection& selected, const QItemSelection& deselected) {
                         TakeFromView(selected, deselected);
                     });
}

bool TListSelection::Selected(int line) const {
    return line >= 0 && line < static_cast<int>(Flags.size()) &&
           Flags[static_cast<std::size_t>(line)] != 0;
}

void TListSelection::SetSelected(int line, bool selected) {
    if (line < 0 || line >= static_cast<int>(Flags.size())) {
        return;
    }
    char& flag = Flags[static_cast<std::size_t>(line)];
    // Adds the difference from the old flag: selecting a selected line adds 1 - 1 = 0, so repeated
    // calls leave Count right.
    Count += (selected ? 1 : 0) - flag;
    flag = selected ? 1 : 0;
    QueueApply();
}

void TListSelection::QueueApply() {
    // Many calls in a row lead to one Apply when the event loop next runs, not to one for each
    // line.
    if (!ApplyQueued) {
        ApplyQueued = true;
        QTimer::singleShot(0, &View, [this] { Apply(); });
    }
}

void TListSelection::Apply() {
    ApplyQueued = false;
    // A line without a row in the view could not be selected there.
    View.Model().Publish();
    // The rows of the view that show selected lines, as runs of neighbours: a selection of
    // single rows makes every later question to the selection model cost as many steps.
    const QSortFilterProxyModel& proxy = View.Proxy();
    const TLinesModel& model = View.Model();
    // Unsorted and unfiltered, the proxy's rows are the lines themselves, which saves a mapping
    // for each selected line.
    const bool sameRows =
        proxy.sortColumn() < 0 && proxy.filterRegularExpression().pattern().isEmpty();
    std::vector<int> rows;
    rows.reserve(static_cast<std::size_t>(Count));
    for (std::size_t line = 0; line < Flags.size(); ++line) {
        if (Flags[line] == 0) {
            continue;
        }
        const int row = sameRows
                            ? static_cast<int>(line)
                            : proxy.mapFromSource(model.index(static_cast<int>(line), 0)).row();
        // A line that the filter hides has row -1; it keeps its flag but is left out of the view's
        // selection.
        if (row >= 0) {
            rows.push_back(row);
        }
    }
    if (!sameRows) {
        // Mapped rows come in the order of the lines, while the search for runs below needs them
        // ascending.
        std::sort(rows.begin(), rows.end());
    }
    QItemSelection runs;
    const int lastColumn = TLinesModel::ColumnCount - 1;
    // Rows 2, 3, 4, 8 become two ranges, 2 to 4 and 8 alone.
    for (std::size_t i = 0; i < rows.size();) {
        const int first = rows[i];
        int last = first;
        while (++i < rows.size() && rows[i] == last + 1) {
            ++last;
        }
        runs.select(proxy.index(first, 0), proxy.index(last, lastColumn));
    }
    // select() reports back through selectionChanged before it returns. The flags are already
    // right, so TakeFromView has to ignore that report.
    Applying = true;
    View.selectionModel()->select(runs, QItemSelectionModel::ClearAndSelect);
    Applying = false;
}

void TListSelection::TakeFromView(const QItemSelection& selected,
                                  const QItemSelection& deselected) {
    if (Applying) {
        return;
    }
    const auto take = [this](const QItemSelection& rows, char flag) {
        for (const QItemSelectionRange& range : View.Proxy().mapSelectionToSource(rows)) {
            for (int line = range.top(); line <= range.bottom(); ++line) {
                // The model tells the view of an inserted row before its callback adds the flag,
                // so for a moment a line can lie beyond the flags.
                if (line < static_cast<int>(Flags.size())) {
                    char& kept = Flags[static_cast<std::size_t>(line)];
                    Count += flag - kept;
                    kept = flag;
                }
            }
        }
    };
    take(deselected, 0);
    take(selected, 1);
}

void TListSelection::SelectAll() {
    View.Model().Publish();
    // All flags are cleared first, so a line that ShownLines leaves out ends up unselected even if
    // it was selected before.
    std::fill(Flags.begin(), Flags.end(), 0);
    Count = 0;
    for (int line : View.ShownLines()) {
        Flags[static_cast<std::size_t>(line)] = 1;
        ++Count;
    }
    Apply();
}

void TListSelection::DeselectAll() {
    std::fill(Flags.begin(), Flags.end(), 0);
    Count = 0;
    Apply();
}

void TListSelection::DropHidden() {
    // With no filter pattern no line is hidden, and the pass over all lines can be skipped.
    if (Count == 0 || View.Proxy().filterRegularExpression().pattern().isEmpty()) {
        return;
    }
    std::vector<char> shown(Flags.size(), 0);
    View.Model().Publish();
    for (int line : View.ShownLines()) {
        shown[static_cast<std::size_t>(line)] = 1;
    }
    for (std::size_t line = 0; line < Flags.size(); ++line) {
        if (Flags[line] != 0 && shown[line] == 0) {
            Flags[line] = 0;
            --Count;
        }
    }
    Apply();
}

int TListSelection::SelectedCount() const {
    return Count;
}

// Gives each line once and in ascending order, as the model's Remove requires.
std::vector<int> TListSelection::SelectedLines() const {
    std::vector<int> lines;
    for (std::size_t line = 0; line < Flags.size(); ++line) {
        if (Flags[line] != 0) {
            lines.push_back(static_cast<int>(line));
        }
    }
    return lines;
}

int TAggListBox::Count() const {
    return View.Model().LineCount();
}

std::string TAggListBox::Text(int line) const {
    return View.Model().Name(line);
}

bool TAggListBox::Selected(int line) const {
    return Flags.Selected(line);
}

void TAggListBox::SetSelected(int line, bool selected) {
    Flags.SetSelected(line, selected);
}

void TAggListBox::Clear() {
    // The flags and their count are emptied by the model's LinesCleared callback.
    View.Model().Clear();
}

void TAggListBox::Add(const std::string& text) {
    View.Model().Append(text);
}

void TAggListBox::SaveToFile(const std::string& path) const {
    std::vector<std::string> lines;
    lines.reserve(static_cast<std::size_t>(Count()));
    // Goes by the model's lines, so those hidden by a filter or not yet published are written too.
    for (int i = 0; i < Count(); ++i) {
        lines.push_back(Text(i));
    }
    WriteTextLines(path, lines);
}

int TWavListBox::Count() const {
    return View.Model().LineCount();
}

std::string TWavListBox::Text(int line) const {
    return View.Model().Name(line);
}

std::string TWavListBox::Folder(int line) const {
    return View.Model().Folder(line);
}

bool TWavListBox::Selected(int line) const {
    return Flags.Selected(line);
}

void TWavListBox::SetSelected(int line, bool selected) {
    Flags.SetSelected(line, selected);
}

void TWavListBox::RemoveSelected() {
    const std::vector<int> lines = Flags.SelectedLines();
    // The keys must go before the lines do, since afterwards the same numbers would name other
    // lines. Once its key is gone, a file can be listed again.
    for (int line : lines) {
        Listed.erase({Folder(line), Text(line)});
    }
    View.Model().Remove(lines);
}

void TWavListBox::InsertLine(int position, const std::string& name, const std::string& folder) {
    // A file already listed under the same folder and name is skipped silently; the same name from
    // another folder is a line of its own.
    if (!Listed.insert({folder, name}).second) {
        return;
    }
    View.Model().Insert(position, name, folder);
}

} // namespace qvui
