// The questions that the window's edit commands ask besides yes or no (ui/MessageBoxes.h): a new
// name, where a new archive goes. Behind interfaces so that a test answers them without a modal
// window.
#pragma once

#include <optional>
#include <string>

class QWidget;

namespace qvui {

class INameInput {
public:
    virtual ~INameInput() = default;
    // The new name for the entry called current (bytes); none when the user cancels.
    virtual std::optional<std::string> AskName(const std::string& current) = 0;
};

class ISaveDialog {
public:
    virtual ~ISaveDialog() = default;
    // The path of a new archive, the dialog started in folder; none when the user cancels. It
    // does not ask about a file that exists: the command does.
    virtual std::optional<std::string> ChooseNewArchive(const std::string& folder) = 0;
};

class TNameInputBox final : public INameInput {
public:
    explicit TNameInputBox(QWidget* parent) : Parent(parent) {}
    std::optional<std::string> AskName(const std::string& current) override;

private:
    QWidget* Parent;
};

class TNewArchiveDialog final : public ISaveDialog {
public:
    explicit TNewArchiveDialog(QWidget* parent) : Parent(parent) {}
    std::optional<std::string> ChooseNewArchive(const std::string& folder) override;

private:
    QWidget* Parent;
};

} // namespace qvui
