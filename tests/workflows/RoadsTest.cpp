// The two roads of repack, replace and add write the same archive, byte for byte: through the
// work folder (the window's), and straight from the old archive and the WAV files (qvagg's), on
// every layout an archive may come in.
#include "tests/workflows/EditHarness.h"

#include "archive/AggFormat.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <ostream>

namespace qvtest {
namespace {

// An archive as the test builds it, and its bytes changed after the build where the builder
// cannot say what is wanted.
struct TArchiveKind {
    const char* Label;
    std::function<TArchiveBuilder()> Build;
    std::function<void(TBytes&, const TBuiltArchive&)> Patch = nullptr;
};

TArchiveBuilder Sized(const std::vector<std::size_t>& sizes, bool older = false) {
    TArchiveBuilder builder;
    unsigned seed = 1;
    for (const std::size_t size : sizes) {
        char name[32];
        std::snprintf(name, sizeof name, "s%02u_%zu.wav", seed, size);
        TFixtureEntry& entry = builder.Add(name, PatternBytes(size, seed));
        entry.TimeStamp = static_cast<std::int32_t>(1000 + seed);
        entry.Reserved1 = 0xC0000000u + seed;
        entry.Reserved2 = seed * 7;
        entry.LegacyMidSize = older;
        ++seed;
    }
    return builder;
}

const std::vector<std::size_t> BoundarySizes = {0,    1,    999,  1000, 8191, 8192,  8193,  8194,
                                                8204, 8205, 8999, 9000, 9001, 20000, 300000};

std::vector<TArchiveKind> Kinds() {
    return {
        {"AsRebuilt", [] { return Sized(BoundarySizes); }},
        {"OlderMidSizes",
         [] {
             return Sized({100, 8194, 8200, 8204, 8205, 8600, 8999, 9000}, true);
         }},
        {"CutDirectory",
         [] {
             TArchiveBuilder builder = Sized({10, 20000, 8600, 30, 9000});
             builder.Entries[2].LegacyMidSize = true;
             // Cut inside a record, right before one, and inside a name.
             builder.ChunkSplits = {40, 48, 60};
             builder.ChunkCapacities = {60, 48, 64, 200};
             return builder;
         }},
        {"DirectoryMustGrow",
         [] {
             TArchiveBuilder builder = Sized({500, 9500, 700});
             builder.ChunkCapacities = {4 + 3 * 36};
             return builder;
         }},
        {"LaterChunksLeftSpare",
         [] {
             // Whole records that a repack packs into the first two chunks: the third keeps
             // its capacity for the next command on the open archive.
             TArchiveBuilder builder = Sized({30, 9000, 8205});
             builder.ChunkSplits = {35, 37};
             builder.ChunkCapacities = {40, 100, 100};
             return builder;
         }},
        {"Block8MendedFromElsewhere",
         [] {
             return Sized({9000, 20000, 50});
         },
         [](TBytes& bytes, const TBuiltArchive& built) {
             // The second header of the 20000-byte entry names places inside its own content
             // instead of the 12 bytes after it; the extraction reads it from there.
             const std::size_t header = static_cast<std::size_t>(built.DataOffsets[1]) +
                                        static_cast<std::size_t>(qv::SecondHeaderDistance);
             qv::PutLE32(bytes.data() + header + 4, 20000 - 8192 - 400);
             qv::PutLE32(bytes.data() + header + 8, 20000 - 8192 - 1000);
         }},
    };
}

enum class EEdit { Repack, ReplaceOne, ReplaceToOtherLayouts, AddSome };

struct TRoadCase {
    std::size_t Kind;
    EEdit Edit;
};

void PrintTo(const TRoadCase& c, std::ostream* out) {
    *out << Kinds()[c.Kind].Label << "/" << static_cast<int>(c.Edit);
}

// One archive, edited on one road.
class TRoadRun : public TEditHarness {
public:
    TRoadRun(const TArchiveKind& kind, bool throughWorkFolder) {
        const TArchiveBuilder builder = kind.Build();
        TBuiltArchive built = builder.Build();
        if (kind.Patch) {
            kind.Patch(built.Bytes, built);
        }
        WriteBytes(ArchivePath, built.Bytes);
        EXPECT_TRUE(Archive.OpenArchive(ArchivePath));
        EXPECT_EQ(Box.Texts, TStrings{});
        Session.DirPart = qv::FolderOf(ArchivePath);
        Session.Road = throughWorkFolder ? qv::ERoad::WorkFolder : qv::ERoad::Direct;
        Session.Clock = [] { return std::time_t{1600000000}; };
    }

    bool Run(EEdit edit) {
        const std::string first = Archive.EntArray.front().Name;
        const std::string last = Archive.EntArray.back().Name;
        switch (edit) {
        case EEdit::Repack:
            return Session.RepackArchive();
        case EEdit::ReplaceOne:
            ListWavs({Wav(last, PatternBytes(2500, 90))});
            return Session.Replace();
        case EEdit::ReplaceToOtherLayouts:
            ListWavs({Wav(first, PatternBytes(9000, 91)), Wav(last, PatternBytes(8205, 92))});
            return Session.Replace();
        case EEdit::AddSome:
            // Before every name, after every name, and long enough to need directory room.
            ListWavs({Wav("a_first.wav", PatternBytes(8205, 93)),
                      Wav("z_" + std::string(60, 'n') + ".wav", PatternBytes(20000, 94)),
                      Wav("z_empty.wav", {})});
            return Session.Add();
        }
        return false;
    }
};

class Roads : public ::testing::TestWithParam<TRoadCase> {};

TEST_P(Roads, WriteTheSameArchive) {
    const TArchiveKind kind = Kinds()[GetParam().Kind];
    TRoadRun work(kind, true);
    TRoadRun direct(kind, false);
    const bool workDone = work.Run(GetParam().Edit);
    const bool directDone = direct.Run(GetParam().Edit);
    EXPECT_TRUE(workDone) << ::testing::PrintToString(work.Box.Texts);
    EXPECT_TRUE(directDone) << ::testing::PrintToString(direct.Box.Texts);
    EXPECT_EQ(direct.Box.Texts, work.Box.Texts);
    const TBytes written = ReadBytes(work.ArchivePath);
    EXPECT_TRUE(ReadBytes(direct.ArchivePath) == written) << "the roads wrote different bytes";
    ASSERT_FALSE(written.empty());

    // The direct road logs no extraction, and names each entry with the verb of its content.
    TStrings expected = {"Writing agg headers", "Done"};
    for (const qv::TOCArray& slot : work.Archive.EntArray) {
        const bool replaced = std::find(work.Log.Lines.begin(), work.Log.Lines.end(),
                                        "Replacing " + slot.Name) != work.Log.Lines.end();
        const bool added = std::find(work.Log.Lines.begin(), work.Log.Lines.end(),
                                     "Adding " + slot.Name) != work.Log.Lines.end();
        expected.push_back((replaced ? "Replacing " : added ? "Adding " : "Packing ") + slot.Name);
        expected.push_back("Done");
    }
    EXPECT_EQ(direct.Log.Lines, expected);
    EXPECT_FALSE(Exists(direct.WorkFolder()));
    EXPECT_EQ(direct.AggTexts(), work.AggTexts());
}

std::vector<TRoadCase> RoadCases() {
    std::vector<TRoadCase> cases;
    for (std::size_t kind = 0; kind < Kinds().size(); ++kind) {
        for (EEdit edit :
             {EEdit::Repack, EEdit::ReplaceOne, EEdit::ReplaceToOtherLayouts, EEdit::AddSome}) {
            cases.push_back({kind, edit});
        }
    }
    return cases;
}

std::string RoadCaseName(const ::testing::TestParamInfo<TRoadCase>& info) {
    static const char* const Edit[] = {"Repack", "ReplaceOne", "ReplaceToOtherLayouts", "AddSome"};
    return std::string(Kinds()[info.param.Kind].Label) + "_" +
           Edit[static_cast<int>(info.param.Edit)];
}

INSTANTIATE_TEST_SUITE_P(Kinds, Roads, ::testing::ValuesIn(RoadCases()), RoadCaseName);

// A second command on the archive that stays open plans its directory into the chunks the
// archive was loaded with, as the same command does after a fresh open of an archive that holds
// the first command's result in those chunks.
enum class ESecond { AddSome, RemoveFirst, RenameFirst };

struct TSecondCase {
    std::size_t Kind;
    EEdit First; // Repack or ReplaceOne: the names stay, so the loaded chunks still hold them
    ESecond Second;
    bool ThroughWorkFolder;
};

void PrintTo(const TSecondCase& c, std::ostream* out) {
    *out << Kinds()[c.Kind].Label << "/" << static_cast<int>(c.First) << "/"
         << static_cast<int>(c.Second) << "/" << c.ThroughWorkFolder;
}

// The kind with the first edit's contents built in, in the chunks of the kind.
TArchiveKind AfterFirst(TArchiveKind kind, EEdit first) {
    if (first == EEdit::ReplaceOne) {
        kind.Build = [build = kind.Build] {
            TArchiveBuilder builder = build();
            builder.Entries.back().Content = PatternBytes(2500, 90);
            return builder;
        };
    }
    return kind;
}

bool RunSecond(TRoadRun& run, ESecond second) {
    for (int i = 0; i < run.WavLines.Count(); ++i) {
        run.WavLines.SetSelected(i, false);
    }
    const std::string first = run.Archive.EntArray.front().Name;
    switch (second) {
    case ESecond::AddSome: {
        const TStrings names = {"a_first.wav", "z_" + std::string(60, 'n') + ".wav", "z_2.wav"};
        TStrings paths;
        for (std::size_t i = 0; i < names.size(); ++i) {
            paths.push_back(run.Wav(names[i], PatternBytes(100 + 4100 * i, 95), "more"));
        }
        run.Session.AddWavFiles(paths);
        for (int i = 0; i < run.WavLines.Count(); ++i) {
            run.WavLines.SetSelected(
                i, std::find(names.begin(), names.end(), run.WavLines.Text(i)) != names.end());
        }
        return run.Session.Add();
    }
    case ESecond::RemoveFirst:
        return run.Session.RemoveEntries({first});
    case ESecond::RenameFirst:
        return run.Session.RenameEntry(first, "renamed_" + std::string(40, 'r') + ".wav");
    }
    return false;
}

class SecondCommand : public ::testing::TestWithParam<TSecondCase> {};

TEST_P(SecondCommand, PlansIntoTheLoadedChunks) {
    const TSecondCase& c = GetParam();
    TRoadRun open(Kinds()[c.Kind], c.ThroughWorkFolder);
    ASSERT_TRUE(open.Run(c.First)) << ::testing::PrintToString(open.Box.Texts);
    ASSERT_TRUE(RunSecond(open, c.Second)) << ::testing::PrintToString(open.Box.Texts);

    TRoadRun reopened(AfterFirst(Kinds()[c.Kind], c.First), c.ThroughWorkFolder);
    ASSERT_TRUE(RunSecond(reopened, c.Second)) << ::testing::PrintToString(reopened.Box.Texts);
    EXPECT_TRUE(ReadBytes(open.ArchivePath) == ReadBytes(reopened.ArchivePath))
        << "the second command on the open archive wrote other bytes";
    EXPECT_EQ(open.AggTexts(), reopened.AggTexts());
}

std::vector<TSecondCase> SecondCases() {
    std::vector<TSecondCase> cases;
    for (std::size_t kind = 0; kind < Kinds().size(); ++kind) {
        for (EEdit first : {EEdit::Repack, EEdit::ReplaceOne}) {
            for (ESecond second : {ESecond::AddSome, ESecond::RemoveFirst, ESecond::RenameFirst}) {
                cases.push_back({kind, first, second, true});
                cases.push_back({kind, first, second, false});
            }
        }
    }
    return cases;
}

std::string SecondCaseName(const ::testing::TestParamInfo<TSecondCase>& info) {
    static const char* const Second[] = {"AddSome", "RemoveFirst", "RenameFirst"};
    return std::string(Kinds()[info.param.Kind].Label) + "_" +
           (info.param.First == EEdit::Repack ? "Repack" : "ReplaceOne") + "_" +
           Second[static_cast<int>(info.param.Second)] +
           (info.param.ThroughWorkFolder ? "_WorkFolder" : "_Direct");
}

INSTANTIATE_TEST_SUITE_P(Kinds, SecondCommand, ::testing::ValuesIn(SecondCases()), SecondCaseName);

} // namespace
} // namespace qvtest
