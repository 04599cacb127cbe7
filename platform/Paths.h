// Path splitting and the checks that keep names from outside inside their folder: work on
// strings only, which never asks the disk.
#pragma once

#include <filesystem>
#include <string>

namespace qv {

// Paths are UTF-8 in std::string everywhere in the program; these turn them into the system's
// own paths and back (wide on Windows, where a plain std::string would be taken in the
// system's ANSI code page).
std::filesystem::path PathOf(const std::string& text);
std::string TextOf(const std::filesystem::path& path);

// The separator that folder prefixes end with.
char PathSeparator();

// The folder of a path, without a trailing separator ("/" for a file in the root folder,
// "." when the path names no folder).
std::string FolderOf(const std::string& path);
// The last component of a path.
std::string FileNameOf(const std::string& path);
// folder + separator, the prefix that a file name is appended to.
std::string FolderPrefix(const std::string& folder);

// True for a plain file name: not empty, not "." or "..", and holding no path separator, so it
// names a file inside whatever folder it is put in.
bool IsPlainFileName(const std::string& name);

} // namespace qv
