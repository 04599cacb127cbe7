// The folder dialog of Extract To, behind a small interface so that a test can answer it.
#pragma once

#include <string>

class QWidget;

namespace qvui {

class TFolderDialog {
public:
    virtual ~TFolderDialog() = default;
    // True when the user chose a folder, given in folder; false when cancelled. start is the
    // folder the dialog opens in.
    virtual bool Run(const std::string& start, std::string& folder) = 0;
};

// The desktop's own folder dialog where it offers one.
class TExistingFolderDialog final : public TFolderDialog {
public:
    explicit TExistingFolderDialog(QWidget* parent) : Parent(parent) {}
    bool Run(const std::string& start, std::string& folder) override;

private:
    QWidget* Parent;
};

} // namespace qvui
