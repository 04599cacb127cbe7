// Full disk and read-only files and folders under qvagg repack, replace and add: each stops
// with exit status 1 and a message that names the file, leaves the archive byte for byte as it
// was, and leaves nothing of its own beside it.
#include "tests/cli/QvaggRun.h"
#include "tests/system/SystemKit.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace qvtest {
namespace {

namespace fs = std::filesystem;

using TStrings = std::vector<std::string>;

// Entry sizes: the largest work file the extraction writes is e.wav's, the WAV file of replace
// and add is larger still, and each archive is larger than any one work file.
constexpr std::size_t LargestEntry = 12000;
constexpr std::size_t WavSize = 15000;

// An archive of four entries alone in its folder, and the WAV file of replace (c.wav, for the
// entry of that name) or add (d.wav, new) in a folder of its own.
class TScene {
public:
    explicit TScene(unsigned seed)
        : Folder(Root.File("disk")), Archive(Folder + "/x.agg"), Wavs(Root.File("in")) {
        fs::create_directory(Folder);
        fs::create_directory(Wavs);
        TArchiveBuilder builder;
        builder.Add("a.wav", PatternBytes(3000, seed)).TimeStamp = 1500000001;
        builder.Add("c.wav", PatternBytes(9500, seed + 1)).TimeStamp = 1500000002;
        builder.Add("e.wav", PatternBytes(LargestEntry, seed + 2)).TimeStamp = 1500000003;
        builder.Add("g.wav", PatternBytes(700, seed + 3)).TimeStamp = 1500000004;
        Before = builder.WriteTo(Archive).Bytes;
        WriteBytes(Wavs + "/c.wav", PatternBytes(WavSize, seed + 4));
        WriteBytes(Wavs + "/d.wav", PatternBytes(WavSize, seed + 5));
    }

    // The WAV file the command takes, by name; empty for repack.
    static std::string WavName(ECommand command) {
        return command == ECommand::Replace ? "c.wav" : command == ECommand::Add ? "d.wav" : "";
    }

    TStrings Args(ECommand command, ERoad road) const {
        switch (command) {
        case ECommand::Repack:
            return OnRoad(road, {"repack", Archive});
        case ECommand::Replace:
            return OnRoad(road, {"replace", Archive, Wavs + "/c.wav"});
        case ECommand::Add:
            return OnRoad(road, {"add", Archive, Wavs + "/d.wav"});
        }
        return {};
    }

    std::string WorkFile(const std::string& name) const { return Folder + "/QVtmp/" + name; }

    TTempFolder Root;
    std::string Folder;  // the archive's folder
    std::string Archive; // Folder/x.agg
    std::string Wavs;    // the folder of the WAV files
    TBytes Before;       // the archive's bytes before the command
};

// The size of the archive that the command writes when nothing fails.
std::uintmax_t SizeWrittenBy(ECommand command, unsigned seed) {
    TScene scene(seed);
    const TQvaggResult run = RunQvagg(scene.Args(command, ERoad::Direct));
    EXPECT_EQ(run.Status, 0) << run.Err;
    return fs::file_size(scene.Archive);
}

// The stop left the archive as it was and, beside it, no temporary file and no work folder
// (or only what keep names, which was there before).
void ExpectNothingChanged(const TScene& scene, const TQvaggResult& run, const TStrings& keep) {
    EXPECT_EQ(run.Signal, 0);
    EXPECT_EQ(run.Status, 1) << run.Err;
    EXPECT_EQ(ReadBytes(scene.Archive), scene.Before);
    TStrings beside = keep;
    beside.push_back("x.agg");
    EXPECT_EQ(LeftOvers(scene.Folder, beside), TStrings{});
}

class FaultTest : public ::testing::Test {
protected:
    TSeedTrace SeedTrace;
};

// Where the file-size limit makes the command's writes fail.
enum class EFullAt {
    Extraction,   // e.wav's work file
    WavCopy,      // the WAV file's copy into the work folder
    Rebuild,      // the new archive, early on
    RebuildsLast, // the new archive's last byte
};

struct TFullCase {
    ECommand Command;
    EFullAt At;
    bool WorkFolderFromBefore; // QVtmp exists, with a file of the user's in it
    ERoad Road;
};

void PrintTo(const TFullCase& c, std::ostream* out) {
    *out << NameOf(c.Command) << "/" << static_cast<int>(c.At)
         << (c.WorkFolderFromBefore ? "/QVtmp from before" : "") << "/" << NameOf(c.Road);
}

std::vector<TFullCase> FullCases() {
    std::vector<TFullCase> cases;
    for (ECommand command : {ECommand::Repack, ECommand::Replace, ECommand::Add}) {
        for (EFullAt at :
             {EFullAt::Extraction, EFullAt::WavCopy, EFullAt::Rebuild, EFullAt::RebuildsLast}) {
            // Repack copies no WAV file; straight from the archive nothing goes into the work
            // folder, which stays as it was.
            if (command == ECommand::Repack && at == EFullAt::WavCopy) {
                continue;
            }
            for (const ERoad road : BothRoads) {
                if (road == ERoad::WorkFolder || at == EFullAt::Rebuild ||
                    at == EFullAt::RebuildsLast) {
                    cases.push_back({command, at, false, road});
                    cases.push_back({command, at, true, road});
                }
            }
        }
    }
    return cases;
}

class DiskFull : public FaultTest, public ::testing::WithParamInterface<TFullCase> {};

TEST_P(DiskFull, StopsWithTheFileNamedAndTheArchiveAsItWas) {
    const TFullCase c = GetParam();
    TScene scene(TestSeed());
    const std::string notes = scene.Folder + "/QVtmp/notes.txt";
    if (c.WorkFolderFromBefore) {
        fs::create_directory(scene.Folder + "/QVtmp");
        WriteBytes(notes, {'m', 'i', 'n', 'e'});
    }
    TQvaggLimits limits;
    std::string message;
    // The step that the failure falls in, seen by its log line.
    std::string reached = "Writing agg headers";
    switch (c.At) {
    case EFullAt::Extraction:
        limits.FileSize = LargestEntry - 2000;
        message = "Cannot write " + scene.WorkFile("e.wav");
        reached = "Creating e.wav";
        break;
    case EFullAt::WavCopy:
        limits.FileSize = (LargestEntry + WavSize) / 2;
        message = "Cannot write " + scene.WorkFile(TScene::WavName(c.Command));
        reached = (c.Command == ECommand::Replace ? "Replacing " : "Adding ") +
                  TScene::WavName(c.Command);
        break;
    case EFullAt::Rebuild:
        ASSERT_GT(scene.Before.size(), WavSize + 5000);
        limits.FileSize = WavSize + 5000;
        message = "Cannot write " + scene.Archive;
        break;
    case EFullAt::RebuildsLast:
        limits.FileSize = SizeWrittenBy(c.Command, TestSeed()) - 1;
        message = "Cannot write " + scene.Archive;
        break;
    }

    const TQvaggResult run = RunQvagg(scene.Args(c.Command, c.Road), limits);
    EXPECT_TRUE(HasMessage(run.Err, message)) << "limit " << *limits.FileSize << "\n" << run.Err;
    EXPECT_TRUE(HasLine(run.Err, reached)) << run.Err;
    if (reached != "Writing agg headers") {
        EXPECT_FALSE(HasLine(run.Err, "Writing agg headers")) << run.Err;
    }
    if (c.WorkFolderFromBefore) {
        EXPECT_EQ(FolderListing(scene.Folder + "/QVtmp"), TStrings{"notes.txt"});
        EXPECT_EQ(ReadBytes(notes), (TBytes{'m', 'i', 'n', 'e'}));
        ExpectNothingChanged(scene, run, {"QVtmp"});
    } else {
        ExpectNothingChanged(scene, run, {});
    }
}

std::string FullCaseName(const ::testing::TestParamInfo<TFullCase>& info) {
    static const char* const At[] = {"Extraction", "WavCopy", "Rebuild", "RebuildsLastByte"};
    return std::string(NameOf(info.param.Command)) + "_" + At[static_cast<int>(info.param.At)] +
           (info.param.WorkFolderFromBefore ? "_WorkFolderFromBefore" : "") +
           RoadSuffix(info.param.Road);
}

INSTANTIATE_TEST_SUITE_P(Commands, DiskFull, ::testing::ValuesIn(FullCases()), FullCaseName);

enum class EReadOnly {
    Folder,               // the archive's folder
    FolderWithWorkFolder, // the same, with a writable work folder in it from before
    Archive,              // the archive file itself
};

struct TReadOnlyCase {
    ECommand Command;
    EReadOnly What;
    ERoad Road;
};

void PrintTo(const TReadOnlyCase& c, std::ostream* out) {
    *out << NameOf(c.Command) << "/" << static_cast<int>(c.What) << "/" << NameOf(c.Road);
}

class ReadOnly : public FaultTest, public ::testing::WithParamInterface<TReadOnlyCase> {};

TEST_P(ReadOnly, StopsWithItNamedAndTheArchiveAsItWas) {
    const TReadOnlyCase c = GetParam();
    TScene scene(TestSeed());
    const std::string work = scene.Folder + "/QVtmp";
    if (c.What == EReadOnly::FolderWithWorkFolder) {
        fs::create_directory(work);
    }
    // Root ignores permissions; the command runs as another user that owns the files.
    GiveToOtherUser(scene.Root.Path().string());
    const fs::perms readOnlyFolder = fs::perms::owner_read | fs::perms::owner_exec |
                                     fs::perms::group_read | fs::perms::group_exec |
                                     fs::perms::others_read | fs::perms::others_exec;
    const fs::perms readOnlyFile =
        fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
    if (c.What == EReadOnly::Archive) {
        fs::permissions(scene.Archive, readOnlyFile);
    } else {
        fs::permissions(scene.Folder, readOnlyFolder);
    }

    TQvaggLimits limits;
    limits.AsOtherUser = true;
    const TQvaggResult run = RunQvagg(scene.Args(c.Command, c.Road), limits);
    fs::permissions(scene.Folder, fs::perms::owner_all, fs::perm_options::add);

    // Straight from the archive no work folder is made: the new archive is what fails.
    const bool workFolderFails = c.What == EReadOnly::Folder && c.Road == ERoad::WorkFolder;
    const std::string message = "Cannot create " + (workFolderFails ? work : scene.Archive);
    EXPECT_TRUE(HasMessage(run.Err, message)) << run.Err;
    if (c.What == EReadOnly::FolderWithWorkFolder) {
        ASSERT_TRUE(fs::is_directory(work));
        EXPECT_EQ(FolderListing(work), TStrings{});
        ExpectNothingChanged(scene, run, {"QVtmp"});
    } else {
        ExpectNothingChanged(scene, run, {});
    }
    if (c.What == EReadOnly::Archive) {
        EXPECT_EQ(fs::status(scene.Archive).permissions(), readOnlyFile);
        EXPECT_FALSE(HasLine(run.Err, "Creating a.wav")) << "told before any work";
    }
}

std::vector<TReadOnlyCase> ReadOnlyCases() {
    return CasesOnBothRoads<TReadOnlyCase, EReadOnly>(
        {ECommand::Repack, ECommand::Replace, ECommand::Add},
        {EReadOnly::Folder, EReadOnly::FolderWithWorkFolder, EReadOnly::Archive});
}

std::string ReadOnlyCaseName(const ::testing::TestParamInfo<TReadOnlyCase>& info) {
    static const char* const What[] = {"Folder", "FolderWithWorkFolder", "Archive"};
    return std::string(NameOf(info.param.Command)) + "_" + What[static_cast<int>(info.param.What)] +
           RoadSuffix(info.param.Road);
}

INSTANTIATE_TEST_SUITE_P(Commands, ReadOnly, ::testing::ValuesIn(ReadOnlyCases()),
                         ReadOnlyCaseName);

} // namespace
} // namespace qvtest
