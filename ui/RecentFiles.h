// The six paths opened last, newest first, and the settings file that keeps them between runs.
#pragma once

#include <array>
#include <cstddef>
#include <string>

namespace qvui {

constexpr std::size_t RecentFileCount = 6;
// An empty text is a free entry.
using TRecentFiles = std::array<std::string, RecentFileCount>;

// The settings file in the folder that is current now.
std::string SettingsFileNameHere();

// Entries from the lines of the file; all empty when it cannot be read.
TRecentFiles ReadRecentFiles(const std::string& iniFileName);
// The entries up to the first free one, CR LF after each. A file that cannot be written is
// left alone without a word.
void WriteRecentFiles(const std::string& iniFileName, const TRecentFiles& entries);

// Puts path in front; a folder path (ending with a separator) becomes a WAV-folder entry. The
// used entries move one place down over free ones, and the oldest drops out.
void AddRecentFile(TRecentFiles& entries, const std::string& path);

// A WAV-folder entry ends with "v" (folder + "*.wav"); any other is an archive path.
bool IsWavFolderEntry(const std::string& entry);
// The folder of a WAV-folder entry, with its trailing separator.
std::string WavFolderOf(const std::string& entry);
// True when the archive, or the folder of a WAV-folder entry, is there.
bool RecentPathExists(const std::string& entry);
// Takes the entry out; the entries after it move up one place.
void RemoveRecentFile(TRecentFiles& entries, std::size_t index);

} // namespace qvui
