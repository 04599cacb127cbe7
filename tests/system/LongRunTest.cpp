// A long random run of extract, replace, add, remove, rename, create, undo and repack on one
// archive through the real qvagg binary, on both roads, some steps with --no-backup and some
// killed at an exact moment. After every step the archive read back must equal a plain model of
// what it holds (names in order, contents, time stamps, reserved words), verify must pass, its
// backup must hold the archive before the last change that took place (or be absent after a
// change without one), nothing else may be left beside it, and undo must give exactly that
// backup's archive, or say there is no backup. The seed is printed; QV_SEED replays a run,
// QV_LONG_RUN_STEPS sets its length. The first archive of the run and the small later ones are
// kept in a folder (QV_LONG_RUN_CORPUS overrides it) for the fuzz target to replay.
#include "tests/cli/QvaggRun.h"
#include "tests/system/SystemKit.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

namespace qvtest {
namespace {

namespace fs = std::filesystem;

constexpr const char* ArchiveName = "long.agg";
constexpr const char* BackupName = "long.agg.bak";
constexpr std::size_t EntryCap = 40;          // no new entries beyond this many
constexpr int CorpusEvery = 5;                // steps between snapshots for the fuzz corpus
constexpr std::uintmax_t CorpusLimit = 65536; // later archives larger than this are not kept
constexpr std::size_t LongestName = 79;       // NameLen 80 with the NUL
constexpr int KillPercent = 12;               // steps killed at an exact moment

// Which file a path names: device and node.
struct TFileIdentityOfTest {
    std::uint64_t Device = 0;
    std::uint64_t Node = 0;
    bool operator==(const TFileIdentityOfTest&) const = default;
};

#if defined(__SANITIZE_ADDRESS__)
constexpr int DefaultSteps = 100;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr int DefaultSteps = 100;
#else
constexpr int DefaultSteps = 300;
#endif
#else
constexpr int DefaultSteps = 300;
#endif

// The entry sizes where the data layouts change, and a little either side.
constexpr std::size_t LayoutSizes[] = {0, 1, 999, 1000, 8192, 8193, 8194, 8204, 8205, 8999, 9000};

// Everything a file name may hold here but a separator, ':' and NUL.
constexpr std::string_view NameChars = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                       "0123456789_-.~[]^`{}!#$%&'()+,;=@ ";

std::string Folded(std::string name) {
    for (char& c : name) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return name;
}

// The name order under LC_ALL=C: bytes, with ASCII case folded.
bool SortsBefore(const std::string& a, const std::string& b) {
    const std::string fa = Folded(a);
    const std::string fb = Folded(b);
    return std::lexicographical_compare(
        fa.begin(), fa.end(), fb.begin(), fb.end(), [](char x, char y) {
            return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
        });
}

// The message that refuses an entry's new name drawn as label: another entry's ("taken"), too
// long, or unsafe; empty for a name that the command takes.
std::string NameRefusal(const std::string& label, const std::string& name) {
    if (label == "taken") {
        return name + " is already in agg file";
    }
    if (label == "too long") {
        return "Name too long " + name;
    }
    if (label == "unsafe") {
        return "Unsafe entry name " + name;
    }
    return {};
}

struct TModelEntry : TEntryFields {
    bool StampPending = false; // added by the step: the stamp is read back and checked
};

// What one step must do: the exit status, the messages, the entries logged as added, replaced
// or extracted.
struct TExpected {
    int Status = 0;
    std::multiset<std::string> Messages;
    std::set<std::string> Logged; // "Adding x", "Replacing x", "Creating x" lines
    std::string LoggedPrefix;     // which of them the step checks; empty: none
};

class TDraw {
public:
    explicit TDraw(std::uint64_t seed) : Engine(seed) {}
    std::size_t Below(std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(Engine() % n); }
    bool Chance(int percent) { return Below(100) < static_cast<std::size_t>(percent); }
    std::uint32_t Word() { return static_cast<std::uint32_t>(Engine()); }

    std::size_t Size() {
        const std::size_t kind = Below(100);
        if (kind < 55) {
            return LayoutSizes[Below(std::size(LayoutSizes))];
        }
        if (kind < 85) {
            return Below(1200);
        }
        return 9001 + Below(21000);
    }

    // A name of length bytes. Where the folder tells case, some hold two-byte characters
    // (e acute, E acute), which no ASCII folding joins and which sort after ASCII under LC_ALL=C.
    std::string Name(std::size_t length) {
        std::string name;
        do {
            name.clear();
            while (name.size() < length) {
                if (WideChars && name.size() + 2 <= length && Chance(4)) {
                    name += Chance(50) ? "\xC3\xA9" : "\xC3\x89";
                } else {
                    name += NameChars[Below(NameChars.size())];
                }
            }
        } while (name == "." || name == "..");
        return name;
    }

    bool WideChars = false;

    std::string ValidName() {
        const std::size_t kind = Below(100);
        if (kind < 70) {
            return Name(1 + Below(8)) + (Chance(60) ? ".wav" : "");
        }
        if (kind < 90) {
            return Name(9 + Below(LongestName - 8));
        }
        return Name(LongestName - Below(2));
    }

    // The name with the case of some of its letters turned; the name itself when it has none.
    std::string CaseTwin(const std::string& name) {
        std::string twin = name;
        for (int tries = 0; tries < 8 && twin == name; ++tries) {
            for (char& c : twin) {
                if (std::isalpha(static_cast<unsigned char>(c)) && Chance(50)) {
                    c = static_cast<char>(std::islower(static_cast<unsigned char>(c))
                                              ? std::toupper(static_cast<unsigned char>(c))
                                              : std::tolower(static_cast<unsigned char>(c)));
                }
            }
        }
        return twin;
    }

private:
    std::mt19937_64 Engine;
};

int StepsFromEnvironment() {
    if (const char* text = std::getenv("QV_LONG_RUN_STEPS"); text != nullptr && *text != '\0') {
        return std::max(1, std::atoi(text));
    }
    return DefaultSteps;
}

std::string CorpusFolder() {
    if (const char* text = std::getenv("QV_LONG_RUN_CORPUS"); text != nullptr) {
        return text;
    }
#ifdef QV_LONG_RUN_CORPUS_DIR
    return QV_LONG_RUN_CORPUS_DIR;
#else
    return {};
#endif
}

bool IsLogLine(const std::string& line) {
    for (const char* prefix : {"Creating ", "Packing ", "Replacing ", "Adding ", "Removing ",
                               "Renaming ", "Restoring ", "Not a WAV file "}) {
        if (line.rfind(prefix, 0) == 0) {
            return true;
        }
    }
    return line == "Done" || line == "Writing agg headers";
}

// True when the folder's file system tells "a" from "A".
bool TellsCase(const fs::path& folder) {
    WriteBytes((folder / "case-probe").string(), {});
    std::error_code ec;
    const bool same = fs::exists(folder / "CASE-PROBE", ec);
    fs::remove(folder / "case-probe", ec);
    return !same;
}

class LongRun : public ::testing::Test {
protected:
    LongRun() : Seed(TestSeed()), Draw(Seed) {}

    void SetUp() override {
        Archive = Temp.Path() / "arc";
        fs::create_directories(Archive);
        ArchivePath = (Archive / ArchiveName).string();
        CaseApart = TellsCase(Archive);
        Draw.WideChars = CaseApart;
        Limits.Environment = {"LC_ALL=C"};
        Corpus = CorpusFolder();
        if (!Corpus.empty()) {
            // Only the last run's archives: the corpus does not grow run after run.
            fs::create_directories(Corpus);
            for (const auto& entry : fs::directory_iterator(Corpus)) {
                if (entry.path().filename().string().rfind("long-run-", 0) == 0) {
                    fs::remove(entry.path());
                }
            }
        }
    }

    // Whether an entry of the model has the name, byte for byte or with case folded.
    bool Present(const std::string& name) const {
        return std::any_of(Model.begin(), Model.end(),
                           [&](const TModelEntry& e) { return e.Name == name; });
    }
    bool PresentFolded(const std::string& name) const {
        const std::string folded = Folded(name);
        return std::any_of(Model.begin(), Model.end(),
                           [&](const TModelEntry& e) { return Folded(e.Name) == folded; });
    }

    // A valid name fold-equal to nothing in the model nor in taken.
    std::string FreshName(const std::set<std::string>& taken) {
        for (;;) {
            const std::string name = Draw.ValidName();
            if (!PresentFolded(name) && !taken.count(Folded(name))) {
                return name;
            }
        }
    }

    // A present entry's name, fold-equal to nothing in taken; empty when there is none.
    std::string PresentName(const std::set<std::string>& taken) {
        for (int tries = 0; tries < 20 && !Model.empty(); ++tries) {
            const std::string& name = Model[Draw.Below(Model.size())].Name;
            if (!taken.count(Folded(name))) {
                return name;
            }
        }
        return {};
    }

    // A present name in other case that is itself no entry; empty when none was found.
    std::string TwinName(const std::set<std::string>& taken) {
        const std::string base = PresentName(taken);
        const std::string twin = Draw.CaseTwin(base);
        return base.empty() || twin == base || Present(twin) ? std::string() : twin;
    }

    // An entry of a fresh name, taken from then on, and of random content.
    TModelEntry FreshEntry(std::set<std::string>& taken) {
        TModelEntry entry;
        entry.Name = FreshName(taken);
        taken.insert(Folded(entry.Name));
        entry.Content = PatternBytes(Draw.Size(), Draw.Word());
        return entry;
    }

    void WriteInitialArchive() {
        TArchiveBuilder builder;
        std::set<std::string> taken;
        const std::size_t count = 4 + Draw.Below(3);
        for (std::size_t i = 0; i < count; ++i) {
            TModelEntry entry = FreshEntry(taken);
            entry.TimeStamp = static_cast<std::int32_t>(Draw.Word());
            entry.Reserved1 = Draw.Word();
            entry.Reserved2 = Draw.Word();
            Model.push_back(std::move(entry));
        }
        std::stable_sort(Model.begin(), Model.end(),
                         [](const auto& a, const auto& b) { return SortsBefore(a.Name, b.Name); });
        std::size_t directoryBytes = 0;
        std::vector<std::size_t> entryStarts;
        for (const TModelEntry& entry : Model) {
            entryStarts.push_back(directoryBytes);
            TFixtureEntry& fixture = builder.Add(entry);
            fixture.LegacyMidSize =
                entry.Content.size() > 8193 && entry.Content.size() < 9000 && Draw.Chance(50);
            directoryBytes += 24 + entry.Name.size() + 1;
        }
        // A directory over two or three chunks, cut anywhere inside records and names, but as
        // the format allows: a record and its own name are never both cut, so no entry's bytes
        // hold two cuts (a cut right at a record's start counts as cutting the record).
        const auto legal = [&](const std::set<std::size_t>& cuts) {
            for (std::size_t i = 0; i < entryStarts.size(); ++i) {
                const std::size_t end =
                    i + 1 < entryStarts.size() ? entryStarts[i + 1] : directoryBytes;
                if (std::distance(cuts.lower_bound(entryStarts[i]), cuts.lower_bound(end)) > 1) {
                    return false;
                }
            }
            return true;
        };
        if (Draw.Chance(60)) {
            std::set<std::size_t> cuts;
            const std::size_t wanted = 1 + Draw.Below(2);
            while (cuts.size() < wanted || !legal(cuts)) {
                if (cuts.size() == wanted) {
                    cuts.clear();
                }
                cuts.insert(1 + Draw.Below(directoryBytes - 1));
            }
            std::size_t last = 0;
            for (std::size_t cut : cuts) {
                builder.ChunkSplits.push_back(static_cast<std::int32_t>(cut - last));
                last = cut;
            }
        }
        builder.WriteTo(ArchivePath);
    }

    // Writes one WAV file of the step into one of its two folders (a random one when none is
    // asked for), and returns its path.
    std::string WriteWav(int step, const std::string& name, const TBytes& content,
                         std::optional<int> which = std::nullopt) {
        const int side = which.value_or(static_cast<int>(Draw.Below(2)));
        const fs::path folder =
            Temp.Path() / ("wav-" + std::to_string(step) + "-" + std::to_string(side));
        fs::create_directories(folder);
        const std::string path = (folder / name).string();
        WriteBytes(path, content);
        return path;
    }

    // The same name again from the other folder of the step, after the first in the list.
    std::string WriteSecondWav(int step, const std::string& first, const TBytes& content) {
        const std::string side = fs::path(first).parent_path().filename().string();
        return WriteWav(step, fs::path(first).filename().string(), content,
                        side.back() == '0' ? 1 : 0);
    }

    // The name of a too-long or unsafe name for an add: never an entry, never fold-equal.
    std::string RefusedName(const std::set<std::string>& taken, bool tooLong) {
        for (;;) {
            std::string name = tooLong ? Draw.Name(LongestName + 1 + Draw.Below(40))
                                       : Draw.Name(1 + Draw.Below(6)) +
                                             (Draw.Chance(50) ? ":" : "\\") + Draw.Name(3);
            if (!PresentFolded(name) && !taken.count(Folded(name))) {
                return name;
            }
        }
    }

    // True when the add changes the archive: some file becomes an entry.
    bool StepAdd(int step, std::vector<std::string>& args, TExpected& expected,
                 std::ostringstream& what) {
        args = {"add", ArchivePath};
        expected.LoggedPrefix = "Adding ";
        std::set<std::string> taken;
        std::vector<TModelEntry> added;
        const std::size_t count = 1 + Draw.Below(4);
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t kind = Draw.Below(100);
            const bool full = Model.size() + added.size() >= EntryCap;
            std::string name;
            std::string label;
            if (kind < 45 && !full) {
                name = FreshName(taken);
                label = "new";
            } else if (kind < 60 && !full) {
                name = TwinName(taken);
                label = "case twin";
            } else if (kind < 75) {
                name = PresentName(taken);
                label = "present";
            } else if (kind < 90) {
                name = RefusedName(taken, true);
                label = "too long";
            } else {
                name = RefusedName(taken, false);
                label = "unsafe";
            }
            if (name.empty()) {
                continue;
            }
            taken.insert(Folded(name));
            TModelEntry entry;
            entry.Name = name;
            entry.Content = PatternBytes(Draw.Size(), Draw.Word());
            args.push_back(WriteWav(step, name, entry.Content));
            what << " [" << label << " '" << name << "' " << entry.Content.size() << "]";
            const bool present = label == "present" || (label == "case twin" && !CaseApart);
            if (const std::string refusal = NameRefusal(present ? "taken" : label, name);
                !refusal.empty()) {
                expected.Messages.insert(refusal);
            } else {
                entry.StampPending = true;
                expected.Logged.insert("Adding " + name);
                added.push_back(std::move(entry));
            }
        }
        if (args.size() == 2) {
            args.push_back(WriteWav(step, RefusedName(taken, true), {}));
            expected.Messages.insert("Name too long " + fs::path(args.back()).filename().string());
        }
        // A name given twice: the first file is added, the second refused.
        if (!added.empty() && Draw.Chance(20)) {
            const std::string name = added[Draw.Below(added.size())].Name;
            for (std::size_t i = 2; i < args.size(); ++i) {
                if (fs::path(args[i]).filename().string() == name) {
                    args.push_back(WriteSecondWav(step, args[i], PatternBytes(3, Draw.Word())));
                    break;
                }
            }
            expected.Messages.insert(name + " is already in agg file");
            what << " ['" << name << "' given twice]";
        }
        const bool changes = !added.empty();
        MergeIntoModel(added);
        expected.Status = expected.Messages.empty() ? 0 : 1;
        return changes;
    }

    // The add's merge: the new names in ascending order, each before the first entry of the
    // search range that it sorts before (so after the equal ones), or at the end. A rename may
    // have left the old entries out of order; the search range then decides.
    void MergeIntoModel(std::vector<TModelEntry> added) {
        std::sort(added.begin(), added.end(),
                  [](const auto& a, const auto& b) { return SortsBefore(a.Name, b.Name); });
        std::size_t start = 0;
        std::size_t limit = Model.size();
        for (TModelEntry& entry : added) {
            std::size_t j = start;
            while (j < limit && !SortsBefore(entry.Name, Model[j].Name)) {
                ++j;
            }
            if (j < limit) {
                Model.insert(Model.begin() + static_cast<std::ptrdiff_t>(j), std::move(entry));
                start = j;
                ++limit;
            } else {
                Model.push_back(std::move(entry));
            }
        }
    }

    // Removes some present names, and now and then one that is not there. True when the
    // archive is rewritten.
    bool StepRemove(std::vector<std::string>& args, TExpected& expected, std::ostringstream& what) {
        args = {"remove", ArchivePath, "--"}; // names may start with '-'
        expected.LoggedPrefix = "Removing ";
        std::set<std::string> taken;
        const std::size_t count = Draw.Below(3) + (Model.size() > 6 ? 1 : 0);
        for (std::size_t i = 0; i < count; ++i) {
            const std::string name = PresentName(taken);
            if (name.empty()) {
                continue;
            }
            taken.insert(Folded(name));
            args.push_back(name);
            expected.Logged.insert("Removing " + name);
            what << " ['" << name << "']";
        }
        if (args.size() == 3 || Draw.Chance(20)) {
            const std::string name = Draw.Chance(50) ? FreshName(taken) : TwinName(taken);
            if (!name.empty() || args.size() == 3) {
                const std::string absent = name.empty() ? FreshName(taken) : name;
                args.push_back(absent);
                expected.Messages.insert(absent + " is not found in agg file");
                what << " [absent '" << absent << "']";
            }
        }
        std::erase_if(Model, [&](const TModelEntry& e) {
            return std::find(args.begin() + 3, args.end(), e.Name) != args.end();
        });
        expected.Status = expected.Messages.empty() ? 0 : 1;
        return !expected.Logged.empty();
    }

    // Renames a present entry: to a fresh name, its own name in other case, or a name that is
    // refused (another entry's, case ignored; too long; unsafe). True when it is rewritten.
    bool StepRename(std::vector<std::string>& args, TExpected& expected, std::ostringstream& what) {
        expected.LoggedPrefix = "Renaming ";
        std::set<std::string> none;
        const std::string old = Model.empty() ? FreshName(none) : PresentName(none);
        std::string name;
        std::string label;
        const std::size_t kind = Draw.Below(100);
        if (Model.empty()) {
            name = FreshName(none);
            label = "absent";
        } else if (kind < 55) {
            name = FreshName(none);
            label = "new";
        } else if (kind < 65 && Draw.CaseTwin(old) != old) {
            name = Draw.CaseTwin(old);
            label = "own case";
        } else if (const std::string other = Model[Draw.Below(Model.size())].Name;
                   kind < 80 && Folded(other) != Folded(old)) {
            name = Draw.CaseTwin(other);
            label = "taken";
        } else {
            name = RefusedName(none, Draw.Chance(50));
            label = name.size() > LongestName ? "too long" : "unsafe";
        }
        // Another entry equal but for case takes the name too (where the folder tells case,
        // the archive may hold such twins).
        if ((label == "new" || label == "own case") &&
            std::any_of(Model.begin(), Model.end(), [&](const TModelEntry& e) {
                return e.Name != old && Folded(e.Name) == Folded(name);
            })) {
            label = "taken";
        }
        args = {"rename", ArchivePath, "--", old, name};
        what << " [" << label << " '" << old << "' to '" << name << "']";
        if (label == "absent") {
            expected.Messages.insert(old + " is not found in agg file");
        } else if (const std::string refusal = NameRefusal(label, name); !refusal.empty()) {
            expected.Messages.insert(refusal);
        } else {
            expected.Logged.insert("Renaming " + old + " to " + name);
            for (TModelEntry& entry : Model) {
                if (entry.Name == old) {
                    entry.Name = name;
                }
            }
        }
        expected.Status = expected.Messages.empty() ? 0 : 1;
        return expected.Messages.empty();
    }

    // A new archive over the old one, of a few fresh files, sometimes laid out like the old.
    void StepCreate(int step, std::vector<std::string>& args, TExpected& expected,
                    std::ostringstream& what) {
        args = {"create", ArchivePath, "--force"};
        if (Draw.Chance(50)) {
            args.insert(args.end(), {"--like", ArchivePath});
            what << " like the old";
        }
        expected.LoggedPrefix = "Adding ";
        Model.clear();
        std::set<std::string> taken;
        std::vector<TModelEntry> added;
        const std::size_t count = Draw.Below(4);
        for (std::size_t i = 0; i < count; ++i) {
            TModelEntry entry = FreshEntry(taken);
            entry.StampPending = true;
            args.push_back(WriteWav(step, entry.Name, entry.Content));
            expected.Logged.insert("Adding " + entry.Name);
            what << " ['" << entry.Name << "' " << entry.Content.size() << "]";
            added.push_back(std::move(entry));
        }
        MergeIntoModel(std::move(added));
    }

    // True when the archive is rewritten.
    bool StepReplace(int step, std::vector<std::string>& args, TExpected& expected,
                     std::ostringstream& what) {
        args = {"replace", ArchivePath};
        expected.LoggedPrefix = "Replacing ";
        std::set<std::string> taken;
        std::map<std::string, TBytes> replaced;
        std::string twice;
        const std::size_t count = 1 + Draw.Below(4);
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t kind = Draw.Below(100);
            std::string name;
            std::string label;
            if (kind < 65) {
                name = PresentName(taken);
                label = "present";
            } else if (kind < 85) {
                name = TwinName(taken);
                label = "case twin";
            } else {
                name = FreshName(taken);
                label = "absent";
            }
            if (name.empty()) {
                continue;
            }
            taken.insert(Folded(name));
            const TBytes content = PatternBytes(Draw.Size(), Draw.Word());
            args.push_back(WriteWav(step, name, content));
            what << " [" << label << " '" << name << "' " << content.size() << "]";
            if (label == "present") {
                expected.Logged.insert("Replacing " + name);
                replaced[name] = content;
                // A name given twice refuses the whole command before anything is done.
                if (twice.empty() && Draw.Chance(15)) {
                    twice = name;
                    args.push_back(
                        WriteSecondWav(step, args.back(), PatternBytes(Draw.Size(), Draw.Word())));
                    what << " [again]";
                }
            } else {
                expected.Messages.insert(name + " is not found in agg file");
            }
        }
        if (args.size() == 2) {
            const std::string name = FreshName(taken);
            args.push_back(WriteWav(step, name, PatternBytes(5)));
            expected.Messages.insert(name + " is not found in agg file");
        }
        if (!twice.empty()) {
            expected.Messages = {"Duplicate entry " + twice};
            expected.Logged.clear();
            replaced.clear();
        }
        for (TModelEntry& entry : Model) {
            if (const auto it = replaced.find(entry.Name); it != replaced.end()) {
                entry.Content = it->second;
            }
        }
        expected.Status = expected.Messages.empty() ? 0 : 1;
        // A replace none of whose files matched rewrites the archive but changes nothing.
        return twice.empty() && !replaced.empty();
    }

    // Runs an extract into a folder of its own, maybe holding older files of some names, and
    // checks the files written there.
    void StepExtract(int step, std::ostringstream& what) {
        const fs::path out = Temp.Path() / ("out-" + std::to_string(step));
        fs::create_directories(out);
        std::vector<std::string> args = {"extract", ArchivePath, "--to", out.string(), "--"};
        TExpected expected;
        expected.LoggedPrefix = "Creating ";
        std::map<std::string, TBytes> files; // what the folder must hold afterwards
        std::vector<std::string> names;
        if (Draw.Chance(25)) {
            what << " all";
            for (const TModelEntry& entry : Model) {
                names.push_back(entry.Name);
            }
        } else {
            std::set<std::string> taken;
            const std::size_t count = 1 + Draw.Below(5);
            for (std::size_t i = 0; i < count; ++i) {
                const std::string name = PresentName(taken);
                if (!name.empty()) {
                    taken.insert(Folded(name));
                    names.push_back(name);
                    args.push_back(name);
                }
            }
            if (!names.empty() && Draw.Chance(15)) {
                args.push_back(names[Draw.Below(names.size())]); // named twice, written once
            }
            if (Draw.Chance(25)) {
                std::string absent = Draw.Chance(50) ? TwinName(taken) : FreshName(taken);
                if (!absent.empty()) {
                    args.push_back(absent);
                    expected.Messages.insert("Entry not found " + absent);
                }
            }
            for (std::size_t i = 5; i < args.size(); ++i) {
                what << " '" << args[i] << "'";
            }
        }
        for (const std::string& name : names) {
            expected.Logged.insert("Creating " + name);
            for (const TModelEntry& entry : Model) {
                if (entry.Name == name) {
                    files[name] = entry.Content;
                }
            }
        }
        if (!names.empty() && Draw.Chance(30)) {
            const std::string& older = names[Draw.Below(names.size())];
            WriteBytes((out / older).string(), PatternBytes(Draw.Size(), Draw.Word()));
            what << " over an older '" << older << "'";
        }
        WriteBytes((out / "kept.txt").string(), PatternBytes(7));
        files["kept.txt"] = PatternBytes(7);
        expected.Status = expected.Messages.empty() ? 0 : 1;

        SCOPED_TRACE(what.str());
        CheckRun(RunQvagg(args, Limits), expected);
        std::vector<std::string> listing = FolderListing(out.string());
        std::vector<std::string> wanted;
        for (const auto& [name, content] : files) {
            wanted.push_back(name);
        }
        std::sort(listing.begin(), listing.end());
        EXPECT_EQ(listing, wanted) << "the files in the extraction folder";
        for (const auto& [name, content] : files) {
            if (fs::exists(out / name)) {
                EXPECT_TRUE(ReadBytes((out / name).string()) == content)
                    << "extracted " << name << ": " << fs::file_size(out / name)
                    << " bytes, the model holds " << content.size();
            }
        }
        fs::remove_all(out);
    }

    void CheckRun(const TQvaggResult& result, const TExpected& expected) {
        EXPECT_EQ(result.Status, expected.Status) << result.Err;
        std::multiset<std::string> messages;
        std::set<std::string> logged;
        for (const std::string& line : Lines(result.Err)) {
            if (!IsLogLine(line)) {
                EXPECT_EQ(line.rfind("qvagg: ", 0), 0u) << line;
                messages.insert(line.substr(std::min<std::size_t>(line.size(), 7)));
            } else if (!expected.LoggedPrefix.empty() &&
                       line.rfind(expected.LoggedPrefix, 0) == 0) {
                logged.insert(line);
            }
        }
        EXPECT_EQ(messages, expected.Messages) << result.Err;
        if (!expected.LoggedPrefix.empty()) {
            EXPECT_EQ(logged, expected.Logged) << result.Err;
        }
    }

    // The archive read back equals the model; the stamps of entries just added lie in the
    // step's time, and the model takes them.
    // After a killed step, what the kill left beside the archive (a pending backup name among
    // it) is checked by the undo that follows, not here.
    void CheckArchive(std::time_t before, std::time_t after, bool killed = false) {
        const TArchiveView view = ReadArchive(ArchivePath);
        ASSERT_TRUE(view.Loaded) << view.Messages;
        EXPECT_EQ(view.Messages, "");
        std::vector<std::string> names;
        std::vector<std::string> modelNames;
        for (const TEntryView& entry : view.Entries) {
            names.push_back(entry.Name);
        }
        for (const TModelEntry& entry : Model) {
            modelNames.push_back(entry.Name);
        }
        ASSERT_EQ(names, modelNames) << "entry names in directory order";
        for (std::size_t i = 0; i < Model.size(); ++i) {
            TModelEntry& entry = Model[i];
            const TEntryView& read = view.Entries[i];
            if (entry.StampPending) {
                EXPECT_GE(read.TimeStamp, before) << entry.Name << " was stamped before the add";
                EXPECT_LE(read.TimeStamp, after) << entry.Name << " was stamped after the add";
                entry.TimeStamp = read.TimeStamp;
                entry.StampPending = false;
            }
            EXPECT_EQ(read.TimeStamp, entry.TimeStamp) << entry.Name;
            EXPECT_EQ(read.Reserved1, entry.Reserved1) << entry.Name;
            EXPECT_EQ(read.Reserved2, entry.Reserved2) << entry.Name;
            EXPECT_TRUE(read.Content == entry.Content)
                << entry.Name << ": " << read.Content.size() << " bytes read back, the model holds "
                << entry.Content.size();
        }
        const TQvaggResult verify = RunQvagg({"verify", ArchivePath}, Limits);
        EXPECT_EQ(verify.Status, 0) << verify.Err;
        if (killed) {
            return;
        }
        EXPECT_EQ(LeftOvers(Archive.string(), KilledRunLeft()), std::vector<std::string>{});
        CheckBackup();
    }

    // The backup holds the archive as it was before the last change.
    void CheckBackup() {
        const std::string path = ArchivePath + ".bak";
        ASSERT_EQ(fs::exists(path), Backup.has_value()) << "the backup";
        if (Backup) {
            ExpectHolds(path, *Backup, "the backup");
        }
    }

    // The archive file at path holds the entries of model (whose stamps are all known).
    void ExpectHolds(const std::string& path, const std::vector<TModelEntry>& model,
                     const char* what) {
        const TArchiveView view = ReadArchive(path);
        ASSERT_TRUE(view.Loaded) << what << ": " << view.Messages;
        ASSERT_EQ(view.Entries.size(), model.size()) << "entries of " << what;
        for (std::size_t i = 0; i < model.size(); ++i) {
            EXPECT_EQ(view.Entries[i].Name, model[i].Name) << what;
            EXPECT_EQ(view.Entries[i].TimeStamp, model[i].TimeStamp)
                << what << ": " << model[i].Name;
            EXPECT_TRUE(view.Entries[i].Content == model[i].Content)
                << what << ": " << model[i].Name;
        }
    }

    // The names that may stand beside the archive: while a killed rewrite's temporary archive
    // and work folder wait for the next rewrite, those too.
    std::vector<std::string> KilledRunLeft() const {
        std::vector<std::string> keep = {ArchiveName, BackupName};
        if (Dirty) {
            for (const auto& entry : fs::directory_iterator(Archive)) {
                const std::string name = entry.path().filename().string();
                if (name.rfind(std::string(ArchiveName) + ".qvnew-", 0) == 0 ||
                    name.rfind("QVtmp", 0) == 0) {
                    keep.push_back(name);
                }
            }
        }
        return keep;
    }

    // The file that stands at the archive's path.
    TFileIdentityOfTest IdentityOfArchive() const {
        struct stat info {};
        if (::stat(ArchivePath.c_str(), &info) != 0) {
            return {};
        }
        return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
    }

    // Runs the step and kills it at an exact moment drawn from those of a rewrite (and of
    // undo's road without an exchange): before the headers are written, at the new archive's
    // sync, or right after its rename (between the two renames). TookPlace tells whether the
    // archive's name holds another file afterwards, as after a change or an undo.
    void KillStep(const std::vector<std::string>& args, bool undo, std::ostringstream& what) {
        const TStopPoint moments[] = {
            {"Writing agg headers", {}, {}},
            {{}, std::string(ArchiveName) + ".qvnew-", {}},
            {{}, {}, "/" + std::string(ArchiveName)},
        };
        const std::size_t which = undo ? 2 : Draw.Below(std::size(moments));
        TQvaggLimits limits = Limits;
        if (undo && Draw.Chance(50)) {
            limits.Environment.push_back("QV_NO_RENAME_EXCHANGE=1");
            what << " without an exchange";
        }
        what << " killed at moment " << which;
        const TFileIdentityOfTest identity = IdentityOfArchive();
        bool reached = false;
        const TQvaggResult run = RunQvaggStopped(
            args, moments[which], [](const std::string&) { return true; }, reached, limits);
        what << (reached ? "" : " (not reached)");
        EXPECT_TRUE(!reached || run.Signal == SIGKILL) << run.Err;
        TookPlace = IdentityOfArchive() != identity;
        Dirty = true;
    }

    // The rule of the backup, asked of qvagg after every step: undo gives exactly the archive
    // before the last change that took place, or says there is no backup. Nothing pending of
    // the backup is left once undo ran.
    void CheckUndo() {
        const TQvaggResult undo = RunQvagg({"undo", ArchivePath}, Limits);
        std::vector<std::string> pending;
        for (const auto& entry : fs::directory_iterator(Archive)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind(std::string(BackupName) + ".", 0) == 0) {
                pending.push_back(name);
            }
        }
        EXPECT_EQ(pending, std::vector<std::string>{}) << "pending backup names after undo";
        if (!Backup) {
            EXPECT_EQ(undo.Status, 1) << undo.Err;
            EXPECT_EQ(undo.Err, Message("No backup " + ArchivePath + ".bak") + "\n");
            ExpectHolds(ArchivePath, Model, "the archive after a refused undo");
            return;
        }
        EXPECT_EQ(undo.Status, 0) << undo.Err;
        ExpectHolds(ArchivePath, *Backup, "the archive after undo");
        ExpectHolds(ArchivePath + ".bak", Model, "the backup after undo");
        // The run goes on from the archive before the check: the names change places again
        // (a second undo, which the run's own undo steps make, without another run of qvagg).
        ASSERT_EQ(::renameat2(AT_FDCWD, (ArchivePath + ".bak").c_str(), AT_FDCWD,
                              ArchivePath.c_str(), RENAME_EXCHANGE),
                  0);
    }

    // The first archive of a run is kept whatever its size, so that the replay after the run
    // never finds the folder empty; the later ones only when they are small.
    void KeepForCorpus(int step) {
        std::error_code ec;
        if (Corpus.empty() || (KeptAny && fs::file_size(ArchivePath, ec) > CorpusLimit) || ec) {
            return;
        }
        KeptAny = true;
        fs::copy_file(ArchivePath,
                      fs::path(Corpus) / ("long-run-" + std::to_string(Seed) + "-" +
                                          std::to_string(step) + ".agg"),
                      fs::copy_options::overwrite_existing);
    }

    TTempFolder Temp;
    unsigned Seed;
    TDraw Draw;
    fs::path Archive;
    std::string ArchivePath;
    bool CaseApart = true;
    TQvaggLimits Limits;
    std::string Corpus;
    bool KeptAny = false;
    std::vector<TModelEntry> Model;
    // What the backup beside the archive holds; none before the first change.
    std::optional<std::vector<TModelEntry>> Backup;
    // A killed run left its temporary archive or work folder, which the next rewrite removes.
    bool Dirty = false;
    bool TookPlace = false; // the killed step's change or undo took place
};

TEST_F(LongRun, EveryStepLeavesTheArchiveTheModelHolds) {
    const int steps = StepsFromEnvironment();
    std::cout << "long run: QV_SEED=" << Seed << " QV_LONG_RUN_STEPS=" << steps
              << (CaseApart ? "" : " (the folder ignores case)") << std::endl;
    RecordProperty("QV_SEED", std::to_string(Seed));
    WriteInitialArchive();
    {
        SCOPED_TRACE("QV_SEED=" + std::to_string(Seed) + ", the archive as built");
        CheckArchive(0, 0);
    }
    KeepForCorpus(0);

    for (int step = 1; step <= steps && !HasFailure(); ++step) {
        std::ostringstream what;
        what << "QV_SEED=" << Seed << ", step " << step << ":";
        bool killed = false;
        const std::size_t kind = Draw.Below(100);
        const std::time_t before = std::time(nullptr);
        if (kind < 25) {
            what << " extract";
            StepExtract(step, what);
        } else {
            std::vector<std::string> args;
            TExpected expected;
            const std::vector<TModelEntry> modelBefore = Model;
            const std::optional<std::vector<TModelEntry>> backupBefore = Backup;
            bool rewrites = true; // the step changes the archive when it runs to its end
            bool undo = false;
            if (kind < 47) {
                what << " replace";
                rewrites = StepReplace(step, args, expected, what);
                if (Model.empty()) {
                    // Nothing to replace in an archive without entries: refused up front.
                    expected.Messages = {"No .agg file has been selected."};
                    expected.Logged.clear();
                    expected.Status = 1;
                    rewrites = false;
                }
            } else if (kind < 72) {
                what << " add";
                rewrites = StepAdd(step, args, expected, what);
            } else if (kind < 80) {
                what << " remove";
                rewrites = StepRemove(args, expected, what);
            } else if (kind < 88) {
                what << " rename";
                rewrites = StepRename(args, expected, what);
            } else if (kind < 91) {
                what << " create";
                StepCreate(step, args, expected, what);
            } else if (kind < 96) {
                what << " undo";
                args = {"undo", ArchivePath};
                rewrites = false;
                undo = true;
                if (Backup) {
                    std::swap(Model, *Backup);
                } else {
                    expected.Status = 1;
                    expected.Messages.insert("No backup " + ArchivePath + ".bak");
                }
            } else {
                what << " repack";
                args = {"repack", ArchivePath};
            }
            // A change without a backup leaves none, not the one of the change before.
            const bool noBackup = !undo && Draw.Chance(25);
            if (noBackup) {
                args.insert(args.begin() + 1, "--no-backup");
                what << " --no-backup";
            }
            if (rewrites) {
                Backup = noBackup ? std::nullopt : std::optional(modelBefore);
            }
            // Both roads of the rewrite, one step each in turn.
            const ERoad road = step % 2 == 0 ? ERoad::Direct : ERoad::WorkFolder;
            what << " (" << NameOf(road) << ")";
            killed = Draw.Chance(KillPercent);
            if (!killed) {
                SCOPED_TRACE(what.str());
                const TFileIdentityOfTest identity = IdentityOfArchive();
                CheckRun(RunQvagg(OnRoad(road, args), Limits), expected);
                // A rewrite that ran to its end cleaned up what a killed one left.
                const bool create = kind >= 88 && kind < 91;
                Dirty = Dirty && (undo || create || identity == IdentityOfArchive());
            } else {
                SCOPED_TRACE(what.str());
                KillStep(OnRoad(road, args), undo, what);
                if (!TookPlace) {
                    Model = modelBefore;
                    Backup = backupBefore;
                }
            }
        }
        const std::time_t after = std::time(nullptr);
        {
            SCOPED_TRACE(what.str());
            CheckArchive(before, after, killed);
            if (kind >= 25 && !HasFailure()) {
                CheckUndo();
            }
        }
        for (const auto& entry : fs::directory_iterator(Temp.Path())) {
            if (entry.path().filename().string().rfind("wav-", 0) == 0) {
                fs::remove_all(entry.path());
            }
        }
        if (step % CorpusEvery == 0 || step == steps) {
            KeepForCorpus(step);
        }
    }
}

} // namespace
} // namespace qvtest
