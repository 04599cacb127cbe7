// The main window: its controls, the editor's state and the handlers of every command.
#pragma once

#include "archive/AggArchive.h"
#include "ui/CommandInputGuard.h"
#include "ui/CommandLines.h"
#include "ui/CommandWorker.h"
#include "ui/DetailReader.h"
#include "ui/EditCommands.h"
#include "ui/EventLogPane.h"
#include "ui/FolderDialog.h"
#include "ui/GatheredMessages.h"
#include "ui/GuiThreadBoxes.h"
#include "ui/ListBoxes.h"
#include "ui/MessageBoxes.h"
#include "ui/ModCommands.h"
#include "ui/OpenDialog.h"
#include "ui/RecentFiles.h"
#include "ui/WaveformStrip.h"
#include "ui/WorkHold.h"
#include "workflows/EditSession.h"

#include <QMainWindow>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QCloseEvent;
class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;
class QFrame;
class QLabel;
class QLineEdit;
class QMimeData;
class QTemporaryDir;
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
    std::unique_ptr<qvui::TFolderDialog> FolderDialog;
    std::unique_ptr<qvui::IQuestionBox> Questions;
    qvui::TEditSeams Edit; // the questions, dialogs and the player of the edit commands
    std::unique_ptr<qv::IFormatQuestion> FormatQuestion; // of a replace's sound formats
};

class TForm1 : public QMainWindow {
public:
    // The outer size of the window; the client area is what the frame leaves of it.
    static constexpr int OuterWidth = 741;
    // The designed 741 x 545, and the waveform strip's row under the lists.
    static constexpr int StripRowHeight = 64;
    static constexpr int OuterHeight = 545 + StripRowHeight;
    static constexpr int ClientWidth = 733;
    static constexpr int ClientHeight = 491 + StripRowHeight;

    explicit TForm1(QWidget* owner = nullptr, TWindowSeams seams = {});
    ~TForm1() override;

    // Controls and menu items.
    std::unique_ptr<qvui::TOpenDialog> OpenDialog1;
    qvui::TListView* AggListBox;
    QLabel* AggFileLabel;
    QPushButton* SelAllBtn1;
    QPushButton* ExtractBtn;
    QPlainTextEdit* REdit;
    QLabel* LogLabel;
    qvui::TListView* WavListBox;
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
    QAction* Exit1;
    QAction* N1;
    QAction* fn0;
    QAction* fn1;
    QAction* fn2;
    QAction* fn3;
    QAction* fn4;
    QAction* fn5;
    // New, New like the open archive and Verify.
    QMenu* Archive1;
    QAction* Verify1;
    // Shows how far the command under way has come; hidden until its work starts.
    QProgressBar* Progress;
    // Filters of the two lists: only lines whose names contain the text are shown.
    QLineEdit* AggFilter;
    QLineEdit* WavFilter;
    QPushButton* ExtractToBtn;
    // The selected entries and WAV files.
    QLabel* StatusLine;
    // The waveform of the current entry or WAV file, under the lists.
    qvui::TWaveformStrip* Waveform;
    // F5: the open archive anew from disk.
    QAction* Reload1;
    std::unique_ptr<qvui::TFolderDialog> FolderDialog1;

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
    // Compare with, Export changes, Apply mod and Remove mod.
    qvui::TModCommands& ModCommands() { return *Mods; }

    // Handlers, bound to the controls above; each runs as one command.
    void Open1Click();
    void Save1Click();
    // Reads the archive on disk afresh and checks its directory and every entry's stream.
    void Verify1Click();
    void Exit1Click();
    void ExtractBtnClick();
    void ExtractToBtnClick();
    void Reload1Click();
    // Delete in the WAV list: the selected lines leave the list, the files stay.
    void WavListDelete();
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
    // Opens an archive as the Open command does, recorded in the recent files.
    void OpenArchivePath(const std::string& path);
    // What dropped files do: an archive opens; WAV files and folders of WAV files dropped on
    // the WAV list join it. True when the drop was taken.
    bool DropFiles(const QMimeData& mime, QWidget* target);
    // The data of a drag of AGG-list lines out of the window: file URLs of the entries,
    // extracted into a folder of the window's own when the drop asks for them.
    QMimeData* DragOutData(const std::vector<int>& lines);
    // The caption: the program's, and the open archive's name and entry count.
    QString Caption() const;
    qvui::TDetailReader& AggDetails() { return *AggReader; }
    // True while a command runs; the window then takes no other.
    bool Busy() const { return CommandDepth > 0; }
    // Runs the engine's work of the command under way on a thread of its own; the window goes
    // on painting and takes Cancel meanwhile. Returns when the work has ended.
    void OffGuiThread(const std::function<void()>& work);
    // Holds the work of the command under way while the window asks about it.
    qvui::TWorkHold& CommandHold() { return Hold; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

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
    void CreateLayout();
    void CreateShortcuts();
    // After each command: caption, status line, and the details of lines that changed.
    void CommandEnded();
    // The status line: the counts of the selection, or once StatusNote, a command's result.
    void UpdateStatus();
    QString StatusNote;
    // The waveform strip shows the current line of the list; nothing when the list it shows
    // has none.
    void ShowWaveformOf(const qvui::TListView* list);
    const qvui::TListView* WaveformList = nullptr; // whose line the strip shows
    void RefreshDetails();
    bool RemoveMissingRecentFile(int index);
    // Runs a handler as a command: the window takes no input meanwhile, shows progress for
    // expectedLines log lines, and a failure raised inside ends up in the error box.
    void RunCommand(const std::function<void()>& handler, int expectedLines = 0);
    int ExpectedLinesOfRebuild(int newEntries) const;

    std::array<QAction*, qvui::RecentFileCount> RecentItems{};
    std::unique_ptr<qv::IMessageBox> Messages;
    std::unique_ptr<qvui::IErrorBox> Errors;
    std::unique_ptr<qvui::IQuestionBox> Questions;
    std::unique_ptr<qv::IFormatQuestion> FormatQuestion;
    qvui::TWorkHold Hold; // before what the work reports through, which waits in it
    std::unique_ptr<qvui::TGuiThreadMessageBox> GuiMessages;
    std::unique_ptr<qvui::TGatheredMessages> Gathered;
    std::unique_ptr<qvui::TWatchedLog> EngineLog;
    std::unique_ptr<qvui::TCommandAggLines> EngineAggLines;
    std::unique_ptr<qvui::TCommandWavLines> EngineWavLines;
    qvui::TCommandWorker Worker;
    std::unique_ptr<qvui::TGuiThreadFormatQuestion> FormatOnGui;
    qv::IFormatQuestion* FormatAsked = nullptr;
    qvui::TCommandInputGuard* InputGuard = nullptr;
    bool QuitWhenDone = false; // the user chose to cancel the command and quit
    void CreateCommandWorker();
    std::unique_ptr<QTemporaryDir> DragFolder;
    std::unique_ptr<qvui::TAggListBox> AggList;
    std::unique_ptr<qvui::TWavListBox> WavList;
    std::unique_ptr<qvui::TEventLogPane> Log;
    std::unique_ptr<qv::TAggArchive> Agg;
    std::unique_ptr<qv::TEditSession> Edit;
    std::unique_ptr<qvui::TDetailReader> AggReader;
    std::unique_ptr<qvui::TDetailReader> WavReader;
    qv::TFileStamp DetailsStamp; // of the archive whose entries were read last
    std::unique_ptr<qvui::TEditCommands> Commands;
    std::unique_ptr<qvui::TModCommands> Mods;
    int CommandDepth = 0;
};

// The one window of the program, from its creation at start to the end.
extern TForm1* Form1;
