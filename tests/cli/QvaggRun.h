// Runs the real qvagg binary in a child process and collects what it did: to the end, killed
// after a delay, or stopped while it prints a given line so that the test can change files
// under it.
#pragma once

#include "archive/Road.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qvtest {

struct TQvaggResult {
    int Status = -1; // exit status; -1 when the process did not exit normally
    int Signal = 0;  // the signal that ended it, if one did
    std::string Out; // standard output, as bytes
    std::string Err; // standard error, as bytes
};

struct TQvaggLimits {
    // Largest file the child may write (RLIMIT_FSIZE); SIGXFSZ is ignored, so a write past it
    // fails as on a full disk.
    std::optional<std::uint64_t> FileSize;
    // Run the child as the unprivileged user of OtherUserId() when the tests run as root, so
    // that file and folder permissions bind it. Without root the child runs as the tester.
    bool AsOtherUser = false;
    // "NAME=value" words added to (or replacing in) the child's environment.
    std::vector<std::string> Environment;
    // With FileSize: leave SIGXFSZ as the system has it, so that only qvagg itself can keep a
    // write past the limit from ending it.
    bool DefaultFileSizeSignal = false;
    // Standard output and error both go to one terminal (a pseudo-terminal); Out gets what it
    // showed, with the terminal's line ends ("\r\n"), and Err stays empty.
    bool OnTerminal = false;
    // Standard input, output and error are closed when qvagg starts.
    bool ClosedStandardStreams = false;
    // Start the child with SIGINT ignored, as a shell without job control starts a background
    // job. Else SIGINT and SIGTERM are as the system gives them, however the tests were started.
    bool InterruptIgnored = false;
    // Run this bash script instead of qvagg, in a process group of its own, with the arguments
    // as $1, $2, ...: the shell loops and pipes of scripts. The script runs qvagg as "qvagg" (a
    // function that runs the binary with what the runner preloads).
    std::string ShellScript;
};

TQvaggResult RunQvagg(const std::vector<std::string>& args, const TQvaggLimits& limits = {});

// The two roads of repack, replace and add: qvagg's own, straight from the old archive, and the
// window's, through the work folder (--work-folder).
using ERoad = qv::ERoad;
inline constexpr ERoad BothRoads[] = {ERoad::Direct, ERoad::WorkFolder};
const char* NameOf(ERoad road);
// The end of a test case's name that tells its road: "_Direct", or none for the work folder's.
const char* RoadSuffix(ERoad road);
// The arguments of a run that takes the road (a command that does not rewrite has only one).
std::vector<std::string> OnRoad(ERoad road, std::vector<std::string> args);

// Starts qvagg and kills it with SIGKILL after delay, unless it ended before. Signal is SIGKILL
// when the kill ended it.
TQvaggResult RunQvaggKilledAfter(const std::vector<std::string>& args,
                                 std::chrono::microseconds delay, const TQvaggLimits& limits = {});

// Runs qvagg to its end, but kills it with SIGKILL when it is still running after limit (a run
// that blocks).
TQvaggResult RunQvaggWithin(const std::vector<std::string>& args, std::chrono::milliseconds limit,
                            const TQvaggLimits& limits = {});

// Runs qvagg so that it stops (SIGSTOP) right after it printed the first line equal to pauseLine
// to standard error, before it takes its next step; whilePaused is called then, with everything
// printed to standard error so far, and the child goes on. paused tells whether the line came.
TQvaggResult RunQvaggPausing(const std::vector<std::string>& args, const std::string& pauseLine,
                             const std::function<void(const std::string& errSoFar)>& whilePaused,
                             bool& paused, const TQvaggLimits& limits = {});

// As RunQvaggPausing, at each of lines (the first time each is printed, at a terminal as its row
// shows it, under the progress line too); whilePaused is called at every stop, and pauses tells
// how many came.
TQvaggResult RunQvaggPausingAtEach(const std::vector<std::string>& args,
                                   const std::vector<std::string>& lines,
                                   const std::function<void()>& whilePaused, int& pauses,
                                   const TQvaggLimits& limits = {});

// Where RunQvaggStopped stops qvagg: right after it printed Line to standard error, right
// before its first fsync of a file whose path holds SyncOf, or right after its first rename to
// a path that ends with RenamedTo. Exactly one is set.
struct TStopPoint {
    std::string Line;
    std::string SyncOf;
    std::string RenamedTo;
};

// Runs qvagg until it reaches the stop point; whilePaused is called then (with what it printed
// to standard error so far) and returns true to kill it there with SIGKILL, false to let it go
// on. reached tells whether the point came.
TQvaggResult RunQvaggStopped(const std::vector<std::string>& args, const TStopPoint& at,
                             const std::function<bool(const std::string& errSoFar)>& whilePaused,
                             bool& reached, const TQvaggLimits& limits = {});

// Runs qvagg so that it gets signal (SIGINT or SIGTERM) right after it printed line to standard
// error for the occurrence-th time (from 1), before it takes its next step. With a ShellScript
// in limits, the signal goes to the whole process group, as a terminal sends Ctrl+C.
TQvaggResult RunQvaggSignalledAt(const std::vector<std::string>& args, const std::string& line,
                                 int occurrence, int signal, const TQvaggLimits& limits = {});

// qvagg started and left running while the test goes on.
class TQvaggProcess {
public:
    explicit TQvaggProcess(const std::vector<std::string>& args, const TQvaggLimits& limits = {});
    TQvaggProcess(const TQvaggProcess&) = delete;
    TQvaggProcess& operator=(const TQvaggProcess&) = delete;
    ~TQvaggProcess();
    int Pid() const;
    // Waits for its end.
    TQvaggResult Finish();

private:
    struct TState;
    TState* State;
};

// The user that AsOtherUser runs the child as (the tester's own user when not root), and
// hands the given files and folders (recursively) to that user.
unsigned OtherUserId();
void GiveToOtherUser(const std::string& path);

// A message as qvagg shows it: after its name, and a failure of the system with the system's
// reason after it ("qvagg: Cannot open x.agg: No such file or directory").
inline std::string Message(const std::string& text, const std::string& reason = {}) {
    return "qvagg: " + text + (reason.empty() ? "" : ": " + reason);
}

// Whether the standard error holds the message as qvagg shows it: after "qvagg: ", with or
// without the system's reason after it.
bool HasMessage(const std::string& err, const std::string& text);

// The lines of a text, without their line ends.
std::vector<std::string> Lines(const std::string& text);
bool HasLine(const std::string& text, const std::string& line);

// The names in a folder, sorted.
std::vector<std::string> FolderListing(const std::string& folder);

} // namespace qvtest
