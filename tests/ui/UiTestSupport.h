// What the window tests share: the dialog and the boxes answered or recorded instead of shown,
// a window built over them, and the current folder moved into a temporary folder.
#pragma once

#include "tests/support/TempFolder.h"
#include "ui/QVSound.h"

#include <QAction>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QToolButton>

#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Readable failures for the engine's byte strings; declared before QtTest's own templates.
namespace QTest {
inline char* toString(const std::string& text) {
    char* out = new char[text.size() + 3];
    out[0] = '"';
    std::memcpy(out + 1, text.data(), text.size());
    out[text.size() + 1] = '"';
    out[text.size() + 2] = '\0';
    return out;
}
inline char* toString(const std::vector<std::string>& texts) {
    std::string joined;
    for (const std::string& text : texts) {
        joined += (joined.empty() ? "" : ", ") + text;
    }
    return toString(joined);
}
} // namespace QTest

namespace qvuitest {

// Answers each run with the next queued choice; with none queued the run is cancelled.
class TScriptedOpenDialog final : public qvui::TOpenDialog {
public:
    struct TChoice {
        std::vector<std::string> Files;
        int FilterIndex;
    };
    // The dialog's presets when a run started.
    struct TRun {
        int FilterIndex;
        std::string InitialDir;
        std::string FileName;
    };

    std::deque<TChoice> Choices;
    std::vector<TRun> Runs;

    bool Run() override;
};

class TRecordingMessageBox final : public qv::IMessageBox {
public:
    std::vector<std::string> Texts;
    // Runs while the box would be up.
    std::function<void()> WhileShown;
    void Show(const std::string& text) override;
};

class TRecordingErrorBox final : public qvui::IErrorBox {
public:
    std::vector<std::string> Texts;
    void Show(const std::string& message) override { Texts.push_back(message); }
};

// Answers each run with the next queued folder; with none queued the run is cancelled.
class TScriptedFolderDialog final : public qvui::TFolderDialog {
public:
    std::deque<std::string> Choices;
    std::vector<std::string> Starts; // the folder each run opened in
    bool Run(const std::string& start, std::string& folder) override;
};

// Answers each question with the next queued answer; No when none is queued.
class TScriptedQuestionBox final : public qvui::IQuestionBox {
public:
    std::deque<bool> Answers;
    std::vector<std::string> Questions;
    // Runs while the question would be up, before it is answered.
    std::function<void()> WhileAsked;
    bool Ask(const std::string& question) override;
};

// Answers the format question of each replace with the next queued answer; Replace (as the
// files are) when none is queued.
class TScriptedFormatQuestion final : public qv::IFormatQuestion {
public:
    std::deque<qv::EFormatAnswer> Answers;
    std::vector<std::vector<qv::TFormatChange>> Asked;
    bool Match = false; // "Match loudness" checked with each Convert
    bool ReplaceDespiteFormat(const std::vector<qv::TFormatChange>& changes) override {
        return AnswerFormatChanges(changes) != qv::EFormatAnswer::Refuse;
    }
    bool OffersConversion() const override { return true; }
    qv::EFormatAnswer AnswerFormatChanges(const std::vector<qv::TFormatChange>& changes) override;
    bool MatchesLoudness() const override { return Match; }
};

class TScriptedNames final : public qvui::INameInput {
public:
    std::deque<std::optional<std::string>> Answers;
    std::vector<std::string> Asked; // the current names shown
    std::optional<std::string> AskName(const std::string& current) override;
};

class TScriptedSaveDialog final : public qvui::ISaveDialog {
public:
    std::deque<std::optional<std::string>> Answers;
    std::vector<std::string> Starts; // the folder each run started in
    std::optional<std::string> ChooseNewArchive(const std::string& folder) override;
};

// Plays nothing: records what it was given; Fail() reports as a player that cannot play.
class TRecordingPlayer final : public qvui::ISoundPlayer {
public:
    void Play(const QByteArray& bytes, const std::string& name) override;
    void Stop() override { IsPlaying = false; }
    bool Playing() const override { return IsPlaying; }
    double PositionSeconds() const override { return Position; }
    double Position = -1; // where the test says playback stands
    QByteArray Bytes;
    std::string Name;
    int Plays = 0;
    bool IsPlaying = false;
    bool CannotPlay = false; // the next sounds fail as an unknown format does
};

// A window over recording seams.
struct TWindow {
    TWindow();
    TScriptedOpenDialog* Dialog;
    TRecordingMessageBox* Messages;
    TRecordingErrorBox* Errors;
    TScriptedFolderDialog* Folders;
    TScriptedQuestionBox* Questions;
    TScriptedFormatQuestion* FormatQuestion;
    TScriptedNames* Names;
    TScriptedSaveDialog* SaveDialog;
    TRecordingPlayer* Player;
    std::unique_ptr<TForm1> Form;

    TForm1* operator->() const { return Form.get(); }
    // Opens through the File menu with the dialog answering files and filter.
    void Open(const std::vector<std::string>& files, int filterIndex);
    // Drops the File menu down, as the user does before choosing an item.
    void DropDownFileMenu();
};

// The current folder is a fresh temporary folder while this lives.
class TCurrentFolder {
public:
    TCurrentFolder();
    ~TCurrentFolder();
    TCurrentFolder(const TCurrentFolder&) = delete;
    TCurrentFolder& operator=(const TCurrentFolder&) = delete;
    qvtest::TTempFolder Folder;

private:
    std::filesystem::path Before;
};

// The lines a list shows, and those of them shown selected, in line order.
QStringList Lines(const qvui::TListView& list);
QStringList SelectedLines(const qvui::TListView& list);
std::string Text(const qvtest::TBytes& bytes);
// Creates a file of the given content.
void WriteFile(const std::string& path, const std::string& content);
std::string ReadFile(const std::string& path);

} // namespace qvuitest
