/*
 * Builds the menu items, keys and Cancel button of the editing commands and carries the commands
 * out. An action that changes the archive goes through Run with an estimate of its log lines; its
 * handler asks its questions first, then hands the work to the session through OffGuiThread and
 * afterwards puts the selection or the recent files right. CommandStarts, WorkStarts and
 * CommandEnds follow one command in that order, and share the Cancel flag that the archive is
 * given in the constructor. Playing and the two settings bypass Run.
 */
#include "ui/EditCommands.h"
#include "ui/PathText.h"

#include "platform/Folders.h"
#include "platform/Paths.h"
#include "ui/GivenSeam.h"
#include "ui/ListView.h"
#include "ui/QVSound.h"
#include "ui/UndoItem.h"
#include "ui/UserSettings.h"

#include <QAction>
#include <QFile>
#include <QItemSelectionModel>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QSortFilterProxyModel>

#include <algorithm>
#include <memory>

namespace qvui {

namespace {

// The user's configuration folder holds the window's own settings; the recent-files file
// beside the program keeps exactly its format.
std::unique_ptr<QSettings> UserSettings() {
    return OpenUserSettings();
}

const QString KeepBackupKey = QStringLiteral("KeepBackup");
const QString FastRewriteKey = QStringLiteral("FastRewrite");

// The model line of the list's current line; -1 when there is none.
int CurrentLine(const TListView* list) {
    // The list shows its lines through a proxy, so a row on screen need not be the archive's line:
    // if entry 5 is shown at the top, the view says 0 and this returns 5.
    const QModelIndex shown = list->currentIndex();
    return shown.isValid() ? list->Proxy().mapToSource(shown).row() : -1;
}

QAction* ListKey(TListView* list, const QKeySequence& key, const char* name) {
    auto* action = new QAction(list);
    action->setObjectName(QString::fromLatin1(name));
    action->setShortcut(key);
    // The key works only while this list itself has the focus, so both lists can have a Space key
    // of their own and other widgets keep theirs.
    action->setShortcutContext(Qt::WidgetShortcut);
    list->addAction(action);
    return action;
}

std::string Count(int n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Names up to this many are named in the Remove question; more are counted.
constexpr std::size_t NamedRemovals = 10;

std::string RemovedNames(const std::vector<std::string>& names) {
    // Ten names are written out with commas between them; eleven become "11 entries", which keeps
    // the question short.
    if (names.size() > NamedRemovals) {
        return Count(static_cast<int>(names.size()), "entry", "entries");
    }
    std::string text;
    for (const std::string& name : names) {
        text += (text.empty() ? "" : ", ") + name;
    }
    return text;
}

int FirstSelected(const qv::TAggLines& lines) {
    for (int i = 0; i < lines.Count(); ++i) {
        if (lines.Selected(i)) {
            return i;
        }
    }
    return 0;
}

} // namespace

TEditCommands::TEditCommands(TForm1& form, TEditSeams seams, IQuestionBox& questions, TRun run)
    : QObject(&form), Form(form), Questions(questions), Run(std::move(run)) {
    Names = GivenOr<TNameInputBox>(seams.NameInput, &form);
    Saves = GivenOr<TNewArchiveDialog>(seams.SaveDialog, &form);
    Sound = seams.Player ? std::move(seams.Player) : MakeSystemPlayer();
    // Player errors go to the same message box as the archive's.
    Sound->Failed = [this](const std::string& message) { Form.Archive().Messages().Show(message); };
    // The archive gets the address of the flag, so a click on Cancel reaches work that is already
    // running.
    Form.Archive().SetCancelFlag(&Cancel);
    // Both settings are read before CreateMenus, which takes the check marks from KeepBackup and
    // Road. With nothing stored, backups are kept and the work folder is used.
    Form.Archive().KeepBackup = UserSettings()->value(KeepBackupKey, true).toBool();
    Form.Session().Road = UserSettings()->value(FastRewriteKey, false).toBool()
                              ? qv::ERoad::Direct
                              : qv::ERoad::WorkFolder;
    CreateMenus();
    BindKeys();

    // Outside the client area, which a command turns away from input: the button stays live.
    CancelBtn = new QPushButton(QStringLiteral("Cancel"), &Form);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    CancelBtn->setToolTip(QStringLiteral("Stop the command before it changes the archive"));
    // A hidden button's shortcut does not fire, so Escape means Cancel only between WorkStarts and
    // CommandEnds.
    CancelBtn->setShortcut(Qt::Key_Escape);
    CancelBtn->setFocusPolicy(Qt::NoFocus); // not in the window's Tab order
    CancelBtn->hide();
    // The click only raises the flag; ending the command is left to the work itself.
    connect(CancelBtn, &QPushButton::clicked, this, [this] { Cancel.Request(); });
}

TEditCommands::~TEditCommands() = default;

void TEditCommands::CreateMenus() {
    // Archive > New and New like the open archive, ahead of Verify.
    New1 = new QAction(QStringLiteral("&New"), Form.Archive1);
    New1->setObjectName(QStringLiteral("New1"));
    New1->setShortcut(QKeySequence::New);
    NewLike1 = new QAction(QStringLiteral("New &like the open archive"), Form.Archive1);
    NewLike1->setObjectName(QStringLiteral("NewLike1"));
    // Each insertion lands directly before Verify, so the order of these calls is the order in the
    // menu: New, New like, separator, Verify.
    Form.Archive1->insertAction(Form.Verify1, New1);
    Form.Archive1->insertAction(Form.Verify1, NewLike1);
    Form.Archive1->insertSeparator(Form.Verify1);

    // Alt+E is the Extract button's: the menu takes a letter that no button uses.
    Edit1 = new QMenu(QStringLiteral("Ed&it"), Form.MainMenu1);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Form.MainMenu1->addMenu(Edit1);
    Undo1 = Edit1->addAction(QStringLiteral("&Undo"));
    Undo1->setObjectName(QStringLiteral("Undo1"));
    Undo1->setShortcut(QKeySequence::Undo);
    Edit1->addSeparator();
    // The text after the tab is only displayed and sets no shortcut. BindKeys ties Del, F2 and
    // Space to the lists, so that they keep their usual meaning elsewhere in the window.
    Remove1 = Edit1->addAction(QStringLiteral("&Remove\tDel"));
    Remove1->setObjectName(QStringLiteral("Remove1"));
    Rename1 = Edit1->addAction(QStringLiteral("Re&name\tF2"));
    Rename1->setObjectName(QStringLiteral("Rename1"));
    Play1 = Edit1->addAction(QStringLiteral("&Play\tSpace"));
    Play1->setObjectName(QStringLiteral("Play1"));
    Stop1 = Edit1->addAction(QStringLiteral("S&top"));
    Stop1->setObjectName(QStringLiteral("Stop1"));
    Edit1->addSeparator();
    KeepBackup1 = Edit1->addAction(QStringLiteral("&Keep backup"));
    KeepBackup1->setObjectName(QStringLiteral("KeepBackup1"));
    KeepBackup1->setCheckable(true);
    // Set before toggled is connected below, so filling in the check mark does not write the
    // setting back.
    KeepBackup1->setChecked(Form.Archive().KeepBackup);
    FastRewrite1 = Edit1->addAction(QStringLiteral("&Fast rewrite (no work folder)"));
    FastRewrite1->setObjectName(QStringLiteral("FastRewrite1"));
    FastRewrite1->setCheckable(true);
    FastRewrite1->setChecked(Form.Session().Road == qv::ERoad::Direct);
    FastRewrite1->setToolTip(QStringLiteral(
        "Write the new archive straight from the old one and the WAV files, as qvagg does"));

    // Progress for the lines of extracting and packing every entry: the repaint points that
    // come with it also take a click on Cancel.
    const auto command = [this](QAction* action, void (TEditCommands::*handler)(), bool long_) {
        connect(action, &QAction::triggered, this, [this, handler, long_] {
            // Worked out at the click, not when connecting, so the current road and entry count
            // are used. With 100 entries a long command expects 4 * 100 + 4 = 404 lines through
            // the work folder and 204 on the direct road; a short one passes 0.
            const int perEntry = Form.Session().Road == qv::ERoad::WorkFolder ? 4 : 2;
            const int lines = long_ ? perEntry * Form.Archive().EntCount() + 4 : 0;
            Run([this, handler] { (this->*handler)(); }, lines);
        });
    };
    command(New1, &TEditCommands::NewArchiveClick, true);
    command(NewLike1, &TEditCommands::NewLikeClick, true);
    command(Undo1, &TEditCommands::UndoClick, false);
    command(Remove1, &TEditCommands::RemoveClick, true);
    command(Rename1, &TEditCommands::RenameClick, true);
    // These four are connected directly, not as commands: they get no progress estimate and do not
    // pass through Run.
    connect(Play1, &QAction::triggered, this, &TEditCommands::PlayClick);
    connect(Stop1, &QAction::triggered, this, &TEditCommands::StopClick);
    connect(KeepBackup1, &QAction::toggled, this, &TEditCommands::KeepBackupClick);
    connect(FastRewrite1, &QAction::toggled, this, &TEditCommands::FastRewriteClick);
    // Another program may have changed the backup since the last command.
    connect(Edit1, &QMenu::aboutToShow, this,
            [this] { ShowUndoItem(*Undo1, Form.Archive().AggFileName); });
    // Also done once now, because Ctrl+Z can be pressed before the menu has ever been opened.
    ShowUndoItem(*Undo1, Form.Archive().AggFileName);
}

void TEditCommands::BindKeys() {
    // Goes through the action instead of calling RemoveClick, so that the key runs as a command
    // with progress just as the menu item does.
    Form.AggListBox->DeletePressed = [this] { Remove1->trigger(); };
    connect(ListKey(Form.AggListBox, Qt::Key_F2, "RenameKey"), &QAction::triggered, Rename1,
            &QAction::trigger);
    for (TListView* list : {Form.AggListBox, Form.WavListBox}) {
        connect(ListKey(list, Qt::Key_Space, "PlayKey"), &QAction::triggered, this, [this, list] {
            // Space in either list stops a sound that is playing, whichever list it came from.
            if (Sound->Playing()) {
                StopClick();
            } else {
                // PlayCurrent chooses its list by focus, so the focus has to be set first.
                list->setFocus();
                PlayClick();
            }
        });
    }
}

void TEditCommands::CommandStarts() {
    // A request left from earlier must not stop the new command.
    Cancel.Reset();
}

void TEditCommands::WorkStarts() {
    const QProgressBar* progress = Form.Progress;
    // The bar's top right corner in the form's coordinates. The button covers the last 60 pixels
    // of the bar and stands out 4 above and below: a corner at (500, 300) and a height of 16 give
    // x 440, y 296, 60 by 24. It is worked out each time because the window may have been resized.
    const QPoint at = progress->mapTo(&Form, QPoint(progress->width(), 0));
    CancelBtn->setGeometry(at.x() - 60, at.y() - 4, 60, progress->height() + 8);
    CancelBtn->show();
    CancelBtn->raise();
}

void TEditCommands::CommandEnds() {
    CancelBtn->hide();
    Cancel.Reset();
    // The command may have changed the backup or opened another archive, so the Undo item is
    // brought up to date.
    ShowUndoItem(*Undo1, Form.Archive().AggFileName);
}

void TEditCommands::RemoveClick() {
    // The selected lines, not the names: an archive may hold one name twice.
    std::vector<qv::TEntryPlace> places;
    qv::TAggLines& lines = Form.AggLines();
    for (int i = 0; i < lines.Count(); ++i) {
        if (lines.Selected(i)) {
            places.push_back({i, lines.Text(i)});
        }
    }
    std::vector<std::string> names;
    for (const qv::TEntryPlace& place : places) {
        names.push_back(place.Name);
    }
    // With nothing selected there is no question, and the empty list still goes to the session.
    if (!names.empty() && !Questions.Ask("Remove " + RemovedNames(names) + " from the archive?")) {
        return;
    }
    // Both values are taken before the work, which changes the list.
    const int first = FirstSelected(lines);
    const int before = lines.Count();
    Form.OffGuiThread([this, &places] { Form.Session().RemoveEntriesAt(places); });
    if (lines.Count() < before) {
        // The line after the removed ones, so that Delete again never takes what was not asked.
        SelectOnly(std::min(first, lines.Count() - 1));
    }
}

void TEditCommands::RenameClick() {
    // Rename takes the current line, not the selection, so it changes one entry even when several
    // are selected.
    const int line = CurrentLine(Form.AggListBox);
    if (line < 0 || line >= Form.AggLines().Count()) {
        Form.Archive().Messages().Show("No entry to rename is selected.");
        return;
    }
    const std::string old = Form.AggLines().Text(line);
    const std::optional<std::string> name = Names->AskName(old);
    // Cancelling or keeping the name ends here, before the archive is touched.
    if (!name || *name == old) {
        return;
    }
    // The line goes along with the old name, since the name alone may fit two entries. The
    // captured references need OffGuiThread to wait for the work.
    Form.OffGuiThread([this, &old, &name, line] {
        Form.Session().RenameEntryAt({line, old}, *name);
    });
    SelectOnly(line < Form.AggLines().Count() ? line : -1);
}

void TEditCommands::SelectOnly(int line) {
    TAggListBox& lines = Form.AggLines();
    lines.Model().Publish();
    lines.Selection().DeselectAll();
    // The old selection is already cleared, so a line out of range leaves nothing selected.
    if (line < 0 || line >= lines.Count()) {
        return;
    }
    lines.SetSelected(line, true);
    lines.Selection().Apply();
    // The line is the model's and has to be mapped to a row on screen; the index is invalid if the
    // proxy does not show it.
    const QModelIndex shown = Form.AggListBox->Proxy().mapFromSource(lines.Model().index(line, 0));
    if (shown.isValid()) {
        // NoUpdate moves the current line without touching the selection just applied.
        Form.AggListBox->selectionModel()->setCurrentIndex(shown, QItemSelectionModel::NoUpdate);
        Form.AggListBox->scrollTo(shown);
    }
}

void TEditCommands::PlayClick() {
    PlayCurrent();
}

void TEditCommands::PlayCurrent() {
    qv::IMessageBox& messages = Form.Archive().Messages();
    // Focus anywhere but in the WAV list means the AGG list. A WAV line is read from its file on
    // disk and an AGG line from the archive; both end in Play with the bytes and the line's text.
    if (Form.WavListBox->hasFocus()) {
        const int line = CurrentLine(Form.WavListBox);
        if (line < 0) {
            messages.Show("No sound to play is selected.");
            return;
        }
        const std::string path = Form.WavLines().FilePath(line);
        QFile file(PathText(path));
        if (!qv::FileExists(path) || !file.open(QIODevice::ReadOnly)) {
            messages.Show("Cannot open " + path);
            return;
        }
        // The size is checked before readAll, so a larger file is never loaded. One of exactly 64
        // MiB still plays.
        if (file.size() > PlayLimit) {
            messages.Show("File too large " + path);
            return;
        }
        Sound->Play(file.readAll(), Form.WavLines().Text(line));
        return;
    }
    const int line = CurrentLine(Form.AggListBox);
    if (line < 0 || line >= Form.AggLines().Count()) {
        messages.Show("No sound to play is selected.");
        return;
    }
    std::vector<std::uint8_t> bytes;
    if (!Form.Archive().ReadEntry(line, bytes, PlayLimit)) {
        return;
    }
    // QByteArray copies the data here, so the local vector can go when the method returns.
    Sound->Play(QByteArray(reinterpret_cast<const char*>(bytes.data()),
                           static_cast<qsizetype>(bytes.size())),
                Form.AggLines().Text(line));
}

void TEditCommands::StopClick() {
    Sound->Stop();
}

void TEditCommands::NewArchiveClick() {
    CreateArchive(false);
}

void TEditCommands::NewLikeClick() {
    CreateArchive(true);
}

void TEditCommands::CreateArchive(bool like) {
    qv::TAggArchive& archive = Form.Archive();
    // Only "like" needs an open archive, as that is the one handed to the session as the model.
    if (like && !archive.IsLoaded()) {
        archive.Messages().Show("No .agg file has been selected.");
        return;
    }
    // The dialog starts in the open archive's folder (else the folder opened last); a name
    // without an extension gets ".agg", which the Open dialog's filter shows.
    const std::string start =
        archive.AggFileName.empty() ? Form.Session().DirPart : qv::FolderOf(archive.AggFileName);
    std::optional<std::string> path = Saves->ChooseNewArchive(start);
    if (!path) {
        return;
    }
    // Only the file name is searched, so a dot in a folder's name does not count. "sounds" becomes
    // "sounds.agg", while "sounds.v2" stays as it is.
    if (qv::FileNameOf(*path).find('.') == std::string::npos) {
        *path += ".agg";
    }
    // Checked after the extension is added, so the question is about the name really used. The
    // dialog does not confirm overwriting, which makes this the only question. A folder of that
    // name is not asked about but left to the session.
    const bool exists = qv::PathExists(*path);
    if (exists && !qv::FolderExists(*path) &&
        !Questions.Ask(qv::FileNameOf(*path) + " already exists. Replace it?")) {
        return;
    }
    // A copy, because creating the archive may change AggFileName and the old path is needed to
    // open it again.
    const std::string before = archive.AggFileName;
    bool created = false;
    Form.OffGuiThread([&] {
        created = Form.Session().CreateArchive(*path, like ? &archive : nullptr, exists);
        if (!created && !archive.IsLoaded() && !before.empty()) {
            // The archive that was open stays open.
            archive.OpenArchive(before);
        }
    });
    // A failed or cancelled creation does not enter the recent files.
    if (created) {
        Form.AddRecentFile(*path);
    }
}

void TEditCommands::UndoClick() {
    Form.OffGuiThread([this] { Form.Session().UndoLastChange(); });
}

void TEditCommands::KeepBackupClick(bool keep) {
    // Applies from the next command on and is stored at once for the next start.
    Form.Archive().KeepBackup = keep;
    UserSettings()->setValue(KeepBackupKey, keep);
}

void TEditCommands::FastRewriteClick(bool fast) {
    Form.Session().Road = fast ? qv::ERoad::Direct : qv::ERoad::WorkFolder;
    UserSettings()->setValue(FastRewriteKey, fast);
}

} // namespace qvui
