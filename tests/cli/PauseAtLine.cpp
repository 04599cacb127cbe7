// Preloaded into qvagg by the tests that change files under a running command: the process
// stops itself (SIGSTOP) right after it printed, for the first time, the line that
// QV_PAUSE_AT_LINE names to standard error. The test then makes its change at exactly that point
// between two steps and lets the process go on. qvagg prints its lines with fwrite and fputc.
#include <dlfcn.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

char Pending[4096];
std::size_t Length = 0;
bool TooLong = false;
bool Stopped = false;

void EndOfLine() {
    const char* wanted = std::getenv("QV_PAUSE_AT_LINE");
    if (!Stopped && !TooLong && wanted != nullptr && std::strlen(wanted) == Length &&
        std::memcmp(wanted, Pending, Length) == 0) {
        Stopped = true;
        std::fflush(stderr);
        std::raise(SIGSTOP);
    }
    Length = 0;
    TooLong = false;
}

void Note(const char* bytes, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        if (bytes[i] == '\n') {
            EndOfLine();
        } else if (Length < sizeof Pending) {
            Pending[Length++] = bytes[i];
        } else {
            TooLong = true;
        }
    }
}

template <typename TFunction> TFunction Next(const char* name) {
    return reinterpret_cast<TFunction>(dlsym(RTLD_NEXT, name));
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
