// Whether a folder's file system tells "a" from "A", found out the same way on every system: a
// probe file of this process's own, looked for under its upper-case name.
#include "platform/Folders.h"

#include "platform/BinaryFile.h"
#include "platform/Paths.h"

#include <cctype>
#include <random>
#include <string>

namespace qv {

bool FolderTellsCase(const std::string& folder) {
    // A name of this process's own, so that no file left in the folder answers for the probe.
    const std::string stem = "qvcase-" + std::to_string(std::random_device{}()) + ".probe";
    std::string upper = stem;
    for (char& c : upper) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    TBinaryFile probe;
    if (!probe.CreateNew(FolderPrefix(folder) + stem)) {
        return false;
    }
    probe.Close();
    const bool same = PathExists(FolderPrefix(folder) + upper);
    DeleteFile(FolderPrefix(folder) + stem);
    return !same;
}

} // namespace qv
