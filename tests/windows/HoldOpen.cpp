// qvhold FILE READY STOP: opens FILE the way most Windows programs do (for reading, sharing
// reading only, so that nobody may delete or rename it meanwhile), then writes the file READY
// and keeps FILE open until the file STOP appears (at most 30 s). The other program of the
// Windows comparison: a command that would rename a new archive over FILE must refuse cleanly.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

std::wstring Wide(const char* text) {
    const int size = ::MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size > 0 ? size : 1), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text, -1, wide.data(), size);
    return wide;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: qvhold FILE READY STOP\n");
        return 2;
    }
    const HANDLE held = ::CreateFileW(Wide(argv[1]).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (held == INVALID_HANDLE_VALUE) {
        std::fprintf(stderr, "qvhold: cannot open %s\n", argv[1]);
        return 1;
    }
    const HANDLE ready = ::CreateFileW(Wide(argv[2]).c_str(), GENERIC_WRITE, 0, nullptr,
                                       CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ::CloseHandle(ready);
    const std::wstring stop = Wide(argv[3]);
    for (int i = 0; i < 3000 && ::GetFileAttributesW(stop.c_str()) == INVALID_FILE_ATTRIBUTES;
         ++i) {
        ::Sleep(10);
    }
    ::CloseHandle(held);
    return 0;
}
