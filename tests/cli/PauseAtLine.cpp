// Preloaded into qvagg by the tests that change files under a running command: the process
// stops itself (SIGSTOP) right after it printed, for the first time, the line that
// QV_PAUSE_AT_LINE names to standard error (several lines, one a line of it, stop it once each).
// The test then makes its change at exactly that point between two steps and lets the process
// go on. qvagg prints its lines with fwrite and fputc.
// Between lines, it stops right before the first fsync of a file whose path holds
// QV_PAUSE_AT_SYNC_OF, or right after the first rename whose new path ends with
// QV_PAUSE_AFTER_RENAME_TO. With QV_PAUSE_AT_OCCURRENCE the line stops it the n-th time it is
// printed; with QV_PAUSE_SIGNAL set to INT or TERM the process sends itself that signal at the
// line instead, as a user who presses Ctrl+C at that moment; with QV_PAUSE_SIGNAL_GROUP=1 too it
// goes to the whole process group, as the terminal sends it (to the shell that runs qvagg, too).
// Before it stops, it writes out what qvagg's standard error holds in its buffer, unless
// QV_PAUSE_UNFLUSHED is set: then the stop finds the buffer as qvagg left it, as a kill at that
// moment would. QV_NO_RENAME_EXCHANGE takes the exchange of two names away, QV_NO_HARD_LINKS
// second names (below).
#include <cerrno>
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <string>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// What qvagg gathered for standard error goes out before it stops, unless the test wants to see
// what a kill at this moment would leave.
void WriteOutBeforeStop() {
    if (std::getenv("QV_PAUSE_UNFLUSHED") == nullptr) {
        std::fflush(stderr);
    }
}

char Pending[4096];
std::size_t Length = 0;
bool TooLong = false;
// Of each wanted line, in their order: how often it came, and whether it stopped the process.
constexpr std::size_t MostLines = 16;
bool Stopped[MostLines] = {};
long Seen[MostLines] = {};

int SignalAtLine() {
    const char* name = std::getenv("QV_PAUSE_SIGNAL");
    if (name != nullptr && std::strcmp(name, "INT") == 0) {
        return SIGINT;
    }
    if (name != nullptr && std::strcmp(name, "TERM") == 0) {
        return SIGTERM;
    }
    return SIGSTOP;
}

long WantedOccurrence() {
    const char* text = std::getenv("QV_PAUSE_AT_OCCURRENCE");
    return text != nullptr && std::atol(text) > 0 ? std::atol(text) : 1;
}

void StopAtLine() {
    WriteOutBeforeStop();
    const char* group = std::getenv("QV_PAUSE_SIGNAL_GROUP");
    if (group != nullptr && std::strcmp(group, "1") == 0 && SignalAtLine() != SIGSTOP) {
        ::kill(0, SignalAtLine());
    } else {
        std::raise(SignalAtLine());
    }
}

void EndOfLine() {
    const char* wanted = std::getenv("QV_PAUSE_AT_LINE");
    for (std::size_t k = 0; !TooLong && wanted != nullptr && k < MostLines; ++k) {
        const char* end = std::strchr(wanted, '\n');
        const std::size_t length =
            end != nullptr ? static_cast<std::size_t>(end - wanted) : std::strlen(wanted);
        if (!Stopped[k] && length == Length && std::memcmp(wanted, Pending, Length) == 0 &&
            ++Seen[k] == WantedOccurrence()) {
            Stopped[k] = true;
            StopAtLine();
        }
        wanted = end != nullptr ? end + 1 : nullptr;
    }
    Length = 0;
    TooLong = false;
}

// At a terminal a line is what its row shows: a carriage return starts the row again and an
// erase (ESC [ K) shows nothing, so that a line written under the progress line is matched.
void Note(const char* bytes, std::size_t count) {
    static const bool terminal = ::isatty(STDERR_FILENO) == 1;
    static constexpr char Erase[] = "\033[K";
    constexpr std::size_t EraseLength = sizeof Erase - 1;
    for (std::size_t i = 0; i < count; ++i) {
        if (bytes[i] == '\n') {
            EndOfLine();
        } else if (terminal && bytes[i] == '\r') {
            Length = 0;
            TooLong = false;
        } else if (Length < sizeof Pending) {
            Pending[Length++] = bytes[i];
            if (terminal && Length >= EraseLength &&
                std::memcmp(Pending + Length - EraseLength, Erase, EraseLength) == 0) {
                Length -= EraseLength;
            }
        } else {
            TooLong = true;
        }
    }
}

template <typename TFunction> TFunction Next(const char* name) {
    return reinterpret_cast<TFunction>(dlsym(RTLD_NEXT, name));
}

bool SyncStopped = false;
bool RenameStopped = false;

void BeforeSync(int fd) {
    const char* wanted = std::getenv("QV_PAUSE_AT_SYNC_OF");
    if (SyncStopped || wanted == nullptr || *wanted == '\0') {
        return;
    }
    char path[4096];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t length = readlink(link.c_str(), path, sizeof path - 1);
    if (length > 0) {
        path[length] = '\0';
        if (std::strstr(path, wanted) != nullptr) {
            SyncStopped = true;
            WriteOutBeforeStop();
            std::raise(SIGSTOP);
        }
    }
}

void AfterRename(const char* to) {
    const char* wanted = std::getenv("QV_PAUSE_AFTER_RENAME_TO");
    if (RenameStopped || wanted == nullptr || *wanted == '\0' || to == nullptr) {
        return;
    }
    const std::size_t length = std::strlen(to);
    const std::size_t tail = std::strlen(wanted);
    if (length >= tail && std::strcmp(to + length - tail, wanted) == 0) {
        RenameStopped = true;
        WriteOutBeforeStop();
        std::raise(SIGSTOP);
    }
}

} // namespace

extern "C" std::size_t fwrite(const void* data, std::size_t size, std::size_t count,
                              std::FILE* stream) {
    using TFwrite = std::size_t (*)(const void*, std::size_t, std::size_t, std::FILE*);
    static const TFwrite next = Next<TFwrite>("fwrite");
    const std::size_t written = next(data, size, count, stream);
    if (stream == stderr) {
        Note(static_cast<const char*>(data), written * size);
    }
    return written;
}

extern "C" int fputc(int c, std::FILE* stream) {
    using TFputc = int (*)(int, std::FILE*);
    static const TFputc next = Next<TFputc>("fputc");
    const int result = next(c, stream);
    if (stream == stderr && result != EOF) {
        const char byte = static_cast<char>(c);
        Note(&byte, 1);
    }
    return result;
}

extern "C" int fsync(int fd) {
    using TFsync = int (*)(int);
    static const TFsync next = Next<TFsync>("fsync");
    BeforeSync(fd);
    return next(fd);
}

extern "C" int fdatasync(int fd) {
    using TFsync = int (*)(int);
    static const TFsync next = Next<TFsync>("fdatasync");
    BeforeSync(fd);
    return next(fd);
}

extern "C" int rename(const char* from, const char* to) {
    using TRename = int (*)(const char*, const char*);
    static const TRename next = Next<TRename>("rename");
    const int result = next(from, to);
    if (result == 0) {
        AfterRename(to);
    }
    return result;
}

extern "C" int renameat(int fromFolder, const char* from, int toFolder, const char* to) {
    using TRenameAt = int (*)(int, const char*, int, const char*);
    static const TRenameAt next = Next<TRenameAt>("renameat");
    const int result = next(fromFolder, from, toFolder, to);
    if (result == 0 && to != nullptr && to[0] != '/' && toFolder != AT_FDCWD) {
        // A name relative to a folder's handle: matched as the path it stands for.
        char folder[4096];
        const std::string link = "/proc/self/fd/" + std::to_string(toFolder);
        const ssize_t length = readlink(link.c_str(), folder, sizeof folder - 1);
        if (length > 0) {
            AfterRename((std::string(folder, static_cast<std::size_t>(length)) + "/" + to).c_str());
            return result;
        }
    }
    if (result == 0) {
        AfterRename(to);
    }
    return result;
}

// With QV_NO_RENAME_EXCHANGE set, the exchange of two names is refused as by a file system that
// has none (EINVAL), so that the road without it runs.
extern "C" int renameat2(int fromFolder, const char* from, int toFolder, const char* to,
                         unsigned int flags) {
    using TRenameAt2 = int (*)(int, const char*, int, const char*, unsigned int);
    static const TRenameAt2 next = Next<TRenameAt2>("renameat2");
    const char* noExchange = std::getenv("QV_NO_RENAME_EXCHANGE");
    if ((flags & RENAME_EXCHANGE) != 0 && noExchange != nullptr && *noExchange != '\0') {
        errno = EINVAL;
        return -1;
    }
    const int result = next(fromFolder, from, toFolder, to, flags);
    if (result == 0) {
        AfterRename(to);
    }
    return result;
}

// With QV_NO_HARD_LINKS set, a second name is refused as by a file system that has none (EPERM),
// so that the copies made in their place are used.
static bool NoHardLinks() {
    const char* noLinks = std::getenv("QV_NO_HARD_LINKS");
    return noLinks != nullptr && *noLinks != '\0';
}

extern "C" int link(const char* from, const char* to) {
    using TLink = int (*)(const char*, const char*);
    static const TLink next = Next<TLink>("link");
    if (NoHardLinks()) {
        errno = EPERM;
        return -1;
    }
    return next(from, to);
}

extern "C" int linkat(int fromFolder, const char* from, int toFolder, const char* to, int flags) {
    using TLinkAt = int (*)(int, const char*, int, const char*, int);
    static const TLinkAt next = Next<TLinkAt>("linkat");
    if (NoHardLinks()) {
        errno = EPERM;
        return -1;
    }
    return next(fromFolder, from, toFolder, to, flags);
}
