#include "platform/RegularFile.h"

#include "platform/Paths.h"
#include "platform/win32/WinFiles.h"

namespace qv {

bool IsRegularFile(int fd) {
    const HANDLE handle = win::HandleOf(fd);
    if (handle == INVALID_HANDLE_VALUE || ::GetFileType(handle) != FILE_TYPE_DISK) {
        return false;
    }
    const win::TFileInfo info = win::InfoOf(handle);
    return info.Known && (info.Attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

EFileKind KindOf(const std::string& path) {
    // A device name stands for the device in every folder, whether a file of that name is
    // there or not.
    if (win::IsDeviceName(FileNameOf(path))) {
        return EFileKind::Other;
    }
    const DWORD attributes = ::GetFileAttributesW(win::WidePath(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return EFileKind::Missing;
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return EFileKind::Other;
    }
    const HANDLE handle = win::OpenHandle(path, GENERIC_READ, OPEN_EXISTING);
    if (handle == INVALID_HANDLE_VALUE) {
        return EFileKind::Regular; // reported by the open that reads it
    }
    const bool regular = ::GetFileType(handle) == FILE_TYPE_DISK;
    ::CloseHandle(handle);
    return regular ? EFileKind::Regular : EFileKind::Other;
}

unsigned long LinkCount(const std::string& path) {
    const win::TFileInfo info = win::InfoOf(path);
    return info.Known ? info.Links : 0;
}

} // namespace qv
