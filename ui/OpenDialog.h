// The open-file dialog behind a small interface, so that a test can answer it.
#pragma once

#include <memory>
#include <string>
#include <vector>

class QFileDialog;
class QWidget;

namespace qvui {

// Filter 1: archives, 2: WAV files.
constexpr int AggFilter = 1;
constexpr int WavFilter = 2;

class IOpenDialog {
public:
    virtual ~IOpenDialog() = default;
    // True when the user chose one or more files, false when cancelled.
    virtual bool Run() = 0;
    // The first chosen file; written, it presets the file name for the next run.
    virtual std::string FileName() const = 0;
    virtual void SetFileName(const std::string& path) = 0;
    // Full paths of all files chosen by the last run.
    virtual std::vector<std::string> Files() const = 0;
    // The filter in effect at confirmation; written, the filter the next run starts with.
    virtual int FilterIndex() const = 0;
    virtual void SetFilterIndex(int index) = 0;
    // The folder the next run starts in.
    virtual void SetInitialDir(const std::string& folder) = 0;
};

// Existing files only, several of one folder at once. Confirming makes the chosen files'
// folder the process's current folder, as the system's dialog does.
class TFileOpenDialog final : public IOpenDialog {
public:
    explicit TFileOpenDialog(QWidget* parent);
    ~TFileOpenDialog() override;

    bool Run() override;
    std::string FileName() const override { return Name; }
    void SetFileName(const std::string& path) override { Name = path; }
    std::vector<std::string> Files() const override { return Chosen; }
    int FilterIndex() const override { return Filter; }
    void SetFilterIndex(int index) override { Filter = index; }
    void SetInitialDir(const std::string& folder) override { InitialDir = folder; }

private:
    std::unique_ptr<QFileDialog> Dialog;
    std::string Name;
    std::vector<std::string> Chosen;
    int Filter = AggFilter;
    std::string InitialDir; // applied by the next run only
};

} // namespace qvui
