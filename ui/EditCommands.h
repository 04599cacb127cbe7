// The window's commands beyond the three of the lists: Remove (Delete in the AGG list), Rename
// (F2), Play and Stop (Space in a list), File > New and New like the open archive (Ctrl+N),
// Edit > Undo (Ctrl+Z), the "Keep backup" and "Fast rewrite" settings, and the Cancel button (and
// Escape) beside the progress bar while a command runs. The work itself is the engine's.
#pragma once

#include "archive/CancelFlag.h"
#include "ui/EditDialogs.h"
#include "ui/MessageBoxes.h"
#include "ui/SoundPlayer.h"

#include <QObject>

#include <functional>
#include <memory>
#include <string>

class QAction;
class QMenu;
class QPushButton;
class TForm1;

namespace qvui {

struct TEditSeams {
    std::unique_ptr<INameInput> NameInput;
    std::unique_ptr<ISaveDialog> SaveDialog;
    std::unique_ptr<ISoundPlayer> Player;
};

// Entries larger than this are not read into memory to be played.
inline constexpr std::uint32_t PlayLimit = 64u * 1024 * 1024;

class TEditCommands final : public QObject {
public:
    // run runs a handler as one command of the window, showing progress for expectedLines.
    using TRun = std::function<void(const std::function<void()>& handler, int expectedLines)>;
    // questions is the window's yes-or-no box.
    TEditCommands(TForm1& form, TEditSeams seams, IQuestionBox& questions, TRun run);
    ~TEditCommands() override;

    // Handlers.
    void RemoveClick();
    void RenameClick();
    void PlayClick();
    void StopClick();
    void NewArchiveClick();
    void NewLikeClick();
    void UndoClick();
    void KeepBackupClick(bool keep);
    // Checked: replace, add, remove, rename and New write the new archive straight from the old
    // one and the WAV files, without the work folder. Remembered beside Keep backup.
    void FastRewriteClick(bool fast);

    // A command starts or ends; the Cancel button shows from the start of its work (its first
    // log line, with the progress bar) to its end, and takes clicks meanwhile.
    void CommandStarts();
    void WorkStarts();
    void CommandEnds();

    QMenu* Edit1 = nullptr;
    QAction* New1 = nullptr;
    QAction* NewLike1 = nullptr;
    QAction* Undo1 = nullptr;
    QAction* Remove1 = nullptr;
    QAction* Rename1 = nullptr;
    QAction* Play1 = nullptr;
    QAction* Stop1 = nullptr;
    QAction* KeepBackup1 = nullptr;
    QAction* FastRewrite1 = nullptr;
    QPushButton* CancelBtn = nullptr;
    qv::TCancelFlag Cancel;

    ISoundPlayer& Player() { return *Sound; }

private:
    void CreateMenus();
    void BindKeys();
    void CreateArchive(bool like);
    // Plays the current line of the list that has the focus (the AGG list by default).
    void PlayCurrent();
    // Only that line of the AGG list is selected, and current; none when line is -1.
    void SelectOnly(int line);

    TForm1& Form;
    IQuestionBox& Questions;
    std::unique_ptr<INameInput> Names;
    std::unique_ptr<ISaveDialog> Saves;
    std::unique_ptr<ISoundPlayer> Sound;
    TRun Run;
};

} // namespace qvui
