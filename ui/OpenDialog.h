// The open-file dialog behind a small interface, so that a test can answer it.
#pragma once

#include <memory>
#include <string>
#include <vector>

class QFileDialog;
class QWidget;

namespace qvui {

// Filter 1: archives, 2: WAV files, 3: sound files to convert (FLAC, Ogg, Opus, MP3).
constexpr int AggFilter = 1;
constexpr int WavFilter = 2;
constexpr int SoundFilter = 3;

// What the open dialog keeps from one run to the next. Subclasses differ only in Run().
class TOpenDialog {
public:
    virtual ~TOpenDialog() = default;
    // True when the user chose one or more files, false when cancelled.
    virtual bool Run() = 0;

    // The first chosen file; written, it presets the file name for the next run.
    std::string FileName() const { return Name; }
    void SetFileName(const std::string& path) { Name = path; }
    // Full paths of all files chosen by the last run.
    std::vector<std::string> Files() const { return Chosen; }
    // The filter in effect at confirmation; written, the filter the next run starts with.
    int FilterIndex() const { return Filter; }
    void SetFilterIndex(int index) { Filter = index; }
    // The folder the next run starts in.
    void SetInitialDir(const std::string& folder) { InitialDir = folder; }

protected:
    std::string Name;
    std::vector<std::string> Chosen;
    int Filter = AggFilter;
    std::string InitialDir; // applied by the next run only
};

// Existing files only, several of one folder at once. Confirming makes the chosen files'
// folder the process's current folder, as the system's dialog does.
class TFileOpenDialog final : public TOpenDialog {
public:
    explicit TFileOpenDialog(QWidget* parent);
    ~TFileOpenDialog() override;

    bool Run() override;

private:
    std::unique_ptr<QFileDialog> Dialog;
};

} // namespace qvui
