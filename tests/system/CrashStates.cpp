/*
 * Runs a command under strace, replays its file-system calls on a model of the folder in memory,
 * and gathers the states that a power cut could leave. RecordCrashStates drives it: it snapshots
 * the folder, runs the command, parses the log into TCall records, and feeds them in order to a
 * TModel. The model keeps file contents and name changes apart, each with what has been made
 * durable so far, and after each call that matters it builds states into a map that drops
 * duplicates. At the end the fully replayed model must equal the folder on disk, or the run is
 * reported as a problem.
 */
#include "tests/system/CrashStates.h"

#include "tests/cli/QvaggRun.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <unordered_set>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qvtest {

namespace fs = std::filesystem;

namespace {

// The sets of two or more paths that share a key (a file's identity), in TFolderState's order.
template <typename Key>
std::vector<std::vector<std::string>> LinkedSets(const std::map<std::string, Key>& keys) {
    // Grouping walks the paths in map order, so each set comes out sorted by itself. The key is a
    // device and inode pair for a folder on disk and an index for the model.
    std::map<Key, std::vector<std::string>> byKey;
    for (const auto& [path, key] : keys) {
        byKey[key].push_back(path);
    }
    std::vector<std::vector<std::string>> sets;
    for (auto& [key, paths] : byKey) {
        if (paths.size() > 1) {
            sets.push_back(std::move(paths));
        }
    }
    // The sets came out in key order, and keys differ between a real folder and the model. Sorting
    // by path makes equal folders compare equal whatever their keys.
    std::sort(sets.begin(), sets.end());
    return sets;
}

} // namespace

// Walks the tree once. Paths are stored relative to root, so a state can be compared with, or
// written to, another root.
TFolderState ReadFolderState(const std::string& root) {
    TFolderState state;
    std::map<std::string, std::pair<dev_t, ino_t>> identities;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
        const std::string relative = fs::relative(entry.path(), root).string();
        if (entry.is_directory()) {
            state.Folders.push_back(relative);
        } else {
            state.Files[relative] = ReadBytes(entry.path().string());
            struct stat status {};
            // Device and inode number together identify a file; two paths with the same pair are
            // hard links. A path whose lstat fails is left out of Linked but keeps its content in
            // Files.
            if (::lstat(entry.path().c_str(), &status) == 0) {
                identities[relative] = {status.st_dev, status.st_ino};
            }
        }
    }
    // The directory iterator gives no fixed order, and TFolderState compares Folders as a
    // sequence.
    std::sort(state.Folders.begin(), state.Folders.end());
    state.Linked = LinkedSets(identities);
    return state;
}

// Folders come first, since the files and links are then put into them. Each path in Linked must
// also be a key of Files, at least the first of its set, whose content is the one written; at()
// throws otherwise.
void WriteFolderState(const std::string& root, const TFolderState& state) {
    fs::remove_all(root);
    fs::create_directories(root);
    for (const std::string& folder : state.Folders) {
        fs::create_directories(fs::path(root) / folder);
    }
    std::set<std::string> linked;
    for (const std::vector<std::string>& names : state.Linked) {
        WriteBytes((fs::path(root) / names[0]).string(), state.Files.at(names[0]));
        for (std::size_t i = 1; i < names.size(); ++i) {
            fs::create_hard_link(fs::path(root) / names[0], fs::path(root) / names[i]);
        }
        linked.insert(names.begin(), names.end());
    }
    for (const auto& [path, content] : state.Files) {
        // Linked names are in place already, written once through names[0] and then linked, so
        // just the single files are left.
        if (linked.count(path) == 0) {
            WriteBytes((fs::path(root) / path).string(), content);
        }
    }
}

bool CanTrace() {
    // Tracing a trivial command, rather than looking for the program, also gives false where
    // strace is installed but the system refuses to let it trace.
    return std::system("strace -qq -o /dev/null true >/dev/null 2>&1") == 0;
}

namespace {

// One traced call: its name, its arguments as strace wrote them, its result and, for a call
// that returns a descriptor, the path strace gave for it.
struct TCall {
    std::string Name;
    std::vector<std::string> Args;
    // Stays -1 for a call that failed or never returned; Replay lets such calls change nothing.
    long long Result = -1;
};

// strace -xx writes every byte of a string or a path as \xNN.
std::string Unescape(const std::string& text) {
    std::string bytes;
    std::size_t i = 0;
    while (i < text.size()) {
        // An escape needs three more characters after the backslash, so a shorter tail is copied
        // as it stands. For example \x61\x2f becomes "a/", four characters read for each byte.
        if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x') {
            bytes.push_back(static_cast<char>(std::stoi(text.substr(i + 2, 2), nullptr, 16)));
            i += 4;
        } else {
            bytes.push_back(text[i++]);
        }
    }
    return bytes;
}

// Splits at the commas outside brackets: "3, {x=1, y=2}, 5" gives "3", "{x=1, y=2}" and "5".
// Commas or brackets inside strings cannot disturb the depth, as the log has those bytes as \xNN.
std::vector<std::string> SplitArgs(const std::string& text) {
    std::vector<std::string> args;
    int depth = 0;
    std::string current;
    for (const char c : text) {
        if (c == '{' || c == '[' || c == '(') {
            ++depth;
        } else if (c == '}' || c == ']' || c == ')') {
            --depth;
        }
        if (c == ',' && depth == 0) {
            args.push_back(current);
            current.clear();
            continue;
        }
        // Drops the blanks that follow a separating comma; blanks within an argument are kept.
        if (!(c == ' ' && current.empty())) {
            current.push_back(c);
        }
    }
    if (!current.empty()) {
        args.push_back(current);
    }
    return args;
}

// The calls of a log written with -f -qq -y -xx, calls split between two lines joined again.
std::vector<TCall> ReadTrace(const std::string& log, std::string& problem) {
    // On a problem the calls read so far are returned, and the caller has to look at problem
    // before using them.
    std::vector<TCall> calls;
    std::ifstream in(log);
    std::map<std::string, std::string> unfinished; // by process id
    std::string line;
    while (std::getline(in, line)) {
        const std::size_t space = line.find(' ');
        if (space == std::string::npos) {
            continue;
        }
        // With -f and -o each line begins with the process id, which is what pairs the two halves
        // of a split call.
        const std::string pid = line.substr(0, space);
        std::string rest = line.substr(line.find_first_not_of(' ', space));
        const std::string cut = " <unfinished ...>";
        if (rest.size() > cut.size() &&
            rest.compare(rest.size() - cut.size(), cut.size(), cut) == 0) {
            unfinished[pid] = rest.substr(0, rest.size() - cut.size());
            // A descriptor is free for another thread's open once its close began.
            if (rest.rfind("close(", 0) == 0) {
                // The close is recorded at its start, with the result 0, so that an open by
                // another thread that reuses the number comes after it in the list. The six
                // characters skipped are "close(".
                calls.push_back({"close", SplitArgs(unfinished[pid].substr(6)), 0});
                // When the call resumes, this start and the rest join to "close(-1) = 0".
                // Descriptor -1 is never in the model's table, so the second record closes
                // nothing; without this it could drop the file that has taken the number
                // meanwhile.
                unfinished[pid] = "close(-1";
            }
            continue;
        }
        if (rest.rfind("<... ", 0) == 0) {
            const std::size_t resumed = rest.find(" resumed>");
            if (resumed == std::string::npos || unfinished.count(pid) == 0) {
                problem = "a resumed call without its start: " + line;
                return calls;
            }
            // The nine characters skipped are " resumed>", so the kept start and the remaining
            // arguments join into the line of an unsplit call.
            rest = unfinished[pid] + rest.substr(resumed + 9);
            unfinished.erase(pid);
        }
        // The result follows ") = ", with the blanks strace pads short lines with.
        std::size_t end = rest.rfind(" = ");
        // Walks back over the padding to the closing bracket. In "close(3)      = 0" the search
        // gives 13, the walk ends at 8, and the step below sets end to 7, the index of the
        // bracket.
        while (end != std::string::npos && end > 0 && rest[end - 1] == ' ') {
            --end;
        }
        end = end == std::string::npos || end == 0 || rest[end - 1] != ')' ? std::string::npos
                                                                           : end - 1;
        const std::size_t open = rest.find('(');
        if (open == std::string::npos || end == std::string::npos || end < open) {
            continue; // signals, exits
        }
        // Rebuilds the line without padding, so that the result always begins four characters
        // after end. The example above becomes "close(3) = 0", with the result at 11.
        rest = rest.substr(0, end) + ") = " + rest.substr(rest.find("= ", end) + 2);
        TCall call;
        call.Name = rest.substr(0, open);
        call.Args = SplitArgs(rest.substr(open + 1, end - open - 1));
        const std::string result = rest.substr(end + 4);
        // A result of "?" means that the call did not return. For "3<path>" atoll stops at the
        // bracket and gives 3; for "-1 ENOENT" it gives -1.
        call.Result = result.empty() || result[0] == '?' ? -1 : std::atoll(result.c_str());
        for (const std::string& arg : call.Args) {
            // strace puts "..." after the closing quote of a string longer than the -s limit.
            // Replaying such a write would lose bytes, so the whole log is refused.
            if (arg.size() >= 3 && arg.compare(arg.size() - 3, 3, "...") == 0 && arg[0] == '"') {
                problem = "a cut string in " + call.Name;
                return calls;
            }
        }
        calls.push_back(std::move(call));
    }
    return calls;
}

// What strace wrote for a descriptor: its number (AT_FDCWD as -100) and its path.
int DescriptorOf(const std::string& arg) {
    // atoi stops at the "<" before the path, so "5<path>" gives 5.
    return arg.rfind("AT_FDCWD", 0) == 0 ? AT_FDCWD : std::atoi(arg.c_str());
}
// The path between the angle brackets that -y adds, unescaped; empty when the argument has none.
std::string PathOf(const std::string& arg) {
    const std::size_t open = arg.find('<');
    const std::size_t close = arg.rfind('>');
    return open == std::string::npos || close == std::string::npos || close < open
               ? std::string()
               : Unescape(arg.substr(open + 1, close - open - 1));
}
// The bytes of a quoted string argument; an argument without quotes, such as NULL, gives an empty
// string.
std::string TextOf(const std::string& arg) {
    return arg.size() >= 2 && arg.front() == '"' && arg.back() == '"'
               ? Unescape(arg.substr(1, arg.size() - 2))
               : std::string();
}

// One step in the history of a file's content: either a new size, or Bytes laid over the content
// from Offset on.
struct TDataChange {
    bool Truncate = false;
    std::uint64_t Offset = 0; // the new size for a truncation
    std::string Bytes;
};

// A truncation may also lengthen the content. In both cases resize fills the gap with zero bytes,
// as a file system does for a hole: writing 3 bytes at offset 5 into 2 bytes gives 8, with zeros
// at 2 to 4.
void Apply(std::string& content, const TDataChange& change) {
    if (change.Truncate) {
        content.resize(change.Offset);
        return;
    }
    if (content.size() < change.Offset + change.Bytes.size()) {
        content.resize(change.Offset + change.Bytes.size());
    }
    std::copy(change.Bytes.begin(), change.Bytes.end(),
              content.begin() + static_cast<std::ptrdiff_t>(change.Offset));
}

// A file or folder apart from its names, so that hard links share one. TModel refers to it by
// index and never removes it, since a state in which an unlink was lost still needs the content.
struct TInode {
    bool Folder = false;
    std::string Durable;              // the content that the last fsync made durable
    std::vector<TDataChange> Pending; // the changes since
    // Durable with each change of Pending applied. Kept ready because an append has to know the
    // present size and a sync copies it.
    std::string Now;
};

// A change of names: Bind gives A to Inode, Unbind takes A away, Move renames A to B, Exchange
// swaps A and B.
struct TNameChange {
    enum class EKind { Bind, Unbind, Move, Exchange } Kind = EKind::Bind;
    // B stays empty for Bind and Unbind.
    std::string A, B;
    // Index into TModel::Inodes for a Bind, -1 for the other kinds, which take the inode from the
    // names they act on.
    int Inode = -1;
    std::set<std::string> UnsyncedFolders; // folders whose fsync it still waits for
    std::vector<std::size_t> After;        // the earlier changes it persists only with

    // The names that the change touches, from which Change derives both the folders to sync and
    // the links to earlier changes.
    std::vector<std::string> Names() const {
        return Kind == EKind::Move || Kind == EKind::Exchange ? std::vector<std::string>{A, B}
                                                              : std::vector<std::string>{A};
    }
};

// "a/b" gives "a" and "a" gives "", which is the model's name for the recorded folder itself.
std::string ParentOf(const std::string& path) {
    return fs::path(path).parent_path().string();
}

// True when a is b or a folder that holds b.
bool Covers(const std::string& a, const std::string& b) {
    // The slash check keeps "a" from covering "ab" while it covers "a/b"; the empty path covers
    // everything.
    return a == b || (b.size() > a.size() && b.compare(0, a.size(), a) == 0 &&
                      (a.empty() || b[a.size()] == '/'));
}

// The folder as a history: the names at the start, the name changes in call order, and for each
// inode its durable content with the changes since. A possible state is a choice of name changes
// to keep plus a number of pending data changes for each inode; Build turns such a choice into a
// TFolderState.
class TModel {
public:
    TModel(const std::string& root, const TFolderState& before) : Root(root) {
        // Inode 0 is the recorded folder itself, under the empty name, so that opening and syncing
        // it work as for other folders.
        Inodes.push_back({true, {}, {}, {}});
        Start[""] = 0;
        for (const std::string& folder : before.Folders) {
            Start[folder] = NewInode(true);
        }
        for (const auto& [path, content] : before.Files) {
            const int inode = NewInode(false);
            // What was there before the run counts as durable, with nothing pending.
            Inodes[static_cast<std::size_t>(inode)].Durable =
                Inodes[static_cast<std::size_t>(inode)].Now =
                    std::string(content.begin(), content.end());
            Start[path] = inode;
        }
        Names = Start;
    }

    std::string Problem;

    // Replays one call; true when it changed what a power cut may leave.
    bool Replay(const TCall& call, std::string& cwd) {
        const auto& a = call.Args;
        const std::string& name = call.Name;
        // Relative paths are resolved against a single working folder, so a change of it ends the
        // replay, even when the call itself failed.
        if (name == "chdir" || name == "fchdir") {
            Problem = "a change of the working folder";
            return false;
        }
        // A failed call left the folder as it was.
        if (call.Result < 0) {
            return false;
        }
        if (name == "openat" || name == "open" || name == "creat") {
            const bool at = name == "openat";
            const std::string path =
                Resolve(at ? a.at(0) : std::string(), TextOf(a.at(at ? 1 : 0)), cwd);
            // creat takes no flags argument; it acts as an open with these flags.
            const std::string flags = name == "creat" ? "O_CREAT|O_TRUNC" : a.at(at ? 2 : 1);
            return Open(path, flags, static_cast<int>(call.Result));
        }
        if (name == "mkdir" || name == "mkdirat") {
            const bool at = name == "mkdirat";
            const auto path =
                Inside(Resolve(at ? a.at(0) : std::string(), TextOf(a.at(at ? 1 : 0)), cwd));
            if (path) {
                Change(TNameChange::EKind::Bind, *path, {}, NewInode(true));
            }
            return path.has_value();
        }
        if (name == "write" || name == "pwrite64") {
            TOpen* file = Tracked(a.at(0));
            if (file == nullptr) {
                return false;
            }
            // A write may take fewer bytes than it was given, and just those it took reached the
            // file: with 10 bytes and a result of 4, the first 4 are kept.
            const std::string bytes =
                TextOf(a.at(1)).substr(0, static_cast<std::size_t>(call.Result));
            TInode& inode = Inodes[static_cast<std::size_t>(file->Inode)];
            std::uint64_t offset = file->Position;
            if (name == "pwrite64") {
                // pwrite64 carries its own offset and leaves the position alone. A plain write
                // starts at the position, or at the present end of the file under O_APPEND, and
                // moves the position past its bytes.
                offset = std::stoull(a.at(3));
            } else if (file->Append) {
                offset = inode.Now.size();
            }
            ChangeData(file->Inode, {false, offset, bytes});
            if (name == "write") {
                file->Position = offset + bytes.size();
            }
            return true;
        }
        if (name == "read" || name == "readv") {
            // Reads change no content, but the next plain write through this descriptor starts
            // where they stopped.
            if (TOpen* file = Tracked(a.at(0))) {
                file->Position += static_cast<std::uint64_t>(call.Result);
            }
            return false;
        }
        if (name == "lseek") {
            if (TOpen* file = Tracked(a.at(0))) {
                // The result of lseek is the new absolute position, whatever the call measured
                // from.
                file->Position = static_cast<std::uint64_t>(call.Result);
            }
            return false;
        }
        if (name == "ftruncate") {
            TOpen* file = Tracked(a.at(0));
            if (file != nullptr) {
                ChangeData(file->Inode, {true, std::stoull(a.at(1)), {}});
            }
            return file != nullptr;
        }
        // Syncing a file makes its content durable but not its name, and syncing a folder settles
        // names but no content. It returns true because the smallest state a cut may leave has now
        // grown.
        if (name == "fsync" || name == "fdatasync") {
            TOpen* file = Tracked(a.at(0));
            if (file == nullptr) {
                return false;
            }
            TInode& inode = Inodes[static_cast<std::size_t>(file->Inode)];
            if (inode.Folder) {
                SyncFolder(file->Path);
            } else {
                inode.Durable = inode.Now;
                inode.Pending.clear();
            }
            return true;
        }
        if (name == "syncfs" || name == "sync") {
            // Settles the content of each inode and each name change so far at once.
            for (TInode& inode : Inodes) {
                inode.Durable = inode.Now;
                inode.Pending.clear();
            }
            for (TNameChange& change : Changes) {
                change.UnsyncedFolders.clear();
            }
            return true;
        }
        if (name == "rename" || name == "renameat" || name == "renameat2") {
            const bool at = name != "rename";
            const auto from =
                Inside(Resolve(at ? a.at(0) : std::string(), TextOf(a.at(at ? 1 : 0)), cwd));
            const auto to =
                Inside(Resolve(at ? a.at(2) : std::string(), TextOf(a.at(at ? 3 : 1)), cwd));
            // With one end outside the folder, the file would enter or leave the model, which has
            // no change for that. With both ends outside, the call is ignored.
            if (from.has_value() != to.has_value()) {
                Problem = "a rename across the recorded folder";
                return false;
            }
            if (from) {
                const bool exchange =
                    name == "renameat2" && a.at(4).find("RENAME_EXCHANGE") != std::string::npos;
                Change(exchange ? TNameChange::EKind::Exchange : TNameChange::EKind::Move, *from,
                       *to, -1);
            }
            return from.has_value();
        }
        if (name == "link" || name == "linkat") {
            const bool at = name == "linkat";
            const auto from =
                Inside(Resolve(at ? a.at(0) : std::string(), TextOf(a.at(at ? 1 : 0)), cwd));
            const auto to =
                Inside(Resolve(at ? a.at(2) : std::string(), TextOf(a.at(at ? 3 : 1)), cwd));
            if (from.has_value() != to.has_value() || (from && Names.count(*from) == 0)) {
                Problem = "a link the record cannot follow";
                return false;
            }
            if (from) {
                // The new name gets the inode of the old one, so later writes through either show
                // in both, and Build reports them as linked.
                Change(TNameChange::EKind::Bind, *to, {}, Names[*from]);
            }
            return from.has_value();
        }
        if (name == "unlink" || name == "unlinkat" || name == "rmdir") {
            const bool at = name == "unlinkat";
            const auto path =
                Inside(Resolve(at ? a.at(0) : std::string(), TextOf(a.at(at ? 1 : 0)), cwd));
            if (path) {
                // Just the name goes. The inode keeps its content, for other links and for states
                // in which this change was lost.
                Change(TNameChange::EKind::Unbind, *path, {}, -1);
            }
            return path.has_value();
        }
        if (name == "close") {
            Open_.erase(DescriptorOf(a.at(0)));
            return false;
        }
        if (name == "dup" || name == "dup2" || name == "dup3" ||
            (name == "fcntl" && a.at(1).rfind("F_DUPFD", 0) == 0)) {
            if (TOpen* file = Tracked(a.at(0))) {
                const TOpen copy = *file;
                Open_[static_cast<int>(call.Result)] = copy;
            }
            return false;
        }
        // These calls have no counterpart in the model, so meeting one on a tracked descriptor is
        // a problem rather than a silent gap. The calls that take paths are refused wherever they
        // point.
        if (name == "writev" || name == "pwritev" || name == "pwritev2" || name == "truncate" ||
            name == "fallocate" || name == "copy_file_range" || name == "sendfile" ||
            name == "symlink" || name == "symlinkat") {
            if ((a.empty() || Tracked(a.at(0)) != nullptr) || name == "truncate" ||
                name == "symlink" || name == "symlinkat") {
                Problem = "a call the record does not follow: " + name;
            }
            return false;
        }
        // sync_file_range is traced and ends here: it counts as making nothing durable.
        return false;
    }

    // Every name and content as they are now, all calls applied.
    TFolderState Current() const {
        return Build(std::vector<bool>(Changes.size(), true),
                     [this](std::size_t inode) { return Inodes[inode].Pending.size(); });
    }

    // States that a power cut now may leave, at most a few dozen, into states.
    void AddCrashStates(std::mt19937& random, std::map<std::string, TFolderState>& states) const {
        // Each call adds at most 4 edge states, 2 for each name change not yet durable, and 8
        // random ones: with 3 such changes, at most 18 before duplicates fall out.
        const std::size_t count = Changes.size();
        // forced marks the name changes that every state must hold: those with no folder left to
        // sync, and the earlier ones they depend on.
        std::vector<bool> forced(count, false);
        for (std::size_t i = count; i-- > 0;) {
            if (Changes[i].UnsyncedFolders.empty() || forced[i]) {
                MarkWithEarlier(i, forced);
            }
        }
        // These choose how many pending changes each inode keeps: none gives the durable content,
        // all gives the present one.
        const auto none = [](std::size_t) { return std::size_t{0}; };
        const auto all = [this](std::size_t inode) { return Inodes[inode].Pending.size(); };
        std::vector<bool> every(count, true);
        // The four corners: the fewest or all of the name changes, each with the least or all of
        // the data. Names kept without data show, for instance, a renamed file whose content was
        // never synced.
        Keep(Build(forced, none), states);
        Keep(Build(forced, all), states);
        Keep(Build(every, none), states);
        Keep(Build(every, all), states);
        // Each name change kept alone (with what it needs), the rest lost.
        for (std::size_t i = 0; i < count; ++i) {
            if (!forced[i]) {
                std::vector<bool> kept = forced;
                MarkWithEarlier(i, kept);
                Keep(Build(kept, none), states);
                Keep(Build(kept, all), states);
            }
        }
        for (int draw = 0; draw < 8; ++draw) {
            std::vector<bool> kept = forced;
            for (std::size_t i = 0; i < count; ++i) {
                // After holds lower indexes alone, so each earlier change is already decided here.
                // A change is kept by a coin toss, and just if all it depends on is kept, which
                // preserves the history of each name.
                bool allowed = !kept[i] && random() % 2 == 0;
                for (const std::size_t earlier : Changes[i].After) {
                    allowed = allowed && kept[earlier];
                }
                kept[i] = kept[i] || allowed;
            }
            std::vector<std::size_t> prefix(Inodes.size());
            for (std::size_t inode = 0; inode < Inodes.size(); ++inode) {
                // Draws from 0 up to and including the number of pending changes: with 3 pending,
                // 0 to 3. Keeping a prefix means that a lost write takes the later ones of its
                // file with it.
                prefix[inode] = random() % (Inodes[inode].Pending.size() + 1);
            }
            Keep(Build(kept, [&](std::size_t inode) { return prefix[inode]; }), states);
        }
    }

private:
    // What a descriptor stands for. Path is the name it was opened by, which SyncFolder needs when
    // the descriptor is a folder's.
    struct TOpen {
        int Inode = -1;
        std::string Path;
        std::uint64_t Position = 0;
        bool Append = false;
    };

    // Growing the vector may move its elements, so no reference to an inode may be held across
    // this call.
    int NewInode(bool folder) {
        Inodes.push_back({folder, {}, {}, {}});
        return static_cast<int>(Inodes.size() - 1);
    }

    std::string Resolve(const std::string& folderArg, const std::string& name,
                        std::string& cwd) const {
        // An absolute name ignores the folder argument. Normalizing works on the text alone, since
        // at replay time the run is over and the path may be gone.
        if (!name.empty() && name[0] == '/') {
            return fs::path(name).lexically_normal().string();
        }
        std::string folder = folderArg.empty() ? cwd : PathOf(folderArg);
        // The path strace gives for AT_FDCWD is the caller's real working folder. It is kept for
        // later calls that have no folder argument, such as rename.
        if (!folderArg.empty() && DescriptorOf(folderArg) == AT_FDCWD && !folder.empty()) {
            cwd = folder;
        }
        return (fs::path(folder) / name).lexically_normal().string();
    }

    // The path relative to the recorded folder, when it lies in it.
    std::optional<std::string> Inside(std::string path) const {
        while (path.size() > 1 && path.back() == '/') {
            path.pop_back();
        }
        // The folder itself gets the empty path, the name of inode 0.
        if (path == Root) {
            return std::string();
        }
        // The slash check keeps a sibling out: with the root "/r", "/r2/x" is not inside and
        // "/r/x" gives "x".
        if (path.size() > Root.size() && path.compare(0, Root.size(), Root) == 0 &&
            path[Root.size()] == '/') {
            return path.substr(Root.size() + 1);
        }
        return std::nullopt;
    }

    // Null for a descriptor that does not lead into the recorded folder, such as the standard
    // output; callers then ignore the call.
    TOpen* Tracked(const std::string& arg) {
        const auto it = Open_.find(DescriptorOf(arg));
        return it == Open_.end() ? nullptr : &it->second;
    }

    bool Open(const std::string& full, const std::string& flags, int fd) {
        const auto path = Inside(full);
        if (!path) {
            // The number now stands for something outside, so an entry left under it must not
            // receive the writes to come.
            Open_.erase(fd);
            return false;
        }
        bool changed = false;
        if (Names.count(*path) == 0) {
            // The open succeeded, so the file exists. If the model lacks it, an earlier change was
            // missed and the states would be wrong.
            if (flags.find("O_CREAT") == std::string::npos) {
                Problem = "an open of a file the record does not know: " + *path;
                return false;
            }
            Change(TNameChange::EKind::Bind, *path, {}, NewInode(false));
            changed = true;
        } else if (flags.find("O_TRUNC") != std::string::npos) {
            // Emptying an existing file is a pending change like a write: until a sync, a cut may
            // still leave the old content.
            ChangeData(Names[*path], {true, 0, {}});
            changed = true;
        }
        Open_[fd] = {Names[*path], *path, 0, flags.find("O_APPEND") != std::string::npos};
        return changed;
    }

    // Changes of content go through here, so that Now stays equal to Durable with Pending applied.
    void ChangeData(int inode, const TDataChange& change) {
        TInode& file = Inodes[static_cast<std::size_t>(inode)];
        Apply(file.Now, change);
        file.Pending.push_back(change);
    }

    void Change(TNameChange::EKind kind, const std::string& a, const std::string& b, int inode) {
        TNameChange change;
        change.Kind = kind;
        change.A = a;
        change.B = b;
        change.Inode = inode;
        for (const std::string& name : change.Names()) {
            // A move between folders waits for both: after "a/x" goes to "b/x", a sync of "b"
            // alone does not yet make it durable.
            change.UnsyncedFolders.insert(ParentOf(name));
        }
        for (std::size_t i = 0; i < Changes.size(); ++i) {
            bool related = false;
            for (const std::string& mine : change.Names()) {
                for (const std::string& theirs : Changes[i].Names()) {
                    // Changes are tied when they touch the same name or one lies in the other's
                    // folder. Making "d" and then "d/f" ties the second to the first; "a" and "b"
                    // stay independent and may persist in either order.
                    related = related || Covers(mine, theirs) || Covers(theirs, mine);
                }
            }
            if (related) {
                change.After.push_back(i);
            }
        }
        // Names must follow at once, as the next call is resolved against it.
        ApplyName(change, Names);
        Changes.push_back(change);
    }

    void SyncFolder(const std::string& folder) {
        for (TNameChange& change : Changes) {
            change.UnsyncedFolders.erase(folder);
        }
    }

    static void ApplyName(const TNameChange& change, std::map<std::string, int>& names) {
        switch (change.Kind) {
        case TNameChange::EKind::Bind:
            names[change.A] = change.Inode;
            break;
        case TNameChange::EKind::Unbind:
            names.erase(change.A);
            break;
        case TNameChange::EKind::Move:
            // Without this check the lookup would add a missing A with the value 0, which is the
            // recorded folder's inode. A successful move also replaces whatever B named.
            if (names.count(change.A) != 0) {
                const int inode = names[change.A];
                names.erase(change.A);
                names[change.B] = inode;
            }
            break;
        case TNameChange::EKind::Exchange:
            if (names.count(change.A) != 0 && names.count(change.B) != 0) {
                std::swap(names[change.A], names[change.B]);
            }
            break;
        }
    }

    // Keeps change i and, through After, all it depends on. Stopping at a kept change is enough
    // because its earlier ones were marked with it, so kept must already be complete in this sense
    // on entry. The recursion ends, as After points backwards.
    void MarkWithEarlier(std::size_t i, std::vector<bool>& kept) const {
        if (kept[i]) {
            return;
        }
        kept[i] = true;
        for (const std::size_t earlier : Changes[i].After) {
            MarkWithEarlier(earlier, kept);
        }
    }

    TFolderState Build(const std::vector<bool>& kept,
                       const std::function<std::size_t(std::size_t)>& prefix) const {
        // Begins from the names before the run and applies the kept changes in call order.
        std::map<std::string, int> names = Start;
        for (std::size_t i = 0; i < Changes.size(); ++i) {
            if (kept[i]) {
                ApplyName(Changes[i], names);
            }
        }
        TFolderState state;
        std::map<std::string, int> fileInodes;
        for (const auto& [path, inode] : names) {
            // TFolderState lists what lies below the folder, not the folder itself.
            if (path.empty()) {
                continue;
            }
            const TInode& node = Inodes[static_cast<std::size_t>(inode)];
            if (node.Folder) {
                state.Folders.push_back(path);
                continue;
            }
            fileInodes[path] = inode;
            std::string content = node.Durable;
            // The prefix depends on the inode and not on the path, so hard links get the same
            // content in one state.
            const std::size_t upTo = prefix(static_cast<std::size_t>(inode));
            for (std::size_t k = 0; k < upTo; ++k) {
                Apply(content, node.Pending[k]);
            }
            state.Files[path] = TBytes(content.begin(), content.end());
        }
        state.Linked = LinkedSets(fileInodes);
        return state;
    }

    // Stores the state under a text that spells out all of it, so equal states from different
    // choices or moments collapse into one. The size written before the bytes keeps content from
    // being mistaken for the lines after it.
    static void Keep(TFolderState state, std::map<std::string, TFolderState>& states) {
        std::ostringstream key;
        for (const std::string& folder : state.Folders) {
            key << "d " << folder << '\n';
        }
        for (const auto& [path, content] : state.Files) {
            key << "f " << path << ' ' << content.size() << '\n';
            key.write(reinterpret_cast<const char*>(content.data()),
                      static_cast<std::streamsize>(content.size()));
        }
        for (const std::vector<std::string>& names : state.Linked) {
            key << "l";
            for (const std::string& name : names) {
                key << ' ' << name;
            }
            key << '\n';
        }
        states.emplace(key.str(), std::move(state));
    }

    // Absolute and canonical, without a slash at its end; Inside compares against it as text.
    std::string Root;
    std::vector<TInode> Inodes;
    // The names before the run, fixed once the constructor ends; Build starts from them.
    std::map<std::string, int> Start;
    // Start with all of Changes applied: the names as the running command sees them.
    std::map<std::string, int> Names;
    // In call order and only ever appended to, because TNameChange::After holds indexes into it.
    std::vector<TNameChange> Changes;
    // The open descriptors that lead into the recorded folder, by number.
    std::map<int, TOpen> Open_;
};

// Runs words[0] with the rest of words as its arguments in folder; its exit status.
int RunIn(const std::string& folder, std::vector<std::string> words) {
    const pid_t child = ::fork();
    if (child == 0) {
        // In the child: input and output go to /dev/null, so the command neither waits for the
        // terminal nor writes into the test's output.
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(null, 2);
        // _exit leaves without running the exit handlers or flushing the buffers copied from the
        // test process. 127 is the status a shell gives for a command it cannot run.
        if (::chdir(folder.c_str()) != 0) {
            ::_exit(127);
        }
        // execvp wants pointers to writable text with a null at the end. They point into words, so
        // words must not change after this.
        std::vector<char*> argv;
        for (std::string& word : words) {
            argv.push_back(word.data());
        }
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // -1 tells a child ended by a signal from each real exit status, which is 0 to 255.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int RunTraced(const std::string& root, const std::vector<std::string>& args,
              const std::string& log) {
    // The leak check of a sanitizer build stops the process's threads by ptrace, which strace
    // holds already: the traced run goes without it (the next command's run keeps it).
    const char* options = std::getenv("ASAN_OPTIONS");
    // Added after the caller's own options, with a colon between: "x=1" becomes
    // "x=1:detect_leaks=0".
    const std::string asan = std::string(options != nullptr ? options : "") +
                             (options != nullptr ? ":" : "") + "detect_leaks=0";
    // The parsing relies on these options: -f for the process ids, -y for the descriptor paths,
    // -xx for the \xNN bytes, and -s for strings whole up to 16 MiB. A call that Replay handles
    // must also be in the trace list, or it never reaches the log.
    std::vector<std::string> words = {
        "env",
        "ASAN_OPTIONS=" + asan,
        "strace",
        "-f",
        "-qq",
        "-y",
        "-xx",
        "-s",
        "16777216",
        "-o",
        log,
        "-e",
        "trace=open,openat,creat,mkdir,mkdirat,write,pwrite64,writev,pwritev,pwritev2,read,readv,"
        "lseek,ftruncate,truncate,fallocate,fsync,fdatasync,syncfs,sync,sync_file_range,rename,"
        "renameat,renameat2,link,linkat,unlink,unlinkat,rmdir,close,dup,dup2,dup3,fcntl,"
        "copy_file_range,sendfile,symlink,symlinkat,chdir,fchdir",
        QVAGG_PATH};
    words.insert(words.end(), args.begin(), args.end());
    return RunIn(root, words);
}

} // namespace

int RunQvaggIn(const std::string& folder, const std::vector<std::string>& args) {
    std::vector<std::string> words = {QVAGG_PATH};
    words.insert(words.end(), args.begin(), args.end());
    return RunIn(folder, words);
}

TRecordedRun RecordCrashStates(const std::string& root, const std::vector<std::string>& args,
                               unsigned seed) {
    TRecordedRun run;
    // strace reports descriptor paths as the kernel resolved them, so the root must be free of
    // symbolic links to match.
    const std::string canonical = fs::canonical(root).string();
    // The log lies beside the folder and not in it, so that it does not show up in After: "/t/x"
    // gives "/t/x.strace".
    const std::string log = canonical + ".strace";
    run.Before = ReadFolderState(canonical);
    run.Status = RunTraced(canonical, args, log);
    run.After = ReadFolderState(canonical);
    const std::vector<TCall> calls = ReadTrace(log, run.Problem);
    fs::remove(log);
    // On this and the later problems CrashStates and ExitStates stay empty, so a caller must look
    // at Problem first.
    if (!run.Problem.empty()) {
        return run;
    }
    TModel model(canonical, run.Before);
    std::mt19937 random(seed);
    std::map<std::string, TFolderState> states;
    std::string cwd = canonical;
    // A cut may come before the first call, so the untouched folder is a state too.
    model.AddCrashStates(random, states);
    for (const TCall& call : calls) {
        // States are built after each call that matters and not just at the end, because a later
        // sync or write rules out some that were possible before.
        if (model.Replay(call, cwd)) {
            model.AddCrashStates(random, states);
        }
        if (!model.Problem.empty()) {
            run.Problem = model.Problem;
            return run;
        }
    }
    TFolderState replayed = model.Current();
    std::sort(replayed.Folders.begin(), replayed.Folders.end());
    // With all changes kept, the model must give what the run really left, contents and links
    // included. A difference means that some change escaped the record, so no states are handed
    // out.
    if (!(replayed == run.After)) {
        run.Problem = "the record does not give the folder as the run left it:";
        for (const TFolderState* state : {&replayed, &run.After}) {
            run.Problem += state == &replayed ? " replayed" : " left";
            for (const auto& [path, content] : state->Files) {
                run.Problem += " " + path + "(" + std::to_string(content.size()) + ")";
            }
            for (const std::string& folder : state->Folders) {
                run.Problem += " " + folder + "/";
            }
        }
        return run;
    }
    // In the order of their keys, each state once.
    for (auto& [key, state] : states) {
        run.CrashStates.push_back(std::move(state));
    }
    // Every call is replayed: what a cut may leave now, it may leave at any time after the exit.
    std::map<std::string, TFolderState> exitStates;
    // A map of its own, since these are reported apart. The random draws go on from where the
    // replay left them, so a state here need not be among CrashStates.
    model.AddCrashStates(random, exitStates);
    for (auto& [key, state] : exitStates) {
        run.ExitStates.push_back(std::move(state));
    }
    return run;
}

} // namespace qvtest
