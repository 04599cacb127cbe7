/*
 * Switches the engine's line lists between the window's lists and private copies. TakeCopy fills
 * the copy, later calls change only that, and PutBack carries the result over and drops the copy.
 * The AGG list is refilled whole if its lines changed, while the WAV list gets its insertions
 * replayed.
 */
#include "ui/CommandLines.h"

namespace qvui {

void TCommandAggLines::Clear() {
    if (Copy) {
        Copy->Clear();
        Refilled = true;
    } else {
        Shown.Clear();
    }
}

void TCommandAggLines::Add(const std::string& text) {
    if (Copy) {
        Copy->Add(text);
        Refilled = true;
    } else {
        Shown.Add(text);
    }
}

void TCommandAggLines::TakeCopy() {
    Copy.emplace();
    Refilled = false;
    const int count = Shown.Count();
    for (int i = 0; i < count; ++i) {
        // Adds to the copy directly, since this class's own Add would set Refilled and force a
        // needless refill later.
        Copy->Add(Shown.Text(i));
        if (Shown.Selected(i)) {
            Copy->SetSelected(i, true);
        }
    }
}

void TCommandAggLines::PutBack() {
    std::optional<qv::TAggLineList> copy;
    // Leaves Copy empty at once, so calls go to the window's list again and a second PutBack does
    // nothing.
    copy.swap(Copy);
    if (!copy) {
        return;
    }
    const int count = copy->Count();
    if (Refilled) {
        Shown.Clear();
        for (int i = 0; i < count; ++i) {
            Shown.Add(copy->Text(i));
        }
    }
    for (int i = 0; i < count; ++i) {
        // Sets only the flags that differ, which spares the window's list needless changes.
        if (copy->Selected(i) != Shown.Selected(i)) {
            Shown.SetSelected(i, copy->Selected(i));
        }
    }
    Refilled = false;
}

void TCommandWavLines::InsertLine(int, const std::string& name, const std::string& folder) {
    if (Copy) {
        // The copy's own search over the same lines finds the same place.
        Copy->AddLine(name, folder);
        Inserted.emplace_back(name, folder);
    } else {
        Shown.AddLine(name, folder);
    }
}

void TCommandWavLines::TakeCopy() {
    Copy.emplace();
    Inserted.clear();
    const int count = Shown.Count();
    for (int i = 0; i < count; ++i) {
        Copy->Append(Shown.Text(i), Shown.Folder(i), Shown.Selected(i));
    }
}

void TCommandWavLines::PutBack() {
    std::optional<qv::TWavLineList> copy;
    copy.swap(Copy);
    if (!copy) {
        return;
    }
    // Replays the insertions in their original order, before the counts are compared below.
    for (const auto& [name, folder] : Inserted) {
        Shown.AddLine(name, folder);
    }
    Inserted.clear();
    // The window's list keeps a file once per folder: the flags go back only where the lines
    // are still the copy's.
    if (copy->Count() != Shown.Count()) {
        return;
    }
    for (int i = 0; i < Shown.Count(); ++i) {
        if (copy->Selected(i) != Shown.Selected(i)) {
            Shown.SetSelected(i, copy->Selected(i));
        }
    }
}

} // namespace qvui
