#include "platform/Folders.h"

#include "platform/Paths.h"
#include "platform/win32/WinFiles.h"

#include <cerrno>

namespace qv {

namespace {
DWORD AttributesOf(const std::string& path) {
    const DWORD attributes = ::GetFileAttributesW(win::WidePath(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        win::TellErrno();
    }
    return attributes;
}
} // namespace

// The system's own calls, not the C++ library's, whose listing of a folder stops at MAX_PATH.
bool FolderExists(const std::string& path) {
    const DWORD attributes = AttributesOf(path);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return true;
    }
    // A device (CON) is there in every folder, but as nothing that can be opened as a folder.
    if (attributes != INVALID_FILE_ATTRIBUTES && win::IsDeviceName(FileNameOf(path))) {
        errno = ENOENT;
    }
    return false;
}

bool FileExists(const std::string& path) {
    const DWORD attributes = AttributesOf(path);
    return attributes != INVALID_FILE_ATTRIBUTES &&
           (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
}

// The system removes only an empty folder.
void RemoveFolderIfEmpty(const std::string& path) {
    if (FolderExists(path)) {
        ::RemoveDirectoryW(win::WidePath(path).c_str());
    }
}

bool DeleteFile(const std::string& path) {
    const DWORD attributes = AttributesOf(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return false;
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return false;
    }
    return ::DeleteFileW(win::WidePath(path).c_str()) != 0;
}

bool PathExists(const std::string& path) {
    return AttributesOf(path) != INVALID_FILE_ATTRIBUTES;
}

// The read-only attribute is what Windows has for a file that is not to be written. A folder
// that stands where a file is to go is never written over either (on POSIX systems its second
// link, "..", keeps it from being replaced).
bool IsWriteProtected(const std::string& path) {
    const DWORD attributes = AttributesOf(path);
    return attributes != INVALID_FILE_ATTRIBUTES && ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ||
                                                     (attributes & FILE_ATTRIBUTE_READONLY) != 0);
}

// Symbolic links and junctions alike: every reparse point leads elsewhere.
bool IsLink(const std::string& path) {
    const DWORD attributes = AttributesOf(path);
    return attributes != INVALID_FILE_ATTRIBUTES &&
           (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

bool SameFolder(const std::string& a, const std::string& b) {
    const win::TFileInfo first = win::InfoOf(a);
    const win::TFileInfo second = win::InfoOf(b);
    return first.Known && second.Known && (first.Attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
           (second.Attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && first.Volume == second.Volume &&
           first.Index == second.Index;
}

// The renames go through with MOVEFILE_WRITE_THROUGH; Windows has no sync of a folder.
void SyncFolderOf(const std::string&) {}

} // namespace qv
