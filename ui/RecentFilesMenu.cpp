// The window's side of the recent files: reading and writing them with the window, and the
// items of the File menu that show and open them.
#include "ui/MenuAccelerators.h"
#include "ui/MissingItemStyle.h"
#include "ui/PathText.h"
#include "ui/QVSound.h"
#include "ui/RecentFiles.h"

#include <QAction>
#include <QByteArray>
#include <QString>

#include <string>

void TForm1::LoadRecentFiles() {
    IniFileName = qvui::SettingsFileNameHere();
    RecentFiles = qvui::ReadRecentFiles(IniFileName);
}

void TForm1::FormClose() {
    qvui::WriteRecentFiles(IniFileName, RecentFiles);
}

void TForm1::AddRecentFile(const std::string& path) {
    qvui::AddRecentFile(RecentFiles, path);
}

void TForm1::File1Click() {
    for (std::size_t i = 0; i < qvui::RecentFileCount; ++i) {
        const std::string& entry = RecentFiles[i];
        if (entry.empty()) {
            continue;
        }
        // The path shows as itself; the item keeps its bytes to open.
        const QByteArray bytes(entry.data(), static_cast<qsizetype>(entry.size()));
        const QString caption =
            QString::number(i + 1) + QChar(' ') + qvui::AsCaptionText(qvui::PathText(entry));
        RecentItems[i]->setText(caption);
        RecentItems[i]->setData(bytes);
        RecentItems[i]->setVisible(true);
        qvui::SetMissing(*RecentItems[i], !qvui::RecentPathExists(entry));
    }
}

bool TForm1::RemoveMissingRecentFile(int index) {
    const std::string entry = RecentFiles[static_cast<std::size_t>(index)];
    if (qvui::RecentPathExists(entry) ||
        !Questions->Ask(entry + " no longer exists. Remove it from the recent files?")) {
        return false;
    }
    qvui::RemoveRecentFile(RecentFiles, static_cast<std::size_t>(index));
    // The items from index on show the entries that moved up; the last used one goes.
    for (std::size_t i = 0; i < qvui::RecentFileCount; ++i) {
        if (RecentFiles[i].empty()) {
            RecentItems[i]->setVisible(false);
            RecentItems[i]->setData(QByteArray());
        }
    }
    File1Click();
    return true;
}

void TForm1::RecentFileClick(int index) {
    const QByteArray bytes = RecentItems[static_cast<std::size_t>(index)]->data().toByteArray();
    const std::string entry(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    if (entry.empty() || RemoveMissingRecentFile(index)) {
        return;
    }
    if (qvui::IsWavFolderEntry(entry)) {
        OpenDialog1->SetFilterIndex(qvui::WavFilter);
        OpenDialog1->SetInitialDir(qvui::WavFolderOf(entry));
    } else {
        OpenDialog1->SetFilterIndex(qvui::AggFilter);
        OpenDialog1->SetFileName(entry);
        UseOpenDialog = false;
    }
    Open1->trigger();
}

void TForm1::fn0Click() {
    RecentFileClick(0);
}
void TForm1::fn1Click() {
    RecentFileClick(1);
}
void TForm1::fn2Click() {
    RecentFileClick(2);
}
void TForm1::fn3Click() {
    RecentFileClick(3);
}
void TForm1::fn4Click() {
    RecentFileClick(4);
}
void TForm1::fn5Click() {
    RecentFileClick(5);
}
