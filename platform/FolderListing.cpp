/*
 * Lists and makes folders through std::filesystem with error codes, so a failing file system call
 * ends in a short list or false instead of an exception.
 */
#include "platform/FolderListing.h"

#include "platform/Paths.h"

#include <filesystem>
#include <system_error>

namespace qv {

namespace fs = std::filesystem;

std::vector<std::string> RegularFileNamesIn(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(PathOf(folder), ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code kind;
        // is_regular_file follows links, so a link to a file needs the second test to be left out.
        if (it->is_regular_file(kind) && !it->is_symlink(kind)) {
            names.push_back(TextOf(it->path().filename()));
        }
    }
    return names;
}

bool MakeFolders(const std::string& path) {
    std::error_code ec;
    fs::create_directories(PathOf(path), ec);
    // create_directories also returns false when the folder was already there, so the answer comes
    // from looking at the path.
    return fs::is_directory(PathOf(path), ec);
}

} // namespace qv
