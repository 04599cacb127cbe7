// The AGG list and the WAV list as the engine sees them. While a command's work runs on its own
// thread (ui/CommandWorker.h) the engine works on copies of the lines and their selection flags,
// taken when the work starts, and the copies go back into the window's lists when it ends, on
// the GUI thread; the view meanwhile shows the lists as they were. At any other time every call
// goes to the window's lists.
#pragma once

#include "archive/AggLines.h"
#include "ui/ListBoxes.h"
#include "workflows/WavLines.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qvui {

class TCommandAggLines final : public qv::TAggLines {
public:
    explicit TCommandAggLines(TAggListBox& shown) : Shown(shown) {}

    int Count() const override { return Lines().Count(); }
    std::string Text(int line) const override { return Lines().Text(line); }
    bool Selected(int line) const override { return Lines().Selected(line); }
    void SetSelected(int line, bool selected) override { Lines().SetSelected(line, selected); }
    void Clear() override;
    void Add(const std::string& text) override;

    // The work starts: the engine gets a copy. It ends: the copy goes into the window's list.
    void TakeCopy();
    void PutBack();

private:
    // The copy while a work runs, else the window's list.
    qv::TAggLines& Lines() { return Copy ? static_cast<qv::TAggLines&>(*Copy) : Shown; }
    const qv::TAggLines& Lines() const {
        return Copy ? static_cast<const qv::TAggLines&>(*Copy) : Shown;
    }

    TAggListBox& Shown;
    std::optional<qv::TAggLineList> Copy;
    bool Refilled = false; // the copy's lines changed, not only their flags
};

class TCommandWavLines final : public qv::TWavLines {
public:
    explicit TCommandWavLines(TWavListBox& shown) : Shown(shown) {}

    int Count() const override { return Lines().Count(); }
    std::string Text(int line) const override { return Lines().Text(line); }
    std::string Folder(int line) const override { return Lines().Folder(line); }
    bool Selected(int line) const override { return Lines().Selected(line); }
    void SetSelected(int line, bool selected) override { Lines().SetSelected(line, selected); }

    void TakeCopy();
    void PutBack();

protected:
    void InsertLine(int position, const std::string& name, const std::string& folder) override;

private:
    qv::TWavLines& Lines() { return Copy ? static_cast<qv::TWavLines&>(*Copy) : Shown; }
    const qv::TWavLines& Lines() const {
        return Copy ? static_cast<const qv::TWavLines&>(*Copy) : Shown;
    }

    TWavListBox& Shown;
    std::optional<qv::TWavLineList> Copy;
    // Name and folder of each line the engine inserted into the copy, in that order.
    std::vector<std::pair<std::string, std::string>> Inserted;
};

} // namespace qvui
