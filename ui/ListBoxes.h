// The AGG list and the WAV list on Qt list widgets. A line shows its name in the user's locale
// encoding and keeps the name's own bytes, which Text() gives back unchanged.
#pragma once

#include "archive/AggLines.h"
#include "workflows/WavLines.h"

#include <string>
#include <vector>

class QListWidget;

namespace qvui {

// Extended multi-selection, no sorting of its own; every line the same height, so that a
// hundred thousand lines fill quickly.
void SetUpListBox(QListWidget& list);

// The selection flags of a list widget, set line by line. Qt's selection model costs time in
// proportion to its ranges for every single change, which makes a pass over a hundred thousand
// lines take minutes; so changes gather here and reach the widget as one selection of whole
// runs: when the event loop next runs, when the list changes, or when Apply() is called.
class TListSelection {
public:
    explicit TListSelection(QListWidget& list) : List(list) {}
    bool Selected(int line) const;
    void SetSelected(int line, bool selected);
    // Puts the gathered changes into the widget.
    void Apply();
    void SelectAll();
    void DeselectAll();

private:
    QListWidget& List;
    std::vector<signed char> Pending; // per line: -1 unchanged, else the flag to set
    bool Gathering = false;
};

class TAggListBox final : public qv::TAggLines {
public:
    explicit TAggListBox(QListWidget& list) : List(list), Flags(list) {}

    int Count() const override;
    std::string Text(int line) const override;
    bool Selected(int line) const override;
    void SetSelected(int line, bool selected) override;
    void Clear() override;
    void Add(const std::string& text) override;

    // Writes every line, CR LF after each. Raises "Cannot create file " + path.
    void SaveToFile(const std::string& path) const;

    TListSelection& Selection() { return Flags; }

private:
    QListWidget& List;
    TListSelection Flags;
};

class TWavListBox final : public qv::TWavLines {
public:
    explicit TWavListBox(QListWidget& list) : List(list), Flags(list) {}

    int Count() const override;
    std::string Text(int line) const override;
    std::string Folder(int line) const override;
    bool Selected(int line) const override;
    void SetSelected(int line, bool selected) override;

    TListSelection& Selection() { return Flags; }

protected:
    void InsertLine(int position, const std::string& name, const std::string& folder) override;

private:
    QListWidget& List;
    TListSelection Flags;
};

} // namespace qvui
