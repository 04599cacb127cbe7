/*
 * Adds the mod commands to the Archive menu and carries them out. A click asks for its paths
 * first, on the GUI thread, then hands the work to Run, whose handler moves it to the worker with
 * Form.OffGuiThread. Comparing and exporting lock the open archive, load the other one under its
 * own lock and diff the two, the other archive being the old side. A finished comparison leaves
 * its path in ComparedPath, which the export then uses without asking.
 */
#include "ui/ModCommands.h"

#include "archive/CommandLock.h"
#include "platform/Paths.h"
#include "ui/PathText.h"
#include "ui/QVSound.h"
#include "workflows/ArchiveDiff.h"
#include "workflows/ModFolder.h"

#include <QAction>
#include <QFile>
#include <QFileDialog>
#include <QMenu>

#include <memory>
#include <utility>
#include <vector>

namespace qvui {

namespace {

// The list's filter matches these words too, and TListView::FitColumns sizes the status column for
// "renamed", so a longer word here needs a wider measure there.
QString StatusText(qv::EDifference kind) {
    switch (kind) {
    case qv::EDifference::Added:
        return QStringLiteral("added");
    case qv::EDifference::Renamed:
        return QStringLiteral("renamed");
    default:
        break;
    }
    // Any kind other than Added or Renamed reads as "changed"; Compare passes just the differences
    // that have a slot in the open archive.
    return QStringLiteral("changed");
}

// The archive to compare with, loaded and locked for the work, reporting as the open one does.
struct TOtherArchive {
    // Members are built in the order they are declared, so Lines must stand before Archive and
    // Archive before Lock. Destruction runs backwards and drops the lock while the archive still
    // exists.
    TOtherArchive(qv::TAggArchive& open, const std::string& path)
        : Archive(Lines, open.EventLog(), open.Messages()),
          Lock(Archive, path, qv::ELockMode::Shared) {
        // Without the lock the file is not opened and Loaded stays false, which callers must test
        // before using Archive.
        Loaded = Lock && Archive.OpenArchive(path);
    }
    qv::TAggLineList Lines;
    qv::TAggArchive Archive;
    qv::TCommandLock Lock;
    bool Loaded = false;
};

// The open archive, as it was loaded, locked (shared) for the work: shows why not.
bool LockOpenArchive(qv::TAggArchive& open, std::optional<qv::TCommandLock>& lock) {
    if (!open.IsLoaded()) {
        open.Messages().Show("No .agg file has been selected.");
        return false;
    }
    // The lock goes into the caller's optional so that it outlasts this function and is held until
    // the caller's work ends. The check against the disk comes after it, under the lock.
    lock.emplace(open, open.AggFileName, qv::ELockMode::Shared);
    return *lock && open.CheckUnchangedOnDisk();
}

} // namespace

// The form becomes the QObject parent and so deletes this object. Its Archive1 menu must already
// exist, since the items are appended to it here.
TModCommands::TModCommands(TForm1& form, TRun run)
    : QObject(&form), Form(form), Run(std::move(run)) {
    ChooseArchive = [this](const std::string& start) -> std::optional<std::string> {
        const QString chosen =
            QFileDialog::getOpenFileName(&Form, QStringLiteral("Compare with"), PathText(start),
                                         QStringLiteral("AGG archives (*.agg);;All files (*)"));
        if (chosen.isEmpty()) {
            return std::nullopt;
        }
        // The engine takes paths as bytes, so the name is turned into the file system's encoding.
        return QFile::encodeName(chosen).toStdString();
    };
    ChooseFolder = [this](const std::string& start,
                          const QString& title) -> std::optional<std::string> {
        const QString chosen = QFileDialog::getExistingDirectory(&Form, title, PathText(start));
        if (chosen.isEmpty()) {
            return std::nullopt;
        }
        return EnginePath(chosen);
    };
    QMenu& menu = *Form.Archive1;
    menu.addSeparator();
    Compare1 = menu.addAction(QStringLiteral("&Compare with..."));
    Compare1->setObjectName(QStringLiteral("Compare1"));
    ExportChanges1 = menu.addAction(QStringLiteral("E&xport changes..."));
    ExportChanges1->setObjectName(QStringLiteral("ExportChanges1"));
    ApplyMod1 = menu.addAction(QStringLiteral("&Apply mod..."));
    ApplyMod1->setObjectName(QStringLiteral("ApplyMod1"));
    RemoveMod1 = menu.addAction(QStringLiteral("Re&move mod..."));
    RemoveMod1->setObjectName(QStringLiteral("RemoveMod1"));
    connect(Compare1, &QAction::triggered, this, &TModCommands::CompareClick);
    connect(ExportChanges1, &QAction::triggered, this, &TModCommands::ExportClick);
    connect(ApplyMod1, &QAction::triggered, this, &TModCommands::ApplyClick);
    connect(RemoveMod1, &QAction::triggered, this, &TModCommands::RemoveClick);
}

void TModCommands::CompareClick() {
    qv::TAggArchive& open = Form.Archive();
    const std::optional<std::string> path = ChooseArchive(
        open.AggFileName.empty() ? Form.Session().DirPart : qv::FolderOf(open.AggFileName));
    if (!path) {
        return;
    }
    // The handler holds path by reference, so Run must finish it before returning. The progress
    // estimate is two lines an entry: 300 entries give 600.
    Run([this, &path] { Compare(*path); }, 2 * Form.Archive().EntCount());
}

void TModCommands::Compare(const std::string& path) {
    qv::TAggArchive& open = Form.Archive();
    std::vector<qv::TDifference> differences;
    std::vector<std::string> onlyOther;
    bool compared = false;
    // The locals are filled on the worker and read below, which relies on OffGuiThread returning
    // after the work is done.
    Form.OffGuiThread([&] {
        std::optional<qv::TCommandLock> lock;
        if (!LockOpenArchive(open, lock)) {
            return;
        }
        TOtherArchive other(open, path);
        if (!other.Loaded) {
            return;
        }
        open.EventLog().AddLine("Comparing with " + path);
        compared = qv::DiffArchives(other.Archive, open, false, differences);
        for (const qv::TDifference& d : differences) {
            if (d.Kind == qv::EDifference::Removed) {
                // OldSlot counts in the other archive, so the name has to be fetched here, before
                // that archive goes out of scope.
                const std::string& name =
                    other.Archive.EntArray[static_cast<std::size_t>(d.OldSlot)].Name;
                open.EventLog().AddLine("Only in " + path + ": " + name);
            }
        }
        open.EventLog().AddLine("Done");
    });
    // After a failure the earlier statuses and ComparedPath stay as they were.
    if (!compared) {
        return;
    }
    ComparedPath = path;
    std::vector<std::pair<int, QString>> statuses;
    for (const qv::TDifference& d : differences) {
        // NewSlot is the line in the open archive's list; a negative one has no line to mark.
        if (d.NewSlot >= 0) {
            statuses.emplace_back(d.NewSlot, StatusText(d.Kind));
        }
    }
    Form.AggLines().Model().SetStatuses(statuses);
}

std::optional<std::string> TModCommands::ChooseModFolder(const QString& title) {
    return ChooseFolder(Form.Archive().AggFileName.empty()
                            ? Form.Session().DirPart
                            : qv::FolderOf(Form.Archive().AggFileName),
                        title);
}

void TModCommands::ExportClick() {
    qv::TAggArchive& open = Form.Archive();
    if (!open.IsLoaded()) {
        open.Messages().Show("No .agg file has been selected.");
        return;
    }
    // An archive picked here is not stored in ComparedPath, so the next export asks again until a
    // comparison has succeeded. An empty optional can come from a cancelled dialog alone.
    std::optional<std::string> other =
        ComparedPath.empty() ? ChooseArchive(qv::FolderOf(open.AggFileName)) : ComparedPath;
    if (!other) {
        return;
    }
    const std::optional<std::string> folder = ChooseModFolder(QStringLiteral("Export changes to"));
    if (!folder) {
        return;
    }
    Run(
        [this, &open, &other, &folder] {
            Form.OffGuiThread([&] {
                std::optional<qv::TCommandLock> lock;
                if (!LockOpenArchive(open, lock)) {
                    return;
                }
                TOtherArchive base(open, *other);
                std::vector<qv::TDifference> differences;
                // The differences are computed afresh under both locks instead of being kept from
                // Compare, as either file may have changed since.
                if (!base.Loaded || !qv::DiffArchives(base.Archive, open, false, differences)) {
                    return;
                }
                // The export picks lines to extract; the user's selection comes back after it.
                qv::TAggLines& lines = open.AggLines();
                // Flags are saved by line index, so they fit again only if the export leaves the
                // number and order of lines alone.
                std::vector<bool> selected;
                for (int i = 0; i < lines.Count(); ++i) {
                    selected.push_back(lines.Selected(i));
                }
                qv::ExportMod(base.Archive, open, differences, *folder, /*withBase=*/true);
                for (int i = 0; i < lines.Count(); ++i) {
                    lines.SetSelected(i, selected[static_cast<std::size_t>(i)]);
                }
            });
        },
        2 * open.EntCount());
}

void TModCommands::ApplyClick() {
    RunMod(false);
}

void TModCommands::RemoveClick() {
    RunMod(true);
}

// Both commands share this path; reverse picks the dialog title and tells ApplyMod to take the mod
// off.
void TModCommands::RunMod(bool reverse) {
    const std::optional<std::string> folder =
        ChooseModFolder(reverse ? QStringLiteral("Remove mod") : QStringLiteral("Apply mod"));
    if (!folder) {
        return;
    }
    Run(
        [this, &folder, reverse] {
            // The estimate below adds four lines to two an entry, so 50 entries give 104.
            Form.OffGuiThread(
                [this, &folder, reverse] { Form.Session().ApplyMod(*folder, reverse, false); });
        },
        2 * Form.Archive().EntCount() + 4);
}

} // namespace qvui
