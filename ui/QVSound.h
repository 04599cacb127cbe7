// The main window: its controls, the editor's state and the handlers of every command.
#pragma once

#include "archive/AggArchive.h"
#include "ui/EditCommands.h"
#include "ui/EventLogPane.h"
#include "ui/ListBoxes.h"
#include "ui/MessageBoxes.h"
#include "ui/OpenDialog.h"
#include "ui/RecentFiles.h"
#include "workflows/EditSession.h"

#include <QMainWindow>

#include <array>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QCloseEvent;
class QFrame;
class QLabel;
class QListWidget;
class QMenu;
class QMenuBar;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QToolButton;

// The dialogs and boxes the window shows. Missing ones are made on Qt's own dialogs.
struct TWindowSeams {
    std::unique_ptr<qvui::TOpenDialog> OpenDialog;
    std::unique_ptr<qv::IMessageBox> Messages;
    std::unique_ptr<qvui::IErrorBox> Errors;
    qvui::TEditSeams Edit; // the questions, dialogs and the player of the edit commands
};

class TForm1 : public QMainWindow {
public:
    // The outer size of the window; the client area is what the frame leaves of it.
    static constexpr int OuterWidth = 741;
    static constexpr int OuterHeight = 545;
    static constexpr int ClientWidth = 733;
    static constexpr int ClientHeight = 491;

    explicit TForm1(QWidget* owner = nullptr, TWindowSeams seams = {});
    ~TForm1() override;

    // Controls and menu items.
    std::unique_ptr<qvui::TOpenDialog> OpenDialog1;
    QListWidget* AggListBox;
    QLabel* AggFileLabel;
    QPushButton* SelAllBtn1;
    QPushButton* ExtractBtn;
    QPlainTextEdit* REdit;
    QLabel* LogLabel;
    QListWidget* WavListBox;
    QLabel* WavLabel;
    QPushButton* ReplaceBtn;
    QPushButton* SelAllBtn2;
    QPushButton* NewBtn;
    QFrame* ControlBar1;
    QToolButton* OpenBtn;
    QToolButton* ExitBtn;
    QPushButton* DeselBtn1;
    QPushButton* DeselBtn2;
    QToolButton* SaveBtn;
    QPushButton* ClearBtn;
    QMenuBar* MainMenu1;
    QMenu* File1;
    QAction* Open1;
    QAction* Save1;
    QAction* Verify1;
    QAction* Exit1;
    QAction* N1;
    QAction* fn0;
    QAction* fn1;
    QAction* fn2;
    QAction* fn3;
    QAction* fn4;
    QAction* fn5;
    // Shows how far the command under way has come; hidden between commands.
    QProgressBar* Progress;

    // Editor state; the archive's own state lives in Archive(), WavDir and DirPart in Session().
    qvui::TRecentFiles RecentFiles;
    bool UseOpenDialog = true;
    std::string IniFileName;

    qv::TAggArchive& Archive() { return *Agg; }
    qv::TEditSession& Session() { return *Edit; }
    qvui::TAggListBox& AggLines() { return *AggList; }
    qvui::TWavListBox& WavLines() { return *WavList; }
    qvui::TEventLogPane& EventLog() { return *Log; }
    // Remove, Rename, Play, New, Undo, Keep backup and Cancel.
    qvui::TEditCommands& EditCommands() { return *Commands; }

    // Handlers, bound to the controls above; each runs as one command.
    void Open1Click();
    void Save1Click();
    // Reads the archive on disk afresh and checks its directory and every entry's stream.
    void Verify1Click();
    void Exit1Click();
    void ExtractBtnClick();
    void ReplaceBtnClick();
    void NewBtnClick();
    void SelAllBtn1Click();
    void DeselBtn1Click();
    void SelAllBtn2Click();
    void DeselBtn2Click();
    void ClearBtnClick();
    void File1Click();
    void fn0Click();
    void fn1Click();
    void fn2Click();
    void fn3Click();
    void fn4Click();
    void fn5Click();
    void FormClose();

    // Opens the paths as the Open command does: the first archive (*.agg) as an archive, every
    // other path as a WAV file; each group as one command. Relative paths are taken from the
    // current folder.
    void OpenPaths(const std::vector<std::string>& paths);
    // Records a path the Open command opened.
    void AddRecentFile(const std::string& path);
    // True while a command runs; the window then takes no other.
    bool Busy() const { return CommandDepth > 0; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void CreateControls();
    void CreateMenu();
    void BindHandlers();
    void LoadRecentFiles();
    // The Open command's work once the paths are known, for the filter in effect.
    void OpenChosen(int filterIndex, const std::string& path,
                    const std::vector<std::string>& files);
    // Runs OpenChosen as a command on files, the first of which is the path.
    void RunOpenCommand(int filterIndex, const std::vector<std::string>& files);
    void RecentFileClick(int index);
    void DropDownFileMenu();
    // Runs a handler as a command: the window takes no input meanwhile, shows progress for
    // expectedLines log lines, and a failure raised inside ends up in the error box.
    template <class THandler> void RunCommand(THandler handler, int expectedLines = 0);
    int ExpectedLinesOfRebuild(int newEntries) const;

    std::array<QAction*, qvui::RecentFileCount> RecentItems{};
    std::unique_ptr<qv::IMessageBox> Messages;
    std::unique_ptr<qvui::IErrorBox> Errors;
    std::unique_ptr<qvui::TAggListBox> AggList;
    std::unique_ptr<qvui::TWavListBox> WavList;
    std::unique_ptr<qvui::TEventLogPane> Log;
    std::unique_ptr<qv::TAggArchive> Agg;
    std::unique_ptr<qv::TEditSession> Edit;
    std::unique_ptr<qvui::TEditCommands> Commands;
    int CommandDepth = 0;
};

// The one window of the program, from its creation at start to the end.
extern TForm1* Form1;
