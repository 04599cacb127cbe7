// The WAV list: file names (bytes, without folder) of the WAV files opened, each with the folder
// it was opened from and a selection flag, kept in name order (doubles stand side by side).
#pragma once

#include <string>
#include <vector>

namespace qv {

class TWavLines {
public:
    virtual ~TWavLines() = default;
    virtual int Count() const = 0;
    virtual std::string Text(int line) const = 0;
    // The folder of the line's file, with a trailing separator.
    virtual std::string Folder(int line) const = 0;
    virtual bool Selected(int line) const = 0;
    virtual void SetSelected(int line, bool selected) = 0;

    int SelectedCount() const;
    // The line's file: its folder and its name.
    std::string FilePath(int line) const { return Folder(line) + Text(line); }
    // Inserts the name at its place in name order, after the names equal to it; not selected.
    void AddLine(const std::string& name, const std::string& folder);

protected:
    virtual void InsertLine(int position, const std::string& name, const std::string& folder) = 0;
};

// The WAV list without a window, for the command line and the tests.
class TWavLineList final : public TWavLines {
public:
    int Count() const override { return static_cast<int>(Lines.size()); }
    std::string Text(int line) const override { return Lines.at(line).Text; }
    std::string Folder(int line) const override { return Lines.at(line).Folder; }
    bool Selected(int line) const override { return Lines.at(line).Selected; }
    void SetSelected(int line, bool selected) override { Lines.at(line).Selected = selected; }
    // Appends a line as it is: for a copy of a list that is in name order already.
    void Append(const std::string& name, const std::string& folder, bool selected) {
        Lines.push_back({name, folder, selected});
    }

protected:
    void InsertLine(int position, const std::string& name, const std::string& folder) override;

private:
    struct TLine {
        std::string Text;
        std::string Folder;
        bool Selected;
    };
    std::vector<TLine> Lines;
};

} // namespace qv
