// qvagg-durable-copy SOURCE TARGET: the fair limit of a crash-safe rewrite, for the benchmarks:
// copies SOURCE to a temporary file beside TARGET through one buffer, syncs it, renames it over
// TARGET and syncs the folder.
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

bool WriteAll(int fd, const char* data, ssize_t size) {
    while (size > 0) {
        // write may take fewer bytes than asked, so the rest is offered again. A result of 0
        // counts as a failure, as the loop could otherwise run forever.
        const ssize_t done = ::write(fd, data, static_cast<size_t>(size));
        if (done <= 0) {
            return false;
        }
        data += done;
        size -= done;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: qvagg-durable-copy SOURCE TARGET\n");
        return 2;
    }
    const std::string target = argv[2];
    // In the same folder as the target, since rename does not work across file systems.
    const std::string temporary = target + ".copy-tmp";
    const std::size_t slash = target.rfind('/');
    // Keeps the slash, so that a target such as /file gives the folder / and not an empty name.
    const std::string folder = slash == std::string::npos ? "." : target.substr(0, slash + 1);
    const int in = ::open(argv[1], O_RDONLY);
    const int out = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0) {
        std::perror("open");
        return 1;
    }
    constexpr std::size_t BufferSize = 1 << 20;
    // aligned_alloc wants a size that is a multiple of the alignment; 1 MiB is 256 times 4096.
    char* buffer = static_cast<char*>(std::aligned_alloc(4096, BufferSize));
    for (;;) {
        const ssize_t got = ::read(in, buffer, BufferSize);
        if (got < 0) {
            std::perror("read");
            return 1;
        }
        if (got == 0) {
            break;
        }
        if (!WriteAll(out, buffer, got)) {
            std::perror("write");
            return 1;
        }
    }
    std::free(buffer);
    const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    // The order carries the crash safety: the data is synced before the rename gives it the
    // target's name, and syncing the folder then makes the rename itself last. A failure before
    // the rename leaves the old target in place.
    if (::fsync(out) != 0 || ::close(out) != 0 || ::close(in) != 0 ||
        ::rename(temporary.c_str(), target.c_str()) != 0 || folderFd < 0 ||
        ::fsync(folderFd) != 0) {
        std::perror("durable copy");
        return 1;
    }
    ::close(folderFd);
    return 0;
}
