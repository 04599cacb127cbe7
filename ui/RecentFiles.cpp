#include "ui/RecentFiles.h"

#include "platform/Paths.h"
#include "ui/MenuAccelerators.h"
#include "ui/MissingItemStyle.h"
#include "ui/PlatformError.h"
#include "ui/QVSound.h"
#include "ui/TextFile.h"

#include <QAction>
#include <QByteArray>
#include <QString>

#include <sys/stat.h>

#include <filesystem>
#include <vector>

namespace qvui {

namespace {
constexpr const char* WavFolderPattern = "*.wav";
}

std::string SettingsFileNameHere() {
    return qv::FolderPrefix(std::filesystem::current_path().string()) + "ViRedUviv.ini";
}

TRecentFiles ReadRecentFiles(const std::string& iniFileName) {
    TRecentFiles entries;
    std::vector<std::string> lines;
    ReadTextLines(iniFileName, RecentFileCount, lines);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        entries[i] = lines[i];
    }
    return entries;
}

void WriteRecentFiles(const std::string& iniFileName, const TRecentFiles& entries) {
    std::vector<std::string> lines;
    for (const std::string& entry : entries) {
        if (entry.empty()) {
            break;
        }
        lines.push_back(entry);
    }
    try {
        WriteTextLines(iniFileName, lines);
    } catch (const EPlatformError&) {
        // The paths of this run are not kept; nothing to tell the user.
    }
}

void AddRecentFile(TRecentFiles& entries, const std::string& path) {
    for (std::size_t i = RecentFileCount - 1; i >= 1; --i) {
        if (!entries[i - 1].empty()) {
            entries[i] = entries[i - 1];
        }
    }
    std::string entry = path;
    if (!entry.empty() && (entry.back() == '/' || entry.back() == qv::PathSeparator())) {
        entry += WavFolderPattern;
    }
    entries[0] = entry;
}

bool IsWavFolderEntry(const std::string& entry) {
    return !entry.empty() && entry.back() == 'v';
}

std::string WavFolderOf(const std::string& entry) {
    const std::size_t pattern = std::char_traits<char>::length(WavFolderPattern);
    return entry.size() >= pattern ? entry.substr(0, entry.size() - pattern) : std::string();
}

bool RecentPathExists(const std::string& entry) {
    struct stat status {};
    const std::string path = IsWavFolderEntry(entry) ? WavFolderOf(entry) : entry;
    return !path.empty() && ::stat(path.c_str(), &status) == 0;
}

void RemoveRecentFile(TRecentFiles& entries, std::size_t index) {
    if (index >= entries.size()) {
        return;
    }
    for (std::size_t i = index; i + 1 < entries.size(); ++i) {
        entries[i] = entries[i + 1];
    }
    entries.back().clear();
}

} // namespace qvui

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
        const QString caption = QString::number(i + 1) + QChar(' ') +
                                qvui::AsCaptionText(QString::fromLocal8Bit(bytes));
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
