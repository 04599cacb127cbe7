#include "tests/cli/QvaggRun.h"

#include "tests/support/TempFolder.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qvtest {

namespace {

std::string ReadText(const std::string& path) {
    const TBytes bytes = ReadBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

// In the child: only async-signal-safe calls until exec.
[[noreturn]] void ExecQvagg(char* const* argv, const char* outPath, const char* errPath,
                            const TQvaggLimits& limits) {
    const int out = ::open(outPath, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = ::open(errPath, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (out < 0 || err < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0) {
        ::_exit(127);
    }
    if (limits.FileSize) {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{};
        limit.rlim_cur = *limits.FileSize;
        limit.rlim_max = *limits.FileSize;
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
            ::_exit(127);
        }
    }
    ::execv(argv[0], argv);
    ::_exit(127);
}

// A sanitizer that finds a fault in qvagg exits with 1 by default, which a test would take
// for a reported problem; make it end the child with a signal instead.
void SanitizersAbort() {
    static const bool done = [] {
        for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS"}) {
            const char* old = std::getenv(name);
            std::string options = old != nullptr ? std::string(old) + ":" : std::string();
            ::setenv(name, (options + "abort_on_error=1:halt_on_error=1").c_str(), 1);
        }
        return true;
    }();
    (void)done;
}

} // namespace

TQvaggResult RunQvagg(const std::vector<std::string>& args, const TQvaggLimits& limits) {
    TTempFolder outputs;
    const std::string outPath = outputs.File("stdout");
    const std::string errPath = outputs.File("stderr");
    SanitizersAbort();
    // Prepared before the fork, so that the child allocates nothing.
    std::vector<std::string> words{QVAGG_PATH};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    const pid_t child = ::fork();
    if (child < 0) {
        throw std::runtime_error("fork failed");
    }
    if (child == 0) {
        ExecQvagg(argv.data(), outPath.c_str(), errPath.c_str(), limits);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
    }
    TQvaggResult result;
    if (WIFEXITED(status)) {
        result.Status = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.Signal = WTERMSIG(status);
    }
    result.Out = ReadText(outPath);
    result.Err = ReadText(errPath);
    return result;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

std::vector<std::string> FolderListing(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace qvtest
