// What the copy of standard input does the same on every system: naming the copy and copying the
// bytes into it. The system's own calls are in its StandardInputCopy.cpp.
#include "platform/StandardInputCopy.h"

#include "platform/BinaryFile.h"
#include "platform/Paths.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <vector>

namespace qv {

std::string TStandardInputCopy::Make(std::int64_t limit) {
    if (!PrepareInput()) {
        return "Standard input is a terminal, not read";
    }
    std::string folder;
    if (std::string message = CopyFolder(folder); !message.empty()) {
        return message;
    }
    static std::atomic<unsigned> counter{0};
    // The process number keeps names apart between processes, the counter between copies within
    // one: the third copy made by process 812 ends in "812-2.agg".
    const std::string path = FolderPrefix(folder) + "qvagg-standard-input-" +
                             std::to_string(ProcessNumber()) + "-" + std::to_string(counter++) +
                             ".agg";
    TBinaryFile out;
    if (!out.CreateNew(path)) {
        return "Cannot create " + path + ": " + std::strerror(errno);
    }
    // Set once the file exists and before a byte is read, so the destructor knows what to remove
    // even when a later step returns a message.
    Copy = path;
    std::vector<char> block(256 * 1024);
    std::int64_t total = 0;
    for (;;) {
        const std::int64_t got = ReadInput(block.data(), block.size());
        if (got < 0) {
            return std::string("Cannot read standard input: ") + std::strerror(errno);
        }
        if (got == 0) {
            break;
        }
        total += got;
        // Tested before the write, so the file never grows past limit. With a limit of 300000, a
        // first full block of 262144 is written; a second makes 524288 and is refused. Input of
        // exactly limit bytes passes.
        if (total > limit) {
            return "Archive too large standard input";
        }
        if (!out.Write(block.data(), static_cast<std::size_t>(got))) {
            return "Cannot write " + path + ": " + std::strerror(errno);
        }
    }
    // Buffered bytes may fail to reach the file only here, so the close counts too.
    if (!out.Close()) {
        return "Cannot write " + path + ": " + std::strerror(errno);
    }
    return {};
}

} // namespace qv
