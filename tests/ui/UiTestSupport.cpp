/*
 * Takes the user's place in window tests: scripted seams give queued answers and record what the
 * window asked, and TWindow builds a TForm1 over them. A test queues its answers, triggers an
 * action that makes the form call the seams, then reads the records. An answer is used up once
 * given; an empty queue means cancel or No, except for the format question, where it means
 * Replace. The functions at the end read list lines and small files for comparison.
 */
#include "tests/ui/UiTestSupport.h"

#include <QCoreApplication>
#include <QItemSelectionModel>
#include <QSettings>
#include <QSortFilterProxyModel>

#include <QMenu>
#include <algorithm>

#include <fstream>
#include <iterator>

namespace qvuitest {

bool TScriptedOpenDialog::Run() {
    // Recorded before the answer is looked up, so cancelled runs appear too, with the presets they
    // started from.
    Runs.push_back(TRun{Filter, InitialDir, Name});
    if (Choices.empty()) {
        return false;
    }
    // A copy, since pop_front destroys the queued element.
    TChoice choice = Choices.front();
    Choices.pop_front();
    // A choice without files scripts a cancel ahead of later choices; the presets stay as they
    // were.
    if (choice.Files.empty()) {
        return false;
    }
    // As the real dialog: a preset folder serves until a choice is made.
    InitialDir.clear();
    Chosen = choice.Files;
    Name = Chosen.front();
    Filter = choice.FilterIndex;
    return true;
}

void TRecordingMessageBox::Show(const std::string& text) {
    Texts.push_back(text);
    // The text is already in Texts here, so the hook can check it.
    if (WhileShown) {
        WhileShown();
    }
}

bool TScriptedFolderDialog::Run(const std::string& start, std::string& folder) {
    Starts.push_back(start);
    if (Choices.empty()) {
        return false;
    }
    folder = Choices.front();
    Choices.pop_front();
    return true;
}

bool TScriptedQuestionBox::Ask(const std::string& question) {
    Questions.push_back(question);
    // Runs before the queue is examined, so the hook may itself queue the answer to this question.
    if (WhileAsked) {
        WhileAsked();
    }
    if (Answers.empty()) {
        return false;
    }
    const bool answer = Answers.front();
    Answers.pop_front();
    return answer;
}

TWindow::TWindow() {
#ifdef Q_OS_WIN
    // The window's own settings go to a folder of each test program, never the tester's: wine
    // would keep them for every test in its one profile (Linux's tests are given their own
    // configuration folder).
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope,
                       QCoreApplication::applicationDirPath() + QStringLiteral("/config-") +
                           QCoreApplication::applicationName());
#endif
    auto dialog = std::make_unique<TScriptedOpenDialog>();
    auto messages = std::make_unique<TRecordingMessageBox>();
    auto errors = std::make_unique<TRecordingErrorBox>();
    auto folders = std::make_unique<TScriptedFolderDialog>();
    auto questions = std::make_unique<TScriptedQuestionBox>();
    // The plain pointers are taken before the moves below empty the unique_ptrs. They own nothing,
    // so use them only while Form lives.
    Dialog = dialog.get();
    Messages = messages.get();
    Errors = errors.get();
    qvui::TEditSeams edit;
    auto names = std::make_unique<TScriptedNames>();
    auto saves = std::make_unique<TScriptedSaveDialog>();
    auto player = std::make_unique<TRecordingPlayer>();
    Names = names.get();
    SaveDialog = saves.get();
    Player = player.get();
    edit.NameInput = std::move(names);
    edit.SaveDialog = std::move(saves);
    edit.Player = std::move(player);
    Folders = folders.get();
    Questions = questions.get();
    auto formats = std::make_unique<TScriptedFormatQuestion>();
    FormatQuestion = formats.get();
    Form = std::make_unique<TForm1>(nullptr, TWindowSeams{std::move(dialog), std::move(messages),
                                                          std::move(errors), std::move(folders),
                                                          std::move(questions), std::move(edit),
                                                          std::move(formats)});
}

qv::EFormatAnswer
TScriptedFormatQuestion::AnswerFormatChanges(const std::vector<qv::TFormatChange>& changes) {
    Asked.push_back(changes);
    if (Answers.empty()) {
        // ReplaceDespiteFormat comes through here as well, so it draws on the same queue and
        // returns true when that is empty.
        return qv::EFormatAnswer::Replace;
    }
    const qv::EFormatAnswer answer = Answers.front();
    Answers.pop_front();
    return answer;
}

std::optional<std::string> TScriptedNames::AskName(const std::string& current) {
    Asked.push_back(current);
    if (Answers.empty()) {
        return std::nullopt;
    }
    // A queued nullopt cancels this one call and leaves the later answers in place.
    std::optional<std::string> answer = Answers.front();
    Answers.pop_front();
    return answer;
}

std::optional<std::string> TScriptedSaveDialog::ChooseNewArchive(const std::string& folder) {
    Starts.push_back(folder);
    if (Answers.empty()) {
        return std::nullopt;
    }
    std::optional<std::string> answer = Answers.front();
    Answers.pop_front();
    return answer;
}

void TRecordingPlayer::Play(const QByteArray& bytes, const std::string& name) {
    // Failed plays count too, and they change Name but leave Bytes and IsPlaying as they were.
    ++Plays;
    Name = name;
    if (CannotPlay) {
        Failed("Cannot play " + name + ": not a sound this player knows");
        return;
    }
    Bytes = bytes;
    // Nothing ends playback by itself; it lasts until Stop() or until the test clears the flag.
    IsPlaying = true;
}

void TWindow::Open(const std::vector<std::string>& files, int filterIndex) {
    // Queued first because trigger() runs the connected slots before it returns. A disabled action
    // would run none and leave the choice for the next run.
    Dialog->Choices.push_back({files, filterIndex});
    Form->Open1->trigger();
}

void TWindow::DropDownFileMenu() {
    emit Form->File1->aboutToShow();
}

TCurrentFolder::TCurrentFolder() : Before(std::filesystem::current_path()) {
    std::filesystem::current_path(Folder.Path());
}

TCurrentFolder::~TCurrentFolder() {
    // This runs before the member Folder is destroyed, so the process has left that folder by
    // then; Windows does not remove a process's current folder.
    std::filesystem::current_path(Before);
}

QStringList Lines(const qvui::TListView& list) {
    auto& view = const_cast<qvui::TListView&>(list);
    view.Model().Publish(); // as the event loop would
    QStringList lines;
    for (int line : view.ShownLines()) {
        lines << view.Model().ShownName(line);
    }
    return lines;
}

QStringList SelectedLines(const qvui::TListView& list) {
    auto& view = const_cast<qvui::TListView&>(list);
    std::vector<int> selected;
    for (const QModelIndex& row : view.selectionModel()->selectedRows()) {
        // Selected rows are numbered as the proxy shows them, while ShownName takes the source
        // model's line.
        selected.push_back(view.Proxy().mapToSource(row).row());
    }
    // selectedRows() promises no order: lines picked as 7 and 2 come back as 2 and 7.
    std::sort(selected.begin(), selected.end());
    QStringList lines;
    for (int line : selected) {
        lines << view.Model().ShownName(line);
    }
    return lines;
}

std::string Text(const qvtest::TBytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

void WriteFile(const std::string& path, const std::string& content) {
    // Binary mode keeps line ends as given on Windows; an existing file is overwritten.
    std::ofstream out(path, std::ios::binary);
    out << content;
}

std::string ReadFile(const std::string& path) {
    // A file that cannot be opened reads as an empty string, just as an empty one does.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace qvuitest
