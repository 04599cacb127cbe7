#include "ui/EditCommands.h"

#include "platform/Folders.h"
#include "platform/Paths.h"
#include "ui/ListView.h"
#include "ui/QVSound.h"

#include <QAction>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QSortFilterProxyModel>

#include <memory>

namespace qvui {

namespace {

// The user's configuration folder holds the window's own settings; the recent-files file
// beside the program keeps exactly its format.
std::unique_ptr<QSettings> UserSettings() {
    return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                       QStringLiteral("Quorvane"), QStringLiteral("qvsound"));
}

const QString KeepBackupKey = QStringLiteral("KeepBackup");

// The model line of the list's current line; -1 when there is none.
int CurrentLine(const TListView* list) {
    const QModelIndex shown = list->currentIndex();
    return shown.isValid() ? list->Proxy().mapToSource(shown).row() : -1;
}

QAction* ListKey(TListView* list, const QKeySequence& key, const char* name) {
    auto* action = new QAction(list);
    action->setObjectName(QString::fromLatin1(name));
    action->setShortcut(key);
    action->setShortcutContext(Qt::WidgetShortcut);
    list->addAction(action);
    return action;
}

std::string Count(int n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

} // namespace

TEditCommands::TEditCommands(TForm1& form, TEditSeams seams, IQuestionBox& questions, TRun run)
    : QObject(&form), Form(form), Questions(questions), Run(std::move(run)) {
    Names = seams.NameInput ? std::move(seams.NameInput) : std::make_unique<TNameInputBox>(&form);
    Saves =
        seams.SaveDialog ? std::move(seams.SaveDialog) : std::make_unique<TNewArchiveDialog>(&form);
    Sound = seams.Player ? std::move(seams.Player) : MakeMediaPlayer();
    Sound->Failed = [this](const std::string& message) { Form.Archive().Messages().Show(message); };
    Form.Archive().SetCancelFlag(&Cancel);
    Form.Archive().KeepBackup = UserSettings()->value(KeepBackupKey, true).toBool();
    CreateMenus();
    BindKeys();

    // Outside the client area, which a command turns away from input: the button stays live.
    CancelBtn = new QPushButton(QStringLiteral("Cancel"), &Form);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    CancelBtn->setToolTip(QStringLiteral("Stop the command before it changes the archive"));
    CancelBtn->setShortcut(Qt::Key_Escape);
    CancelBtn->setFocusPolicy(Qt::NoFocus); // not in the window's Tab order
    CancelBtn->hide();
    connect(CancelBtn, &QPushButton::clicked, this, [this] { Cancel.Request(); });
}

TEditCommands::~TEditCommands() = default;

void TEditCommands::CreateMenus() {
    // File > New and New like the open archive, ahead of Open.
    New1 = new QAction(QStringLiteral("&New"), Form.File1);
    New1->setObjectName(QStringLiteral("New1"));
    New1->setShortcut(QKeySequence::New);
    NewLike1 = new QAction(QStringLiteral("New &like the open archive"), Form.File1);
    NewLike1->setObjectName(QStringLiteral("NewLike1"));
    Form.File1->insertAction(Form.Open1, New1);
    Form.File1->insertAction(Form.Open1, NewLike1);

    Edit1 = new QMenu(QStringLiteral("&Edit"), Form.MainMenu1);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Form.MainMenu1->addMenu(Edit1);
    Undo1 = Edit1->addAction(QStringLiteral("&Undo"));
    Undo1->setObjectName(QStringLiteral("Undo1"));
    Undo1->setShortcut(QKeySequence::Undo);
    Edit1->addSeparator();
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
    KeepBackup1->setChecked(Form.Archive().KeepBackup);

    // Progress for the lines of extracting and packing every entry: the repaint points that
    // come with it also take a click on Cancel.
    const auto command = [this](QAction* action, void (TEditCommands::*handler)(), bool long_) {
        connect(action, &QAction::triggered, this, [this, handler, long_] {
            const int lines = long_ ? 4 * Form.Archive().EntCount() + 4 : 0;
            Run([this, handler] { (this->*handler)(); }, lines);
        });
    };
    command(New1, &TEditCommands::NewArchiveClick, true);
    command(NewLike1, &TEditCommands::NewLikeClick, true);
    command(Undo1, &TEditCommands::UndoClick, false);
    command(Remove1, &TEditCommands::RemoveClick, true);
    command(Rename1, &TEditCommands::RenameClick, true);
    connect(Play1, &QAction::triggered, this, &TEditCommands::PlayClick);
    connect(Stop1, &QAction::triggered, this, &TEditCommands::StopClick);
    connect(KeepBackup1, &QAction::toggled, this, &TEditCommands::KeepBackupClick);
}

void TEditCommands::BindKeys() {
    Form.AggListBox->DeletePressed = [this] { Remove1->trigger(); };
    connect(ListKey(Form.AggListBox, Qt::Key_F2, "RenameKey"), &QAction::triggered, Rename1,
            &QAction::trigger);
    for (TListView* list : {Form.AggListBox, Form.WavListBox}) {
        connect(ListKey(list, Qt::Key_Space, "PlayKey"), &QAction::triggered, this, [this, list] {
            if (Sound->Playing()) {
                StopClick();
            } else {
                list->setFocus();
                PlayClick();
            }
        });
    }
}

void TEditCommands::CommandStarts() {
    Cancel.Reset();
    const QProgressBar* progress = Form.Progress;
    const QPoint at = progress->mapTo(&Form, QPoint(progress->width(), 0));
    CancelBtn->setGeometry(at.x() - 60, at.y() - 4, 60, progress->height() + 8);
    CancelBtn->show();
    CancelBtn->raise();
}

void TEditCommands::CommandEnds() {
    CancelBtn->hide();
    Cancel.Reset();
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
    if (!places.empty() &&
        !Questions.Ask("Remove " + Count(static_cast<int>(places.size()), "entry", "entries") +
                       " from the archive?")) {
        return;
    }
    Form.Session().RemoveEntriesAt(places);
}

void TEditCommands::RenameClick() {
    const int line = CurrentLine(Form.AggListBox);
    if (line < 0 || line >= Form.AggLines().Count()) {
        Form.Archive().Messages().Show("No entry to rename is selected.");
        return;
    }
    const std::string old = Form.AggLines().Text(line);
    const std::optional<std::string> name = Names->AskName(old);
    if (!name || *name == old) {
        return;
    }
    Form.Session().RenameEntryAt({line, old}, *name);
}

void TEditCommands::PlayClick() {
    PlayCurrent();
}

void TEditCommands::PlayCurrent() {
    qv::IMessageBox& messages = Form.Archive().Messages();
    if (Form.WavListBox->hasFocus()) {
        const int line = CurrentLine(Form.WavListBox);
        if (line < 0) {
            messages.Show("No sound to play is selected.");
            return;
        }
        const std::string path = Form.WavLines().FilePath(line);
        QFile file(QFile::decodeName(path.c_str()));
        if (!qv::FileExists(path) || !file.open(QIODevice::ReadOnly)) {
            messages.Show("Cannot open " + path);
            return;
        }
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
    if (like && !archive.IsLoaded()) {
        archive.Messages().Show("No .agg file has been selected.");
        return;
    }
    const std::optional<std::string> path = Saves->ChooseNewArchive();
    if (!path) {
        return;
    }
    const bool exists = qv::PathExists(*path);
    if (exists && !qv::FolderExists(*path) &&
        !Questions.Ask(qv::FileNameOf(*path) + " already exists. Replace it?")) {
        return;
    }
    const std::string before = archive.AggFileName;
    if (Form.Session().CreateArchive(*path, like ? &archive : nullptr, exists)) {
        Form.AddRecentFile(*path);
    } else if (!archive.IsLoaded() && !before.empty()) {
        // The archive that was open stays open.
        archive.OpenArchive(before);
    }
}

void TEditCommands::UndoClick() {
    Form.Session().UndoLastChange();
}

void TEditCommands::KeepBackupClick(bool keep) {
    Form.Archive().KeepBackup = keep;
    UserSettings()->setValue(KeepBackupKey, keep);
}

} // namespace qvui
