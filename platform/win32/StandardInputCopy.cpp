/*
 * Does the system's part of copying standard input to a file: refuses a character device such as a
 * terminal, switches the stream to binary, names the temporary folder, reads the bytes, and
 * removes the copy at destruction. PrepareInput has to come before ReadInput, or line ends would
 * be translated.
 */
#include "platform/StandardInputCopy.h"

#include "platform/Paths.h"

#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <io.h>
#include <system_error>
#include <windows.h>

namespace qv {

TStandardInputCopy::~TStandardInputCopy() {
    if (!Copy.empty()) {
        std::error_code ec;
        std::filesystem::remove(PathOf(Copy), ec);
    }
}

bool TStandardInputCopy::PrepareInput() {
    const int input = _fileno(stdin);
    if (_isatty(input) != 0) {
        return false;
    }
    // An archive is bytes: no line ends made of them.
    _setmode(input, _O_BINARY);
    return true;
}

// Returns an empty string on success, else the message; folder is set only on success.
std::string TStandardInputCopy::CopyFolder(std::string& folder) {
    std::error_code ec;
    const std::filesystem::path temporary = std::filesystem::temp_directory_path(ec);
    if (ec) {
        return "Cannot create a file for standard input: " + ec.message();
    }
    folder = TextOf(temporary);
    return {};
}

unsigned long TStandardInputCopy::ProcessNumber() {
    return ::GetCurrentProcessId();
}

std::int64_t TStandardInputCopy::ReadInput(char* into, std::size_t size) {
    return _read(_fileno(stdin), into, static_cast<unsigned>(size));
}

} // namespace qv
