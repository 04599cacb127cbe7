#include "platform/StandardInputCopy.h"

#include "platform/BinaryFile.h"
#include "platform/Paths.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <io.h>
#include <system_error>
#include <vector>
#include <windows.h>

namespace qv {

TStandardInputCopy::~TStandardInputCopy() {
    if (!Copy.empty()) {
        std::error_code ec;
        std::filesystem::remove(PathOf(Copy), ec);
    }
}

std::string TStandardInputCopy::Make(std::int64_t limit) {
    const int input = _fileno(stdin);
    if (_isatty(input) != 0) {
        return "Standard input is a terminal, not read";
    }
    // An archive is bytes: no line ends made of them.
    _setmode(input, _O_BINARY);
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::temp_directory_path(ec);
    if (ec) {
        return "Cannot create a file for standard input: " + ec.message();
    }
    static std::atomic<unsigned> counter{0};
    const std::string path = FolderPrefix(TextOf(folder)) + "qvagg-standard-input-" +
                             std::to_string(::GetCurrentProcessId()) + "-" +
                             std::to_string(counter++) + ".agg";
    TBinaryFile out;
    if (!out.CreateNew(path)) {
        return "Cannot create " + path + ": " + std::strerror(errno);
    }
    Copy = path;
    std::vector<char> block(256 * 1024);
    std::int64_t total = 0;
    for (;;) {
        const int got = _read(input, block.data(), static_cast<unsigned>(block.size()));
        if (got < 0) {
            return std::string("Cannot read standard input: ") + std::strerror(errno);
        }
        if (got == 0) {
            break;
        }
        total += got;
        if (total > limit) {
            return "Archive too large standard input";
        }
        if (!out.Write(block.data(), static_cast<std::size_t>(got))) {
            return "Cannot write " + path + ": " + std::strerror(errno);
        }
    }
    if (!out.Close()) {
        return "Cannot write " + path + ": " + std::strerror(errno);
    }
    return {};
}

} // namespace qv
