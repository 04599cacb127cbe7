#include "platform/StandardInputCopy.h"

#include "platform/BinaryFile.h"
#include "platform/Paths.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace qv {

TStandardInputCopy::~TStandardInputCopy() {
    if (!Copy.empty()) {
        ::unlink(Copy.c_str());
    }
}

std::string TStandardInputCopy::Make(std::int64_t limit) {
    if (::isatty(STDIN_FILENO) == 1) {
        return "Standard input is a terminal, not read";
    }
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::temp_directory_path(ec);
    static std::atomic<unsigned> counter{0};
    const std::string path = FolderPrefix(ec ? std::string("/tmp") : TextOf(folder)) +
                             "qvagg-standard-input-" + std::to_string(::getpid()) + "-" +
                             std::to_string(counter++) + ".agg";
    TBinaryFile out;
    if (!out.CreateNew(path)) {
        return "Cannot create " + path + ": " + std::strerror(errno);
    }
    Copy = path;
    std::vector<char> block(256 * 1024);
    std::int64_t total = 0;
    for (;;) {
        const ::ssize_t got = ::read(STDIN_FILENO, block.data(), block.size());
        if (got < 0 && errno == EINTR) {
            continue;
        }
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
