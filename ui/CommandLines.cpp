#include "ui/CommandLines.h"

namespace qvui {

int TCommandAggLines::Count() const {
    return Copy ? Copy->Count() : Shown.Count();
}

std::string TCommandAggLines::Text(int line) const {
    return Copy ? Copy->Text(line) : Shown.Text(line);
}

bool TCommandAggLines::Selected(int line) const {
    return Copy ? Copy->Selected(line) : Shown.Selected(line);
}

void TCommandAggLines::SetSelected(int line, bool selected) {
    if (Copy) {
        Copy->SetSelected(line, selected);
    } else {
        Shown.SetSelected(line, selected);
    }
}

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
        Copy->Add(Shown.Text(i));
        if (Shown.Selected(i)) {
            Copy->SetSelected(i, true);
        }
    }
}

void TCommandAggLines::PutBack() {
    std::optional<qv::TAggLineList> copy;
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
        if (copy->Selected(i) != Shown.Selected(i)) {
            Shown.SetSelected(i, copy->Selected(i));
        }
    }
    Refilled = false;
}

int TCommandWavLines::Count() const {
    return Copy ? static_cast<int>(Copy->size()) : Shown.Count();
}

std::string TCommandWavLines::Text(int line) const {
    return Copy ? At(line).Text : Shown.Text(line);
}

std::string TCommandWavLines::Folder(int line) const {
    return Copy ? At(line).Folder : Shown.Folder(line);
}

bool TCommandWavLines::Selected(int line) const {
    return Copy ? At(line).Selected : Shown.Selected(line);
}

void TCommandWavLines::SetSelected(int line, bool selected) {
    if (Copy) {
        Copy->at(static_cast<std::size_t>(line)).Selected = selected;
    } else {
        Shown.SetSelected(line, selected);
    }
}

void TCommandWavLines::InsertLine(int position, const std::string& name,
                                  const std::string& folder) {
    if (Copy) {
        Copy->insert(Copy->begin() + position, TLine{name, folder, false});
        Inserted.push_back(TLine{name, folder, false});
    } else {
        Shown.AddLine(name, folder);
    }
}

void TCommandWavLines::TakeCopy() {
    Copy.emplace();
    Inserted.clear();
    const int count = Shown.Count();
    Copy->reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        Copy->push_back(TLine{Shown.Text(i), Shown.Folder(i), Shown.Selected(i)});
    }
}

void TCommandWavLines::PutBack() {
    std::optional<std::vector<TLine>> copy;
    copy.swap(Copy);
    if (!copy) {
        return;
    }
    for (const TLine& line : Inserted) {
        Shown.AddLine(line.Text, line.Folder);
    }
    Inserted.clear();
    // The window's list keeps a file once per folder: the flags go back only where the lines
    // are still the copy's.
    if (static_cast<int>(copy->size()) != Shown.Count()) {
        return;
    }
    for (int i = 0; i < Shown.Count(); ++i) {
        const bool selected = (*copy)[static_cast<std::size_t>(i)].Selected;
        if (selected != Shown.Selected(i)) {
            Shown.SetSelected(i, selected);
        }
    }
}

} // namespace qvui
