// What the Windows side of the platform layer shares: names, UTF-8 in the engine, wide at the
// system; handles, opened so that no other program is kept from renaming or deleting the file
// (FILE_SHARE_DELETE), and the C runtime's descriptors that the engine holds them by.
#pragma once

#include <cstdint>
#include <string>
#include <windows.h>
// Names of the engine's own that <windows.h> would turn into its A and W calls.
#undef CreateFile
#undef DeleteFile

namespace qv::win {

std::wstring Wide(const std::string& text);
std::string Utf8(const std::wstring& text);
// The wide path for the system's calls: a path as long as MAX_PATH or longer, which those calls
// refuse as it is, is made absolute and given the \\?\ prefix that lifts the limit.
std::wstring WidePath(const std::string& path);

// Every sharing mode, so that an open file never stands in the way of another program.
inline constexpr DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Sets errno from the last error of the system, which stays, for the messages: they name the
// reason as the C library tells it, as on POSIX systems.
void TellErrno();

// CreateFileW on a UTF-8 path with every sharing mode.
HANDLE OpenHandle(const std::string& path, DWORD access, DWORD disposition, DWORD flags = 0);
// The handle behind a descriptor of the C runtime; INVALID_HANDLE_VALUE for none.
HANDLE HandleOf(int fd);
// A descriptor that owns handle (closed with it); -1, and the handle closed, on failure.
int DescriptorOf(HANDLE handle, bool forWriting);

// The identity and link count of an open file.
struct TFileInfo {
    bool Known = false;
    std::uint64_t Volume = 0;
    std::uint64_t Index = 0;
    unsigned long Links = 0;
    DWORD Attributes = 0;
};
TFileInfo InfoOf(HANDLE handle);
// Of the file at path, reparse points followed; not known when it cannot be opened.
TFileInfo InfoOf(const std::string& path);

// True when the file name (the last part of a path) is one that Windows takes for a device in
// every folder: CON, PRN, AUX, NUL, COM1 to COM9, LPT1 to LPT9, with any extension.
bool IsDeviceName(const std::string& name);

} // namespace qv::win
