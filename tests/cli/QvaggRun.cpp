/*
 * Runs the qvagg binary, or a bash script that calls it, in a forked child under chosen limits and
 * turns its wait status and output into a result. The argument and environment arrays are built in
 * the parent; the child then redirects its output to files or a pseudo-terminal, applies the
 * limits and execs. The run functions share this start and differ in how they wait: to the end,
 * with a kill after a delay or deadline, or in a loop that answers each stop with SIGCONT or
 * SIGKILL. Stops and signals at a printed line are asked for through environment variables that go
 * along with a preloaded library. The final output is read only after the child has been reaped,
 * which may happen once per child.
 */
#include "tests/cli/QvaggRun.h"

#include "tests/support/TempFolder.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <grp.h>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// POSIX leaves this declaration to the program; TChildSetup walks the array to pass the inherited
// variables on.
extern char** environ;

namespace qvtest {

namespace {

namespace fs = std::filesystem;

// The conventional unprivileged user and group.
constexpr unsigned NobodyId = 65534;

std::string ReadText(const std::string& path) {
    const TBytes bytes = ReadBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

// A sanitizer that finds a fault in qvagg exits with 1 by default, which a test would take
// for a reported problem; make it end the child with a signal instead.
void SanitizersAbort() {
    // The static makes this run once per test process. It changes the process's own environment,
    // which children inherit through environ, and it guarantees that a later
    // getenv("ASAN_OPTIONS") is not null.
    static const bool done = [] {
        for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS"}) {
            const char* old = std::getenv(name);
            // Existing options are kept in front, so the two added ones win: "detect_leaks=0"
            // becomes "detect_leaks=0:abort_on_error=1:halt_on_error=1".
            std::string options = old != nullptr ? std::string(old) + ":" : std::string();
            ::setenv(name, (options + "abort_on_error=1:halt_on_error=1").c_str(), 1);
        }
        return true;
    }();
    (void)done;
}

// The other user may not reach the build tree (a clone in a private folder, root's home): it
// runs a copy of qvagg in a folder that anyone may enter.
const std::string& QvaggForOtherUser() {
    // Declared before path, whose initializer puts the copy in it. Both live until the test
    // process ends, so the binary is copied once and later runs share it.
    static const TTempFolder folder;
    static const std::string path = [] {
        const std::string copy = folder.File("qvagg");
        fs::copy_file(QVAGG_PATH, copy, fs::copy_options::overwrite_existing);
        // Mode 0755: the other user needs the execute bit on the folder to get to the copy, and on
        // the copy to run it.
        const fs::perms open = fs::perms::owner_all | fs::perms::group_read |
                               fs::perms::group_exec | fs::perms::others_read |
                               fs::perms::others_exec;
        fs::permissions(folder.Path(), open);
        fs::permissions(copy, open);
        return copy;
    }();
    return path;
}

// Everything the child needs, prepared before the fork so that the child allocates nothing.
class TChildSetup {
public:
    TChildSetup(const std::vector<std::string>& args, const TQvaggLimits& limits) : Limits(limits) {
        // Must come before environ is read below, or the first child would miss the sanitizer
        // options.
        SanitizersAbort();
        const std::string qvagg =
            limits.AsOtherUser && ::geteuid() == 0 ? QvaggForOtherUser() : std::string(QVAGG_PATH);
        if (limits.ShellScript.empty()) {
            Words.push_back(qvagg);
        } else {
            // The preloaded library goes into qvagg only, through the function qvagg.
            const std::string function =
                "qvagg() { LD_PRELOAD=\"${QVAGG_PRELOAD-}\" \"$QVAGG\" \"$@\"; }\n";
            // With bash -c the word after the script text becomes $0, so "script" fills that place
            // and the test's arguments start at $1.
            Words.insert(Words.end(),
                         {QV_BASH_PATH, "-c", function + limits.ShellScript, "script"});
        }
        Words.insert(Words.end(), args.begin(), args.end());
        std::vector<std::string> environment = limits.Environment;
        if (!limits.ShellScript.empty()) {
            // For a script, "LD_PRELOAD=/x.so" turns into "QVAGG_PRELOAD=/x.so", so bash and the
            // other commands in the script start without the library.
            for (std::string& word : environment) {
                if (word.rfind("LD_PRELOAD=", 0) == 0) {
                    word = "QVAGG_PRELOAD=" + word.substr(word.find('=') + 1);
                }
            }
        }
        for (char** var = environ; *var != nullptr; ++var) {
            const std::string word = *var;
            const std::string name = word.substr(0, word.find('='));
            // Names are compared up to the '=': with "HOME=/tmp" in limits, an inherited
            // "HOME=/root" is dropped, so that the child does not get the name twice.
            const bool replaced =
                std::any_of(environment.begin(), environment.end(),
                            [&](const std::string& w) { return w.substr(0, w.find('=')) == name; });
            if (!replaced) {
                EnvWords.push_back(word);
            }
        }
        EnvWords.insert(EnvWords.end(), environment.begin(), environment.end());
        if (!limits.ShellScript.empty()) {
            EnvWords.push_back("QVAGG=" + qvagg);
        }
        // Pointers are taken only now that Words and EnvWords are complete: a later push_back
        // could move the strings and leave the pointers dangling.
        for (std::string& word : Words) {
            Argv.push_back(word.data());
        }
        // execve finds the end of each array by its null pointer.
        Argv.push_back(nullptr);
        for (std::string& word : EnvWords) {
            Envp.push_back(word.data());
        }
        Envp.push_back(nullptr);
    }

    // In the child: only async-signal-safe calls until exec. out and err are the descriptors
    // that become standard output and standard error.
    [[noreturn]] void Exec(int out, int err) const {
        // dup2 leaves descriptors 1 and 2 open across exec, while the originals are close-on-exec
        // and vanish there. Status 127 stands for any failure before or at exec.
        if (out < 0 || err < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0) {
            ::_exit(127);
        }
        // The new group's id is the child's pid, so a signal sent to the whole group reaches the
        // shell and its children but not the test runner.
        if (!Limits.ShellScript.empty() && ::setpgid(0, 0) != 0) {
            ::_exit(127);
        }
        // An ignored signal stays ignored across exec, so the default has to be set explicitly in
        // case the tests themselves were started with it ignored.
        std::signal(SIGINT, Limits.InterruptIgnored ? SIG_IGN : SIG_DFL);
        std::signal(SIGTERM, SIG_DFL);
        // Comes after the dup2 calls, since it has to close the redirected output as well.
        if (Limits.ClosedStandardStreams) {
            ::close(0);
            ::close(1);
            ::close(2);
        }
        // With SIGXFSZ ignored, a write past the limit fails with EFBIG instead of ending the
        // process. The hard limit is lowered too, so an unprivileged child cannot raise it again.
        if (Limits.FileSize) {
            std::signal(SIGXFSZ, Limits.DefaultFileSizeSignal ? SIG_DFL : SIG_IGN);
            rlimit limit{};
            limit.rlim_cur = *Limits.FileSize;
            limit.rlim_max = *Limits.FileSize;
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
                ::_exit(127);
            }
        }
        // The user id goes last: once it is given up, the process may no longer change its groups.
        if (Limits.AsOtherUser && ::geteuid() == 0) {
            if (::setgroups(0, nullptr) != 0 || ::setgid(NobodyId) != 0 ||
                ::setuid(NobodyId) != 0) {
                ::_exit(127);
            }
        }
        ::execve(Argv[0], Argv.data(), Envp.data());
        ::_exit(127);
    }

private:
    // Only a reference, so the limits must outlive the setup; TStartedQvagg uses it within its
    // constructor alone.
    const TQvaggLimits& Limits;
    std::vector<std::string> Words;
    std::vector<std::string> EnvWords;
    std::vector<char*> Argv;
    std::vector<char*> Envp;
};

// Returns 0 in the child and the child's pid in the parent. A failed fork makes no child, so the
// exception is thrown in the parent only.
pid_t Fork() {
    const pid_t child = ::fork();
    if (child < 0) {
        throw std::runtime_error("fork failed");
    }
    return child;
}

// Waits until the child ends or (with WUNTRACED) stops; the wait status.
int WaitFor(pid_t child, int options = 0) {
    int status = 0;
    // A signal to the test process can interrupt the wait, which is then simply repeated. Any
    // other error throws, such as waiting for a child that was already reaped.
    while (::waitpid(child, &status, options) < 0) {
        if (errno != EINTR) {
            throw std::runtime_error("waitpid failed");
        }
    }
    return status;
}

// Opened by the parent, so that the file is there even when the child is killed before exec.
int OpenOutput(const std::string& path) {
    // Permissions are checked at open, so a child that changes its user afterwards can still write
    // through the descriptor despite mode 0600. O_CLOEXEC keeps the descriptor itself out of the
    // program that is run.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        throw std::runtime_error("cannot create " + path);
    }
    return fd;
}

// One started qvagg, whose standard output and error go to files, or both to a terminal.
class TStartedQvagg {
public:
    TStartedQvagg(const std::vector<std::string>& args, const TQvaggLimits& limits) {
        // Needed only until the fork: the child works on its own copy of this memory, and the
        // parent may drop it when the constructor returns.
        const TChildSetup setup(args, limits);
        if (limits.OnTerminal) {
            StartOnTerminal(setup);
            return;
        }
        const int out = OpenOutput(Outputs.File("stdout"));
        const int err = OpenOutput(Outputs.File("stderr"));
        Child = Fork();
        // Exec does not return, so the child never runs the parent's code below.
        if (Child == 0) {
            setup.Exec(out, err);
        }
        ::close(out);
        ::close(err);
    }
    // The reader thread works through this, so the object has to stay where it was built.
    TStartedQvagg(const TStartedQvagg&) = delete;
    TStartedQvagg& operator=(const TStartedQvagg&) = delete;
    // Destroying a joinable std::thread would terminate the test program. The join also makes sure
    // that the thread is done with Shown before the members go.
    ~TStartedQvagg() {
        if (Reader.joinable()) {
            Reader.join();
        }
    }

    pid_t Pid() const { return Child; }
    // At a terminal everything it showed is read with its end, into Out.
    std::string ErrSoFar() const {
        // While the reader thread runs it may be appending to Shown, so nothing is read from
        // there; callbacks at a terminal get an empty text.
        return Reader.joinable() ? std::string() : ReadText(Outputs.File("stderr"));
    }

    // What the run did, from the wait status of its end.
    TQvaggResult Collect(int waitStatus) {
        // An exit with 1 gives Status 1 and Signal 0; an end by SIGKILL leaves Status at -1 and
        // sets Signal to 9.
        TQvaggResult result;
        if (WIFEXITED(waitStatus)) {
            result.Status = WEXITSTATUS(waitStatus);
        } else if (WIFSIGNALED(waitStatus)) {
            result.Signal = WTERMSIG(waitStatus);
        }
        // A joinable reader marks a terminal run. Shown may be read only after the join, when the
        // thread has taken in the last bytes.
        if (Reader.joinable()) {
            Reader.join();
            result.Out = Shown;
            return result;
        }
        result.Out = ReadText(Outputs.File("stdout"));
        result.Err = ErrSoFar();
        return result;
    }
    // Reaps the child, so it may be called once only; when the status is already at hand, Collect
    // is called directly.
    TQvaggResult Finish() { return Collect(WaitFor(Child)); }

private:
    void StartOnTerminal(const TChildSetup& setup) {
        // O_NOCTTY keeps the terminal from becoming the test process's controlling one, and
        // O_CLOEXEC keeps the master side out of the child.
        const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
            throw std::runtime_error("no pseudo-terminal");
        }
        // Opened before the fork so that the child inherits it. The parent closes its own copy
        // afterwards, or the reader would never see the end.
        const int terminal = ::open(::ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (terminal < 0) {
            throw std::runtime_error("cannot open the pseudo-terminal");
        }
        Child = Fork();
        if (Child == 0) {
            setup.Exec(terminal, terminal);
        }
        ::close(terminal);
        // Drained while the child runs, so that it never waits for room; ends when the child's
        // side is closed.
        Reader = std::thread([this, master] {
            char buffer[4096];
            for (;;) {
                // Once no process holds the other side open, the read returns 0 or fails (EIO on
                // Linux); either one ends the loop.
                const ssize_t got = ::read(master, buffer, sizeof buffer);
                if (got > 0) {
                    Shown.append(buffer, static_cast<std::size_t>(got));
                } else if (got < 0 && errno == EINTR) {
                    continue;
                } else {
                    break;
                }
            }
            ::close(master);
        });
    }

    TTempFolder Outputs;
    pid_t Child = -1;
    std::thread Reader;
    std::string Shown;
};

} // namespace

TQvaggResult RunQvagg(const std::vector<std::string>& args, const TQvaggLimits& limits) {
    return TStartedQvagg(args, limits).Finish();
}

TQvaggResult RunQvaggKilledAfter(const std::vector<std::string>& args,
                                 std::chrono::microseconds delay, const TQvaggLimits& limits) {
    // Taken before the start, so the delay includes the time for the setup and the fork.
    const auto start = std::chrono::steady_clock::now();
    TStartedQvagg run(args, limits);
    std::this_thread::sleep_until(start + delay);
    // Until it is reaped the child's pid cannot be taken by another process, so this reaches
    // either qvagg or its zombie.
    ::kill(run.Pid(), SIGKILL);
    return run.Finish();
}

TQvaggResult RunQvaggWithin(const std::vector<std::string>& args, std::chrono::milliseconds limit,
                            const TQvaggLimits& limits) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    TStartedQvagg run(args, limits);
    for (;;) {
        int status = 0;
        // WNOHANG returns 0 while the child is still running. When it returns the pid the child is
        // reaped, so the status goes straight to Collect, as a second wait would throw.
        const pid_t ended = ::waitpid(run.Pid(), &status, WNOHANG);
        if (ended == run.Pid()) {
            return run.Collect(status);
        }
        if (ended < 0 && errno != EINTR) {
            throw std::runtime_error("waitpid failed");
        }
        // Checked after the wait, so a child that has already ended is not counted as late. If it
        // ends just before the kill, Finish still reports its own exit status.
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(run.Pid(), SIGKILL);
            return run.Finish();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

TQvaggResult RunQvaggPausing(const std::vector<std::string>& args, const std::string& pauseLine,
                             const std::function<void(const std::string& errSoFar)>& whilePaused,
                             bool& paused, const TQvaggLimits& limits) {
    // The callback's constant false means that the child is always let go on.
    return RunQvaggStopped(
        args, TStopPoint{pauseLine, {}, {}},
        [&](const std::string& errSoFar) {
            whilePaused(errSoFar);
            return false;
        },
        paused, limits);
}

TQvaggResult RunQvaggSignalledAt(const std::vector<std::string>& args, const std::string& line,
                                 int occurrence, int signal, const TQvaggLimits& limits) {
    // Needed before the getenv below, which must not give null to std::string. RunStopping does
    // the same.
    SanitizersAbort();
    TQvaggLimits signalled = limits;
    signalled.Environment.push_back("LD_PRELOAD=" QV_PAUSE_AT_LINE_LIBRARY);
    signalled.Environment.push_back("QV_PAUSE_AT_LINE=" + line);
    signalled.Environment.push_back("QV_PAUSE_AT_OCCURRENCE=" + std::to_string(occurrence));
    // Any signal other than SIGTERM is passed on as INT.
    signalled.Environment.push_back(std::string("QV_PAUSE_SIGNAL=") +
                                    (signal == SIGTERM ? "TERM" : "INT"));
    if (!limits.ShellScript.empty()) {
        signalled.Environment.push_back("QV_PAUSE_SIGNAL_GROUP=1");
    }
    // AddressSanitizer wants its runtime first among the libraries; the preloaded one is.
    signalled.Environment.push_back("ASAN_OPTIONS=" + std::string(std::getenv("ASAN_OPTIONS")) +
                                    ":verify_asan_link_order=0");
    return RunQvagg(args, signalled);
}

namespace {

// Runs qvagg with the stop points of at (Line may hold several lines, one a line of it); onStop
// is called at each stop and returns true to kill it there.
TQvaggResult RunStopping(const std::vector<std::string>& args, const TStopPoint& at,
                         const std::function<bool(const std::string& errSoFar)>& onStop,
                         const TQvaggLimits& limits) {
    SanitizersAbort();
    TQvaggLimits pausing = limits;
    pausing.Environment.push_back("LD_PRELOAD=" QV_PAUSE_AT_LINE_LIBRARY);
    if (!at.Line.empty()) {
        pausing.Environment.push_back("QV_PAUSE_AT_LINE=" + at.Line);
    }
    pausing.Environment.push_back("QV_PAUSE_AT_SYNC_OF=" + at.SyncOf);
    pausing.Environment.push_back("QV_PAUSE_AFTER_RENAME_TO=" + at.RenamedTo);
    // AddressSanitizer wants its runtime first among the libraries; the preloaded one is.
    pausing.Environment.push_back("ASAN_OPTIONS=" + std::string(std::getenv("ASAN_OPTIONS")) +
                                  ":verify_asan_link_order=0");
    TStartedQvagg run(args, pausing);
    for (;;) {
        // WUNTRACED makes the wait return at a stop as well as at the end. An end has reaped the
        // child, so its status is collected without another wait.
        const int status = WaitFor(run.Pid(), WUNTRACED);
        if (!WIFSTOPPED(status)) {
            return run.Collect(status);
        }
        // SIGKILL works on a stopped process too, and the SIGCONT after it does no harm. The loop
        // then goes round once more and sees the end.
        if (onStop(run.ErrSoFar())) {
            ::kill(run.Pid(), SIGKILL);
        }
        ::kill(run.Pid(), SIGCONT);
    }
}

} // namespace

TQvaggResult RunQvaggStopped(const std::vector<std::string>& args, const TStopPoint& at,
                             const std::function<bool(const std::string& errSoFar)>& whilePaused,
                             bool& reached, const TQvaggLimits& limits) {
    // Stays false when the run ends without a stop, which is how the caller learns that the point
    // never came.
    reached = false;
    return RunStopping(
        args, at,
        [&](const std::string& errSoFar) {
            // Only the first stop reaches the test's callback; at later ones the child just goes
            // on.
            if (reached) {
                return false;
            }
            reached = true;
            return whilePaused(errSoFar);
        },
        limits);
}

TQvaggResult RunQvaggPausingAtEach(const std::vector<std::string>& args,
                                   const std::vector<std::string>& lines,
                                   const std::function<void()>& whilePaused, int& pauses,
                                   const TQvaggLimits& limits) {
    // Joined with line feeds and none at the end: {"a", "b"} becomes "a\nb".
    std::string wanted;
    for (const std::string& line : lines) {
        wanted += (wanted.empty() ? "" : "\n") + line;
    }
    pauses = 0;
    return RunStopping(
        args, TStopPoint{wanted, {}, {}},
        [&](const std::string&) {
            ++pauses;
            whilePaused();
            return false;
        },
        limits);
}

struct TQvaggProcess::TState {
    // Initialized in place from a temporary by C++17's guaranteed copy elision, as TStartedQvagg
    // can be neither copied nor moved.
    TStartedQvagg Run;
    bool Finished = false;
};

TQvaggProcess::TQvaggProcess(const std::vector<std::string>& args, const TQvaggLimits& limits)
    : State(new TState{TStartedQvagg(args, limits)}) {}

TQvaggProcess::~TQvaggProcess() {
    // After Finish the pid may belong to another process and a second wait would throw, so the
    // kill is for unfinished runs only. The wait after it leaves no zombie behind.
    if (!State->Finished) {
        ::kill(State->Run.Pid(), SIGKILL);
        State->Run.Finish();
    }
    delete State;
}

int TQvaggProcess::Pid() const {
    return State->Run.Pid();
}

TQvaggResult TQvaggProcess::Finish() {
    // Set before the wait, so that the destructor does not wait again if Finish throws.
    State->Finished = true;
    return State->Run.Finish();
}

unsigned OtherUserId() {
    // Follows the same condition as the child's change of user, so the id matches the one it runs
    // with.
    return ::geteuid() == 0 ? NobodyId : ::geteuid();
}

void GiveToOtherUser(const std::string& path) {
    if (::geteuid() != 0) {
        return;
    }
    // lchown changes a symbolic link itself, not the file it points to.
    if (::lchown(path.c_str(), NobodyId, NobodyId) != 0) {
        throw std::runtime_error("cannot hand " + path + " to the other user");
    }
    std::error_code ec;
    // symlink_status does not follow links, so a link to a folder is not descended into and files
    // outside the tree keep their owner. On an error the path counts as no folder.
    if (fs::is_directory(fs::symlink_status(path, ec))) {
        for (const auto& entry : fs::directory_iterator(path)) {
            GiveToOtherUser(entry.path().string());
        }
    }
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    // "a\n\nb\n" gives "a", "" and "b": empty lines are kept, a final line end adds none, and an
    // empty text gives no lines.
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

bool HasMessage(const std::string& err, const std::string& text) {
    const std::string shown = Message(text);
    for (const std::string& line : Lines(err)) {
        // The ": " must follow directly: "Cannot open x.agg" matches "qvagg: Cannot open x.agg: No
        // such file or directory" but not "qvagg: Cannot open x.agg2".
        if (line == shown || line.rfind(shown + ": ", 0) == 0) {
            return true;
        }
    }
    return false;
}

bool HasLine(const std::string& text, const std::string& line) {
    const std::vector<std::string> lines = Lines(text);
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

std::vector<std::string> FolderListing(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    // Folder iteration has no defined order; sorting lets tests compare the list with a fixed one.
    std::sort(names.begin(), names.end());
    return names;
}

const char* NameOf(ERoad road) {
    return road == ERoad::Direct ? "Direct" : "WorkFolder";
}

const char* RoadSuffix(ERoad road) {
    return road == ERoad::Direct ? "_Direct" : "";
}

std::vector<std::string> OnRoad(ERoad road, std::vector<std::string> args) {
    // Only the commands that rewrite the archive have two roads; the others take no
    // --work-folder.
    const std::vector<std::string> rewriting = {"repack", "replace", "add",   "update",
                                                "remove", "rename",  "create"};
    // Only the first word is looked up, so args must begin with the command: {"add", "x.agg"}
    // becomes {"--work-folder", "add", "x.agg"}. With an option in front the arguments come back
    // unchanged.
    if (road == ERoad::WorkFolder && !args.empty() &&
        std::find(rewriting.begin(), rewriting.end(), args.front()) != rewriting.end()) {
        args.insert(args.begin(), "--work-folder");
    }
    return args;
}

} // namespace qvtest
