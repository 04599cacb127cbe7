// The window's commands of mods, in the Archive menu: Compare with... (another archive: each
// AGG-list line that it holds otherwise gets a status, the names only in the other go to the
// log), Export changes... (the mod of the open archive against the one compared with, with its
// base), Apply mod... and Remove mod... (a mod folder carried out on the open archive, or taken
// off it). The work is the engine's, on the worker thread.
#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <string>

class QAction;
class TForm1;

namespace qvui {

class TModCommands final : public QObject {
public:
    // run runs a handler as one command of the window, showing progress for expectedLines.
    using TRun = std::function<void(const std::function<void()>& handler, int expectedLines)>;
    TModCommands(TForm1& form, TRun run);

    void CompareClick();
    void ExportClick();
    void ApplyClick();
    void RemoveClick();

    // Asks for the archive to compare with, starting in a folder; none when cancelled. Qt's
    // file dialog unless a test answers.
    std::function<std::optional<std::string>(const std::string& start)> ChooseArchive;
    // Asks for a mod folder, with the dialog's title; none when cancelled. Qt's folder dialog
    // unless a test answers.
    std::function<std::optional<std::string>(const std::string& start, const QString& title)>
        ChooseFolder;
    // The archive compared with last; Export changes makes the mod of the differences from it.
    std::string ComparedPath;

    QAction* Compare1 = nullptr;
    QAction* ExportChanges1 = nullptr;
    QAction* ApplyMod1 = nullptr;
    QAction* RemoveMod1 = nullptr;

private:
    // Compares the archive at path with the open one and marks the AGG list by what it found.
    void Compare(const std::string& path);
    // A mod folder chosen in the folder dialog; none when cancelled.
    std::optional<std::string> ChooseModFolder(const QString& title);
    void RunMod(bool reverse);

    TForm1& Form;
    TRun Run;
};

} // namespace qvui
