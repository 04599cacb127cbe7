// Files that change while qvagg repack, replace and add run: another program replaces or
// removes the archive or a WAV file between the steps, a work folder from before holds stale
// files, a file stands where the work folder goes. Each gives a clear message or the right
// result, and nothing another program wrote is lost.
#include "tests/cli/QvaggRun.h"
#include "tests/system/SystemKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace qvtest {
namespace {

namespace fs = std::filesystem;

using TStrings = std::vector<std::string>;

// An archive of four entries alone in its folder, and two WAV files for each edit command in a
// folder of their own: replace takes c.wav and e.wav (entries), add d.wav and f.wav (new).
// The first of the two is the one that the tests change under the command. Where a test stops
// the command, the first entry and the changed WAV file are larger than what a read buffers,
// so that a file cut under the command is cut where it has not been read yet.
class TScene {
public:
    static constexpr std::size_t Small = 3000;
    static constexpr std::size_t Large = 1024 * 1024;

    TScene(unsigned seed, std::size_t firstSize)
        : Folder(Root.File("disk")), Archive(Folder + "/x.agg"), Wavs(Root.File("in")) {
        fs::create_directory(Folder);
        fs::create_directory(Wavs);
        Builder.Add("a.wav", PatternBytes(firstSize, seed)).TimeStamp = 1500000001;
        Builder.Add("c.wav", PatternBytes(9500, seed + 1)).TimeStamp = 1500000002;
        Builder.Add("e.wav", PatternBytes(12000, seed + 2)).TimeStamp = 1500000003;
        Builder.Add("g.wav", PatternBytes(700, seed + 3)).TimeStamp = 1500000004;
        for (std::size_t i = 0; i < Builder.Entries.size(); ++i) {
            Builder.Entries[i].Reserved1 = 0xA0000000u + static_cast<unsigned>(i);
            Builder.Entries[i].Reserved2 = seed;
        }
        Before = Builder.WriteTo(Archive).Bytes;
        unsigned contentSeed = seed + 10;
        for (const char* name : {"c.wav", "e.wav", "d.wav", "f.wav"}) {
            const std::size_t size = name[0] == 'c' || name[0] == 'd' ? firstSize + 12000 : 4000;
            WavContent[name] = PatternBytes(size, contentSeed++);
            WriteBytes(Wav(name), WavContent[name]);
        }
    }

    static std::string ChangedName(ECommand command) {
        return command == ECommand::Replace ? "c.wav" : "d.wav";
    }
    static std::string OtherName(ECommand command) {
        return command == ECommand::Replace ? "e.wav" : "f.wav";
    }

    std::string Wav(const std::string& name) const { return Wavs + "/" + name; }
    std::string WorkFolder() const { return Folder + "/QVtmp"; }

    TStrings Args(ECommand command, ERoad road = ERoad::WorkFolder) const {
        switch (command) {
        case ECommand::Repack:
            return OnRoad(road, {"repack", Archive});
        case ECommand::Replace:
            return OnRoad(road, {"replace", Archive, Wav("c.wav"), Wav("e.wav")});
        case ECommand::Add:
            return OnRoad(road, {"add", Archive, Wav("d.wav"), Wav("f.wav")});
        }
        return {};
    }

    TTempFolder Root;
    std::string Folder;  // the archive's folder
    std::string Archive; // Folder/x.agg
    std::string Wavs;    // the folder of the WAV files
    TArchiveBuilder Builder;
    TBytes Before; // the archive's bytes before the command
    std::map<std::string, TBytes> WavContent;
};

// What the archive must hold after the command: the changed WAV file's content is changed, or
// none when it could not be read; the other WAV file's is what the scene wrote.
std::vector<TEntryView> Outcome(const TScene& scene, ECommand command,
                                const std::optional<TBytes>& changed) {
    std::vector<TEntryView> entries;
    for (const TFixtureEntry& e : scene.Builder.Entries) {
        entries.push_back({e.Name, e.TimeStamp, e.Reserved1, e.Reserved2, e.Content});
    }
    if (command == ECommand::Repack) {
        return entries;
    }
    const auto put = [&](const std::string& name, const TBytes& content) {
        auto at = std::find_if(entries.begin(), entries.end(),
                               [&](const TEntryView& e) { return e.Name >= name; });
        if (at != entries.end() && at->Name == name) {
            at->Content = content;
        } else {
            entries.insert(at, TEntryView{name, 0, 0, 0, content});
        }
    };
    if (changed) {
        put(TScene::ChangedName(command), *changed);
    }
    put(TScene::OtherName(command), scene.WavContent.at(TScene::OtherName(command)));
    return entries;
}

TStrings NamesOf(const std::vector<TEntryView>& entries) {
    TStrings names;
    for (const TEntryView& e : entries) {
        names.push_back(e.Name);
    }
    return names;
}

// The archive holds the expected entries, in order, with their record words (an added entry's
// time stamp is the clock's and not compared), and verify passes on it.
void ExpectHolds(const std::string& archive, const std::vector<TEntryView>& expected,
                 const TStrings& added) {
    const TArchiveView view = ReadArchive(archive);
    ASSERT_TRUE(view.Loaded) << view.Messages;
    EXPECT_EQ(view.Messages, "");
    ASSERT_EQ(NamesOf(view.Entries), NamesOf(expected));
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const TEntryView& got = view.Entries[i];
        const TEntryView& want = expected[i];
        EXPECT_TRUE(got.Content == want.Content) << want.Name << ": " << got.Content.size()
                                                 << " bytes, expected " << want.Content.size();
        if (std::find(added.begin(), added.end(), want.Name) == added.end()) {
            EXPECT_EQ(got.TimeStamp, want.TimeStamp) << want.Name;
            EXPECT_EQ(got.Reserved1, want.Reserved1) << want.Name;
            EXPECT_EQ(got.Reserved2, want.Reserved2) << want.Name;
        }
    }
    const TQvaggResult verify = RunQvagg({"verify", archive});
    EXPECT_EQ(verify.Status, 0) << verify.Err;
}

// Nothing but the archive and its backup is left in its folder: no temporary file, no work
// folder.
void ExpectOnlyTheArchive(const TScene& scene) {
    EXPECT_EQ(LeftOvers(scene.Folder, {"x.agg", "x.agg.bak"}), TStrings{});
}

// Writes bytes as another program does: into a file of its own, renamed over path.
void PutInPlaceOf(const std::string& path, const TBytes& bytes,
                  std::optional<fs::file_time_type> modified = std::nullopt) {
    const std::string temp = path + ".other";
    WriteBytes(temp, bytes);
    if (modified) {
        fs::last_write_time(temp, *modified);
    }
    fs::rename(temp, path);
}

// Runs the command stopped at pauseLine to make a change under it. The change is made, and
// inTime set, only when the command had not printed tooLate after pauseLine by the time the
// stop reached it.
TQvaggResult RunChanging(const TStrings& args, const std::string& pauseLine,
                         const std::string& tooLate, const std::function<void()>& change,
                         bool& inTime) {
    inTime = false;
    bool paused = false;
    TQvaggResult run = RunQvaggPausing(
        args, pauseLine,
        [&](const std::string& errSoFar) {
            const TStrings lines = Lines(errSoFar);
            const auto at = std::find(lines.begin(), lines.end(), pauseLine);
            if (std::find(at, lines.end(), tooLate) == lines.end()) {
                inTime = true;
                change();
            }
        },
        paused);
    EXPECT_TRUE(inTime) << "not stopped between \"" << pauseLine << "\" and \"" << tooLate << "\"\n"
                        << run.Err;
    return run;
}

class ChangesUnder : public ::testing::Test {
protected:
    TSeedTrace SeedTrace;
};

const std::vector<ECommand> AllCommands = {ECommand::Repack, ECommand::Replace, ECommand::Add};
const std::vector<ECommand> EditCommands = {ECommand::Replace, ECommand::Add};

// --- The archive replaced or removed while the command runs ---

enum class EArchiveChange {
    OtherArchive,    // another valid archive
    SameSizeAndTime, // another archive of the same size and modification time
    CutInPlace,      // the archive file itself cut to half its size
    Removed,
};

struct TArchiveCase {
    ECommand Command;
    std::string PauseLine;
    EArchiveChange Change;
    ERoad Road = ERoad::WorkFolder;
};

void PrintTo(const TArchiveCase& c, std::ostream* out) {
    *out << NameOf(c.Command) << " at \"" << c.PauseLine << "\" " << static_cast<int>(c.Change)
         << " " << NameOf(c.Road);
}

class ArchiveChangedUnder : public ChangesUnder,
                            public ::testing::WithParamInterface<TArchiveCase> {};

TEST_P(ArchiveChangedUnder, IsToldAndWhatTheOtherProgramPutThereIsKept) {
    const TArchiveCase& c = GetParam();
    TScene scene(TestSeed(), TScene::Large);
    std::optional<TBytes> put;
    const auto change = [&] {
        switch (c.Change) {
        case EArchiveChange::OtherArchive: {
            TArchiveBuilder other;
            other.Add("z.wav", PatternBytes(5000, TestSeed() + 50)).TimeStamp = 1700000000;
            put = other.Build().Bytes;
            PutInPlaceOf(scene.Archive, *put);
            break;
        }
        case EArchiveChange::SameSizeAndTime: {
            TArchiveBuilder other = scene.Builder;
            for (std::size_t i = 0; i < other.Entries.size(); ++i) {
                other.Entries[i].Content = PatternBytes(
                    other.Entries[i].Content.size(), TestSeed() + 100 + static_cast<unsigned>(i));
            }
            put = other.Build().Bytes;
            PutInPlaceOf(scene.Archive, *put, fs::last_write_time(scene.Archive));
            break;
        }
        case EArchiveChange::CutInPlace:
            put = TBytes(scene.Before.begin(), scene.Before.begin() + scene.Before.size() / 2);
            fs::resize_file(scene.Archive, put->size());
            break;
        case EArchiveChange::Removed:
            fs::remove(scene.Archive);
            break;
        }
    };
    // Stopped while a.wav is extracted (or, straight from the archive, copied), or before the
    // packing of the big a.wav is over.
    const std::string tooLate = c.PauseLine == "Writing agg headers" ? "Packing c.wav" : "Done";
    bool inTime = false;
    const TQvaggResult run =
        RunChanging(scene.Args(c.Command, c.Road), c.PauseLine, tooLate, change, inTime);
    ASSERT_TRUE(inTime);
    if (c.Change == EArchiveChange::SameSizeAndTime) {
        ASSERT_EQ(put->size(), scene.Before.size());
    }
    EXPECT_EQ(run.Signal, 0);
    EXPECT_EQ(run.Status, 1) << run.Err;
    // An archive cut while it is read fails the extraction's reads before any check of it;
    // straight from the archive, it is read until the last entry is written.
    const bool cutWhileRead = c.Change == EArchiveChange::CutInPlace &&
                              (c.PauseLine != "Writing agg headers" || c.Road == ERoad::Direct);
    const std::string message = !cutWhileRead ? "Archive changed on disk " + scene.Archive
                                : c.Road == ERoad::Direct ? "Cannot read " + scene.Archive
                                                          : "Cannot read a.wav";
    EXPECT_TRUE(HasMessage(run.Err, message)) << run.Err;
    if (put) {
        EXPECT_EQ(ReadBytes(scene.Archive), *put);
        ExpectOnlyTheArchive(scene);
    } else {
        // Not brought back from what was read before: the removal was another program's.
        EXPECT_EQ(LeftOvers(scene.Folder, {}), TStrings{});
    }
}

std::vector<TArchiveCase> ArchiveCases() {
    std::vector<TArchiveCase> cases;
    for (ECommand command : AllCommands) {
        for (EArchiveChange change : {EArchiveChange::OtherArchive, EArchiveChange::SameSizeAndTime,
                                      EArchiveChange::CutInPlace, EArchiveChange::Removed}) {
            for (const char* line : {"Creating a.wav", "Writing agg headers"}) {
                cases.push_back({command, line, change, ERoad::WorkFolder});
            }
            for (const char* line : {"Packing a.wav", "Writing agg headers"}) {
                cases.push_back({command, line, change, ERoad::Direct});
            }
        }
    }
    return cases;
}

std::string ArchiveCaseName(const ::testing::TestParamInfo<TArchiveCase>& info) {
    static const char* const Change[] = {"OtherArchive", "SameSizeAndTime", "CutInPlace",
                                         "Removed"};
    const bool atStart = info.param.PauseLine.rfind("Writing", 0) != 0;
    return std::string(NameOf(info.param.Command)) + (atStart ? "_Extracting_" : "_Writing_") +
           Change[static_cast<int>(info.param.Change)] + RoadSuffix(info.param.Road);
}

INSTANTIATE_TEST_SUITE_P(Commands, ArchiveChangedUnder, ::testing::ValuesIn(ArchiveCases()),
                         ArchiveCaseName);

// --- A WAV file removed or changed before or while it is copied ---

enum class EWavChange {
    Removed,      // before its copy
    Replaced,     // by a file of other content and size, before its copy
    CutWhileOpen, // made shorter in place once its copy began
};

struct TWavCase {
    ECommand Command;
    EWavChange Change;
    ERoad Road = ERoad::WorkFolder;
};

void PrintTo(const TWavCase& c, std::ostream* out) {
    *out << NameOf(c.Command) << " " << static_cast<int>(c.Change) << " " << NameOf(c.Road);
}

class WavChangedUnder : public ChangesUnder, public ::testing::WithParamInterface<TWavCase> {};

TEST_P(WavChangedUnder, TheArchiveHoldsWhatCouldBeRead) {
    const TWavCase& c = GetParam();
    TScene scene(TestSeed(), TScene::Large);
    const std::string name = TScene::ChangedName(c.Command);
    const std::string wav = scene.Wav(name);
    const TBytes replacement = PatternBytes(5000, TestSeed() + 70);
    const std::string verb = c.Command == ECommand::Replace ? "Replacing " : "Adding ";
    // Stopped while a.wav is extracted, before the copy; or inside the copy. Straight from the
    // archive, the WAV file is measured before anything is written and read when its entry is.
    const std::string before =
        c.Road == ERoad::Direct ? "Writing agg headers" : std::string("Creating a.wav");
    const std::string pauseLine = c.Change == EWavChange::CutWhileOpen ? verb + name : before;
    const auto change = [&] {
        switch (c.Change) {
        case EWavChange::Removed:
            fs::remove(wav);
            break;
        case EWavChange::Replaced:
            PutInPlaceOf(wav, replacement);
            break;
        case EWavChange::CutWhileOpen:
            fs::resize_file(wav, 100);
            break;
        }
    };
    bool inTime = false;
    const TQvaggResult run =
        RunChanging(scene.Args(c.Command, c.Road), pauseLine, "Done", change, inTime);
    ASSERT_TRUE(inTime);
    EXPECT_EQ(run.Signal, 0);
    if (c.Road == ERoad::Direct) {
        // The directory is planned for the file as it was measured: a file gone or changed by
        // then stops the command, with the archive as it was.
        EXPECT_EQ(run.Status, 1) << run.Err;
        const std::string message =
            (c.Change == EWavChange::Removed ? "Cannot open " : "Cannot read ") + wav;
        EXPECT_TRUE(HasMessage(run.Err, message)) << run.Err;
        EXPECT_EQ(ReadBytes(scene.Archive), scene.Before);
        ExpectOnlyTheArchive(scene);
        return;
    }
    const std::string added = c.Command == ECommand::Add ? TScene::OtherName(c.Command) : "";
    switch (c.Change) {
    case EWavChange::Removed:
        // The other WAV file still goes in; the removed one's entry keeps its data, or is not
        // added.
        EXPECT_EQ(run.Status, 1) << run.Err;
        EXPECT_TRUE(HasMessage(run.Err, "Cannot open " + wav)) << run.Err;
        ExpectHolds(scene.Archive, Outcome(scene, c.Command, std::nullopt), {added});
        break;
    case EWavChange::Replaced:
        EXPECT_EQ(run.Status, 0) << run.Err;
        ExpectHolds(scene.Archive, Outcome(scene, c.Command, replacement), {name, added});
        break;
    case EWavChange::CutWhileOpen:
        // Its work file is already emptied: the command stops before the rebuild.
        EXPECT_EQ(run.Status, 1) << run.Err;
        EXPECT_TRUE(HasMessage(run.Err, "Cannot read " + wav)) << run.Err;
        EXPECT_EQ(ReadBytes(scene.Archive), scene.Before);
        break;
    }
    ExpectOnlyTheArchive(scene);
}

std::vector<TWavCase> WavCases() {
    return CasesOnBothRoads<TWavCase, EWavChange>(
        EditCommands, {EWavChange::Removed, EWavChange::Replaced, EWavChange::CutWhileOpen});
}

std::string WavCaseName(const ::testing::TestParamInfo<TWavCase>& info) {
    static const char* const Change[] = {"Removed", "Replaced", "CutWhileOpen"};
    return std::string(NameOf(info.param.Command)) + "_" +
           Change[static_cast<int>(info.param.Change)] + RoadSuffix(info.param.Road);
}

INSTANTIATE_TEST_SUITE_P(Commands, WavChangedUnder, ::testing::ValuesIn(WavCases()), WavCaseName);

// --- A work folder from before ---

enum class EStale {
    EntryNamesOnly,    // stale files named like the work files
    WithUnrelatedFile, // the same, and a file of the user's
    LinksOut,          // links named like the work files, to files outside the folder
};

struct TStaleCase {
    ECommand Command;
    EStale Stale;
};

void PrintTo(const TStaleCase& c, std::ostream* out) {
    *out << NameOf(c.Command) << " " << static_cast<int>(c.Stale);
}

class StaleWorkFolder : public ChangesUnder, public ::testing::WithParamInterface<TStaleCase> {};

TEST_P(StaleWorkFolder, StaleFilesNamedLikeEntriesAreOverwrittenAndOthersKept) {
    const TStaleCase& c = GetParam();
    TScene scene(TestSeed(), TScene::Small);
    fs::create_directory(scene.WorkFolder());
    const std::string outside = scene.Root.File("outside");
    fs::create_directory(outside);
    // A stale file for every work file the command makes, longer or shorter than its content.
    TStrings stale = {"a.wav", "c.wav", "e.wav", "g.wav"};
    if (c.Command == ECommand::Add) {
        stale.insert(stale.end(), {"d.wav", "f.wav"});
    }
    std::map<std::string, TBytes> junk;
    unsigned junkSeed = TestSeed() + 90;
    for (const std::string& name : stale) {
        junk[name] = PatternBytes(junkSeed % 2 == 0 ? 30000 : 5, junkSeed);
        ++junkSeed;
        const std::string work = scene.WorkFolder() + "/" + name;
        if (c.Stale == EStale::LinksOut) {
            WriteBytes(outside + "/" + name, junk[name]);
            fs::create_symlink(outside + "/" + name, work);
        } else {
            WriteBytes(work, junk[name]);
        }
    }
    const TBytes notes = {'m', 'i', 'n', 'e'};
    if (c.Stale == EStale::WithUnrelatedFile) {
        WriteBytes(scene.WorkFolder() + "/notes.txt", notes);
    }

    const TQvaggResult run = RunQvagg(scene.Args(c.Command));
    EXPECT_EQ(run.Signal, 0);
    EXPECT_EQ(run.Status, 0) << run.Err;
    std::optional<TBytes> changed;
    if (c.Command != ECommand::Repack) {
        changed = scene.WavContent.at(TScene::ChangedName(c.Command));
    }
    const TStrings added = c.Command == ECommand::Add ? TStrings{"d.wav", "f.wav"} : TStrings{};
    ExpectHolds(scene.Archive, Outcome(scene, c.Command, changed), added);
    if (c.Stale == EStale::WithUnrelatedFile) {
        EXPECT_EQ(FolderListing(scene.WorkFolder()), TStrings{"notes.txt"});
        EXPECT_EQ(ReadBytes(scene.WorkFolder() + "/notes.txt"), notes);
        EXPECT_EQ(LeftOvers(scene.Folder, {"x.agg", "x.agg.bak", "QVtmp"}), TStrings{});
    } else {
        ExpectOnlyTheArchive(scene);
    }
    // Nothing is written through a link.
    if (c.Stale == EStale::LinksOut) {
        for (const std::string& name : stale) {
            EXPECT_EQ(ReadBytes(outside + "/" + name), junk[name]) << name;
        }
    }
}

std::vector<TStaleCase> StaleCases() {
    std::vector<TStaleCase> cases;
    for (ECommand command : AllCommands) {
        for (EStale stale : {EStale::EntryNamesOnly, EStale::WithUnrelatedFile, EStale::LinksOut}) {
            cases.push_back({command, stale});
        }
    }
    return cases;
}

std::string StaleCaseName(const ::testing::TestParamInfo<TStaleCase>& info) {
    static const char* const Stale[] = {"EntryNamesOnly", "WithUnrelatedFile", "LinksOut"};
    return std::string(NameOf(info.param.Command)) + "_" +
           Stale[static_cast<int>(info.param.Stale)];
}

INSTANTIATE_TEST_SUITE_P(Commands, StaleWorkFolder, ::testing::ValuesIn(StaleCases()),
                         StaleCaseName);

// --- A file where the work folder goes ---

class WorkFolderIsAFile : public ChangesUnder, public ::testing::WithParamInterface<ECommand> {};

TEST_P(WorkFolderIsAFile, StopsBeforeAnythingIsWritten) {
    TScene scene(TestSeed(), TScene::Small);
    const TBytes keep = {'k', 'e', 'e', 'p'};
    WriteBytes(scene.WorkFolder(), keep);

    const TQvaggResult run = RunQvagg(scene.Args(GetParam()));
    EXPECT_EQ(run.Signal, 0);
    EXPECT_EQ(run.Status, 1) << run.Err;
    EXPECT_TRUE(HasMessage(run.Err, "Cannot create " + scene.WorkFolder())) << run.Err;
    EXPECT_EQ(ReadBytes(scene.Archive), scene.Before);
    EXPECT_EQ(ReadBytes(scene.WorkFolder()), keep);
    EXPECT_EQ(FolderListing(scene.Folder), (TStrings{"QVtmp", "x.agg"}));
}

INSTANTIATE_TEST_SUITE_P(Commands, WorkFolderIsAFile, ::testing::ValuesIn(EditCommands),
                         [](const ::testing::TestParamInfo<ECommand>& test) {
                             return std::string(NameOf(test.param));
                         });

// --- Extract from an archive rewritten in place ---

// Another program writes new bytes into the archive file itself, at the same size, while the
// entries are extracted: the files may hold its bytes, and the command says so.
TEST_F(ChangesUnder, ExtractFromAnArchiveRewrittenInPlaceSaysSo) {
    TScene scene(TestSeed(), TScene::Large);
    const std::string out = scene.Root.File("out");
    fs::create_directory(out);
    const auto rewrite = [&] {
        TBytes other = scene.Before;
        for (std::size_t i = other.size() / 2; i < other.size(); ++i) {
            other[i] ^= 0x5A;
        }
        const fs::file_time_type loaded = fs::last_write_time(scene.Archive);
        WriteBytes(scene.Archive, other);
        // As a write a moment later leaves it, whatever the clock's grain.
        fs::last_write_time(scene.Archive, loaded + std::chrono::seconds(1));
    };
    bool inTime = false;
    const TQvaggResult run = RunChanging({"extract", scene.Archive, "--to", out}, "Creating a.wav",
                                         "Done", rewrite, inTime);
    ASSERT_TRUE(inTime);
    EXPECT_EQ(run.Signal, 0);
    EXPECT_EQ(run.Status, 1) << run.Err;
    EXPECT_TRUE(HasMessage(run.Err, "Archive changed on disk " + scene.Archive)) << run.Err;
}

} // namespace
} // namespace qvtest
