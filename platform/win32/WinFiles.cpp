/*
 * Carries names, handles and errors between the engine's UTF-8 and errno and the wide-character
 * calls of the system. A path goes through WidePath into OpenHandle, which leaves errno set on
 * failure; the handle can then be queried with InfoOf or handed to DescriptorOf, after which the
 * descriptor owns it. The functions share no state beyond errno and the thread's last error.
 */
#include "platform/win32/WinFiles.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <fcntl.h>
#include <io.h>
#include <string_view>

namespace qv::win {

std::wstring Wide(const std::string& text) {
    if (text.empty()) {
        return {};
    }
    // Passing the length explicitly keeps a closing NUL out of the count, so the string is sized
    // exactly; bytes that are not UTF-8 become U+FFFD because no error flag is given.
    const int size =
        ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(std::max(size, 0)), L'\0');
    if (size > 0) {
        ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                              size);
    }
    return wide;
}

std::string Utf8(const std::wstring& text) {
    if (text.empty()) {
        return {};
    }
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                           nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<std::size_t>(std::max(size, 0)), '\0');
    if (size > 0) {
        ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), narrow.data(),
                              size, nullptr, nullptr);
    }
    return narrow;
}

// Codes not listed, a sharing violation among them, become EACCES. The last error is put back at
// the end because callers such as HeldAgainstReplacement still read it after OpenHandle.
void TellErrno() {
    const DWORD error = ::GetLastError();
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
        errno = ENOENT;
        break;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        errno = EEXIST;
        break;
    case ERROR_DISK_FULL:
        errno = ENOSPC;
        break;
    default:
        errno = EACCES;
        break;
    }
    ::SetLastError(error);
}

std::wstring WidePath(const std::string& path) {
    std::wstring wide = Wide(path);
    // A folder's path may take no more than MAX_PATH less 12 (room for an 8.3 name).
    constexpr std::size_t Limit = MAX_PATH - 12;
    // Already carries a prefix of its own: a second one would spoil it.
    if (wide.starts_with(L"\\\\?\\") || wide.starts_with(L"\\\\.\\")) {
        return wide;
    }
    // A drive without a separator, as in C:name, is relative to that drive's current folder, so it
    // does not count as absolute.
    const bool absolute = wide.starts_with(L"\\\\") || (wide.size() >= 3 && wide[1] == L':' &&
                                                        (wide[2] == L'\\' || wide[2] == L'/'));
    if (absolute && wide.size() < Limit) {
        return wide;
    }
    // Absolute, with backslashes, "." and ".." gone: the prefix takes the path as it stands. A
    // relative path counts with the current folder before it.
    const DWORD size = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (size == 0) {
        return wide;
    }
    // The sizing call counts the closing NUL, the filling call does not: success means a length
    // below size, while size or more means the path no longer fitted.
    std::wstring full(size, L'\0');
    const DWORD length = ::GetFullPathNameW(wide.c_str(), size, full.data(), nullptr);
    if (length == 0 || length >= size) {
        return wide;
    }
    full.resize(length);
    // Measured again, since a relative path shows its true length only now: 247 characters pass
    // without the prefix, 248 get it.
    if (full.size() < Limit || full.starts_with(L"\\\\.\\")) {
        return wide; // a device (CON) is its own name
    }
    if (full.starts_with(L"\\\\")) {
        return L"\\\\?\\UNC\\" + full.substr(2); // \\server\share\...
    }
    return L"\\\\?\\" + full;
}

HANDLE OpenHandle(const std::string& path, DWORD access, DWORD disposition, DWORD flags) {
    const HANDLE handle =
        ::CreateFileW(WidePath(path.empty() ? "." : path).c_str(), access, ShareAll, nullptr,
                      disposition, flags == 0 ? FILE_ATTRIBUTE_NORMAL : flags, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        TellErrno();
    }
    return handle;
}

HANDLE HandleOf(int fd) {
    if (fd < 0) {
        return INVALID_HANDLE_VALUE;
    }
    return reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
}

int DescriptorOf(HANDLE handle, bool forWriting) {
    if (handle == INVALID_HANDLE_VALUE) {
        return -1;
    }
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle),
                                     (forWriting ? _O_WRONLY : _O_RDONLY) | _O_BINARY);
    if (fd < 0) {
        ::CloseHandle(handle);
    }
    return fd;
}

TFileInfo InfoOf(HANDLE handle) {
    TFileInfo info;
    BY_HANDLE_FILE_INFORMATION data{};
    if (handle == INVALID_HANDLE_VALUE || !::GetFileInformationByHandle(handle, &data)) {
        return info;
    }
    info.Known = true;
    info.Volume = data.dwVolumeSerialNumber;
    info.Index = (static_cast<std::uint64_t>(data.nFileIndexHigh) << 32) | data.nFileIndexLow;
    info.Links = data.nNumberOfLinks;
    info.Attributes = data.dwFileAttributes;
    return info;
}

TFileInfo InfoOf(const std::string& path) {
    // Asking for no access rights is enough to query attributes, so a file that denies reading can
    // still answer; backup semantics let folders be opened too.
    const HANDLE handle = OpenHandle(path, 0, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
    if (handle == INVALID_HANDLE_VALUE) {
        return {};
    }
    const TFileInfo info = InfoOf(handle);
    ::CloseHandle(handle);
    return info;
}

bool IsDeviceName(const std::string& name) {
    // Cut at the first dot, not the last: "con .tar.gz" gives "con ", then "con", then "CON",
    // which matches.
    std::string stem = name.substr(0, name.find('.'));
    while (!stem.empty() && (stem.back() == ' ')) {
        stem.pop_back();
    }
    for (char& c : stem) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    static constexpr std::array<std::string_view, 6> Plain{"CON", "PRN",    "AUX",
                                                           "NUL", "CONIN$", "CONOUT$"};
    if (std::find(Plain.begin(), Plain.end(), stem) != Plain.end()) {
        return true;
    }
    // COM0 to COM9 and LPT0 to LPT9, and the superscript digits ¹ ² ³ that Windows takes too.
    if (stem.size() < 4 || (stem.compare(0, 3, "COM") != 0 && stem.compare(0, 3, "LPT") != 0)) {
        return false;
    }
    // What follows COM or LPT must be a single digit: COM1 leaves "1" and matches, COM10 leaves
    // "10" and does not. A superscript digit takes two bytes in UTF-8, hence the string
    // comparisons.
    const std::string_view digit = std::string_view(stem).substr(3);
    return (digit.size() == 1 && digit[0] >= '0' && digit[0] <= '9') || digit == "\xC2\xB9" ||
           digit == "\xC2\xB2" || digit == "\xC2\xB3";
}

} // namespace qv::win
