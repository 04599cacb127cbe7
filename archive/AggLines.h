// The AGG list: one line per entry, each the entry's name as stored (bytes), in directory
// order, each with a selection flag. Line i names slot i of the entry table.
#pragma once

#include <string>
#include <vector>

namespace qv {

class TAggLines {
public:
    virtual ~TAggLines() = default;
    virtual int Count() const = 0;
    virtual std::string Text(int line) const = 0;
    virtual bool Selected(int line) const = 0;
    virtual void SetSelected(int line, bool selected) = 0;
    virtual void Clear() = 0;
    // Appends a line, not selected.
    virtual void Add(const std::string& text) = 0;
    // Room for count lines in all, asked before many are added.
    virtual void Reserve(int count) { (void)count; }

    int SelectedCount() const {
        int selected = 0;
        for (int i = 0; i < Count(); ++i) {
            selected += Selected(i) ? 1 : 0;
        }
        return selected;
    }
};

// The AGG list without a window, for the command line and the tests.
class TAggLineList final : public TAggLines {
public:
    int Count() const override { return static_cast<int>(Lines.size()); }
    std::string Text(int line) const override { return Lines.at(line).Text; }
    bool Selected(int line) const override { return Lines.at(line).Selected; }
    void SetSelected(int line, bool selected) override { Lines.at(line).Selected = selected; }
    void Clear() override { Lines.clear(); }
    void Add(const std::string& text) override { Lines.push_back({text, false}); }
    void Reserve(int count) override { Lines.reserve(static_cast<std::size_t>(count)); }

private:
    struct TLine {
        std::string Text;
        bool Selected;
    };
    std::vector<TLine> Lines;
};

} // namespace qv
