/*
 * Supplies the system calls for copying standard input to a temporary file, whose name is unlinked
 * on destruction if one was set.
 */
#include "platform/StandardInputCopy.h"

#include "platform/Paths.h"

#include <cerrno>
#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace qv {

TStandardInputCopy::~TStandardInputCopy() {
    if (!Copy.empty()) {
        ::unlink(Copy.c_str());
    }
}

bool TStandardInputCopy::PrepareInput() {
    // Refuses a terminal as input; pipes and files pass.
    return ::isatty(STDIN_FILENO) != 1;
}

std::string TStandardInputCopy::CopyFolder(std::string& folder) {
    std::error_code ec;
    const std::filesystem::path temporary = std::filesystem::temp_directory_path(ec);
    folder = ec ? std::string("/tmp") : TextOf(temporary);
    return {};
}

unsigned long TStandardInputCopy::ProcessNumber() {
    return static_cast<unsigned long>(::getpid());
}

// May return fewer bytes than asked for; 0 is the end of input and -1 an error, with a read broken
// by a signal tried again.
std::int64_t TStandardInputCopy::ReadInput(char* into, std::size_t size) {
    for (;;) {
        const ::ssize_t got = ::read(STDIN_FILENO, into, size);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        return got;
    }
}

} // namespace qv
