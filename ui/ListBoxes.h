// The AGG list and the WAV list on the window's list views. A line shows its name in the user's
// locale encoding and keeps the name's own bytes, which Text() gives back unchanged.
#pragma once

#include "archive/AggLines.h"
#include "ui/ListView.h"
#include "workflows/WavLines.h"

#include <set>
#include <string>
#include <utility>
#include <vector>

namespace qvui {

// The selection flags of a list, one per line of the model. The flags are the list's own: the
// view shows those of the lines it shows, and a click in the view sets them. A command may set
// the flag of a line the filter hides; when the command ends, hidden lines are deselected, so
// that what is selected is what the user sees selected. Changes from the commands reach the
// view as one selection of whole runs: when the event loop next runs, or at Apply().
class TListSelection {
public:
    explicit TListSelection(TListView& view);
    bool Selected(int line) const;
    void SetSelected(int line, bool selected);
    // Puts the flags into the view.
    void Apply();
    // Selects the lines the view shows.
    void SelectAll();
    void DeselectAll();
    // Clears the flags of lines the view does not show.
    void DropHidden();
    int SelectedCount() const;
    std::vector<int> SelectedLines() const;

private:
    void TakeFromView(const class QItemSelection& selected, const class QItemSelection& deselected);
    void QueueApply();

    TListView& View;
    std::vector<char> Flags;
    int Count = 0; // set flags
    bool ApplyQueued = false;
    bool Applying = false;
};

class TAggListBox final : public qv::TAggLines {
public:
    explicit TAggListBox(TListView& view) : View(view), Flags(view) {}

    int Count() const override;
    std::string Text(int line) const override;
    bool Selected(int line) const override;
    void SetSelected(int line, bool selected) override;
    void Clear() override;
    void Add(const std::string& text) override;

    // Writes every line, CR LF after each. Raises "Cannot create file " + path.
    void SaveToFile(const std::string& path) const;

    TListSelection& Selection() { return Flags; }
    TLinesModel& Model() { return View.Model(); }

private:
    TListView& View;
    TListSelection Flags;
};

class TWavListBox final : public qv::TWavLines {
public:
    explicit TWavListBox(TListView& view) : View(view), Flags(view) {}

    int Count() const override;
    std::string Text(int line) const override;
    std::string Folder(int line) const override;
    bool Selected(int line) const override;
    void SetSelected(int line, bool selected) override;

    // Takes the selected lines out of the list; the files stay where they are.
    void RemoveSelected();

    TListSelection& Selection() { return Flags; }
    TLinesModel& Model() { return View.Model(); }

protected:
    // A file already listed from the same folder is not listed again.
    void InsertLine(int position, const std::string& name, const std::string& folder) override;

private:
    TListView& View;
    TListSelection Flags;
    std::set<std::pair<std::string, std::string>> Listed; // folder, name
};

} // namespace qvui
