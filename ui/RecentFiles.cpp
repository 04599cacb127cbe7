/*
 * Keeps the recent paths as a fixed array, newest in slot 0 and an empty text for a free slot. The
 * settings file holds one path per line, read into the slots in order and written back from them.
 * A folder of WAV files is stored as its path plus a pattern, which the later functions recognise
 * and cut off again to reach the folder on disk.
 */
#include "ui/RecentFiles.h"

#include "platform/FileStatus.h"
#include "platform/Paths.h"
#include "ui/PlatformError.h"
#include "ui/TextFile.h"

#include <filesystem>
#include <vector>

namespace qvui {

namespace {
// IsWavFolderEntry tests for this text's last letter and WavFolderOf cuts off its length, so a
// change here affects both.
constexpr const char* WavFolderPattern = "*.wav";
}

std::string SettingsFileNameHere() {
    return qv::FolderPrefix(qv::TextOf(std::filesystem::current_path())) + "ViRedUviv.ini";
}

TRecentFiles ReadRecentFiles(const std::string& iniFileName) {
    TRecentFiles entries;
    std::vector<std::string> lines;
    ReadTextLines(iniFileName, RecentFileCount, lines);
    // The limit passed to the read keeps i inside the array.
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
    // Runs from the end so that no path is overwritten before it has moved: A, B becomes C, A, B
    // when C is added.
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
    // An entry shorter than the pattern gives an empty folder, which RecentPathExists reports as
    // absent.
    return entry.size() >= pattern ? entry.substr(0, entry.size() - pattern) : std::string();
}

bool RecentPathExists(const std::string& entry) {
    const std::string path = IsWavFolderEntry(entry) ? WavFolderOf(entry) : entry;
    return !path.empty() && qv::StatusOf(path).has_value();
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
