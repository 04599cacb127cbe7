// The files a folder holds, and making a folder with those above it: what a mod folder needs.
#pragma once

#include <string>
#include <vector>

namespace qv {

// The names of the regular files in folder (no link, no folder), in no set order; empty when
// it cannot be read.
std::vector<std::string> RegularFileNamesIn(const std::string& folder);
// Makes the folder and any missing folder above it; true when it stands there as a folder.
bool MakeFolders(const std::string& path);

} // namespace qv
