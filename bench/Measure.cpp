// qvagg-measure [--err pipe|terminal] RESULT COMMAND [ARG...]: runs the command and writes
// "SECONDS PEAK_RSS_KIB" to RESULT; exits with the command's status. The command's output goes
// where ours goes; with --err, its standard error goes to a pipe or to a pseudo-terminal of
// ours first, whose reading end copies it on to our standard error, as a shell pipe or a
// terminal would take it.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The two ends of the channel for the child's standard error; false when it cannot be made.
bool OpenChannel(const char* kind, int& reading, int& writing) {
    if (std::strcmp(kind, "pipe") == 0) {
        int ends[2];
        if (::pipe(ends) != 0) {
            return false;
        }
        reading = ends[0];
        writing = ends[1];
        return true;
    }
    if (std::strcmp(kind, "terminal") == 0) {
        reading = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (reading < 0 || ::grantpt(reading) != 0 || ::unlockpt(reading) != 0) {
            return false;
        }
        const char* name = ::ptsname(reading);
        writing = name != nullptr ? ::open(name, O_RDWR | O_NOCTTY) : -1;
        return writing >= 0;
    }
    return false;
}

} // namespace

int main(int argc, char** argv) {
    int first = 1;
    const char* channel = nullptr;
    if (argc > 2 && std::strcmp(argv[1], "--err") == 0) {
        channel = argv[2];
        first = 3;
    }
    if (argc < first + 2) {
        std::fprintf(stderr,
                     "usage: qvagg-measure [--err pipe|terminal] RESULT COMMAND [ARG...]\n");
        return 2;
    }
    int reading = -1;
    int writing = -1;
    if (channel != nullptr && !OpenChannel(channel, reading, writing)) {
        std::fprintf(stderr, "qvagg-measure: cannot open a %s\n", channel);
        return 2;
    }
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = ::fork();
    if (child < 0) {
        std::perror("fork");
        return 2;
    }
    if (child == 0) {
        if (writing >= 0) {
            ::dup2(writing, STDERR_FILENO);
            ::close(writing);
            ::close(reading);
        }
        ::execvp(argv[first + 1], argv + first + 1);
        std::perror(argv[first + 1]);
        ::_exit(127);
    }
    if (writing >= 0) {
        ::close(writing);
        // Read until the child's end: end of file on a pipe, an error (EIO) on a terminal.
        char block[65536];
        for (;;) {
            const ssize_t got = ::read(reading, block, sizeof block);
            if (got <= 0) {
                break;
            }
            if (::write(STDERR_FILENO, block, static_cast<std::size_t>(got)) < 0) {
                break;
            }
        }
        ::close(reading);
    }
    int status = 0;
    rusage usage{};
    while (::wait4(child, &status, 0, &usage) < 0) {
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    std::FILE* result = std::fopen(argv[first], "w");
    if (result == nullptr) {
        std::perror(argv[first]);
        return 2;
    }
    std::fprintf(result, "%.3f %ld\n", elapsed.count(), static_cast<long>(usage.ru_maxrss));
    std::fclose(result);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
