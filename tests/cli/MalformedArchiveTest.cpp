// Malformed archives: each is reported with its message by list, verify and repack, which
// exit with 1, never crash and leave the file as it was.
#include "tests/cli/CliFixtures.h"
#include "tests/cli/QvaggRun.h"

#include <gtest/gtest.h>

#include <ostream>

#include <algorithm>
#include <functional>

namespace qvtest {
namespace {

struct TMalformedCase {
    std::string Label;
    std::function<TBytes()> Make;
    // The message; empty for a damaged directory, which is "Damaged agg file " + path. An
    // archive with a damaged entry still loads and lists its names.
    std::string EntryMessage;
};

// Test names show the label, not the bytes of the case.
void PrintTo(const TMalformedCase& c, std::ostream* out) {
    *out << c.Label;
}

TBytes Patched(std::size_t offset, std::uint32_t value) {
    TBytes bytes = WorkedExample().Build().Bytes;
    Patch32(bytes, offset, value);
    return bytes;
}

// The worked example with its directory cut after a.wav: chunk 2 (at 74) holds bb.wav.
TBytes TwoChunksPatched(std::size_t offset, std::uint32_t value) {
    TArchiveBuilder builder = WorkedExample();
    builder.ChunkSplits = {30};
    TBytes bytes = builder.Build().Bytes;
    Patch32(bytes, offset, value);
    return bytes;
}

TBytes WithNames(const std::vector<std::string>& names) {
    TArchiveBuilder builder;
    for (std::size_t i = 0; i < names.size(); ++i) {
        builder.Add(names[i], PatternBytes(50 + i, static_cast<unsigned>(i)));
    }
    return builder.Build().Bytes;
}

std::vector<TMalformedCase> MalformedCases() {
    const auto size = [] {
        return static_cast<std::uint32_t>(WorkedExample().Build().Bytes.size());
    };
    return {
        {"EmptyFile", [] { return TBytes{}; }, ""},
        {"ShorterThanHeader",
         [] {
             TBytes bytes = WorkedExample().Build().Bytes;
             bytes.resize(20);
             return bytes;
         },
         ""},
        {"DirOffsetPastEnd", [=] { return Patched(worked::DirOffset, size() + 100); }, ""},
        {"DirOffsetNegative", [] { return Patched(worked::DirOffset, 0xFFFFFFFFu); }, ""},
        {"DirHeaderPastEnd", [=] { return Patched(worked::DirOffset, size() - 8); }, ""},
        {"NameLenZero", [] { return Patched(worked::NameLenA, 0); }, ""},
        {"NameLen81", [] { return Patched(worked::NameLenA, 81); }, ""},
        {"NameLenNegative", [] { return Patched(worked::NameLenA, 0xFFFFFFFFu); }, ""},
        {"NameWithoutNul",
         [] {
             TArchiveBuilder builder = WorkedExample();
             builder.Entries[0].NameLen = 5; // "a.wav" and no NUL
             return builder.Build().Bytes;
         },
         ""},
        {"EntCountNegative", [] { return Patched(worked::EntCount, 0xFFFFFFFFu); }, ""},
        {"EntCountHuge", [] { return Patched(worked::EntCount, 0x7FFFFFFFu); }, ""},
        {"EntCountBelowRecords", [] { return Patched(worked::EntCount, 1); }, ""},
        {"EntCountAboveRecords",
         [] {
             // Long names leave room for a third record in the bytes, but there is none.
             TArchiveBuilder builder;
             builder.Add(std::string(60, 'x') + ".wav", PatternBytes(10));
             builder.Add(std::string(60, 'y') + ".wav", PatternBytes(10));
             builder.EntCount = 3;
             return builder.Build().Bytes;
         },
         ""},
        {"UsedBytesPastEnd", [] { return Patched(worked::FirstUsedBytes, 0x10000000u); }, ""},
        {"UsedBytesBelowCount", [] { return Patched(worked::FirstUsedBytes, 3); }, ""},
        {"LastChunkEndsInsideRecord", [] { return Patched(worked::FirstUsedBytes, 4 + 51); }, ""},
        {"LastChunkEndsInsideName", [] { return Patched(worked::FirstUsedBytes, 4 + 58); }, ""},
        {"NextChunkLoopsToItself", [] { return TwoChunksPatched(74, 74); }, ""},
        {"NextChunkLoopsToFirst", [] { return TwoChunksPatched(74, 28); }, ""},
        {"NextChunkPastEnd", [=] { return TwoChunksPatched(74, size() + 50); }, ""},
        {"NextChunkNegative", [] { return TwoChunksPatched(74, 0xFFFFFFF0u); }, ""},
        {"SixteenChunks",
         [] {
             TArchiveBuilder builder;
             for (int i = 0; i < 16; ++i) {
                 builder.Add("e" + std::to_string(10 + i) + ".wav", PatternBytes(5));
             }
             builder.ChunkSplits.assign(15, 24 + 8);
             return builder.Build().Bytes;
         },
         ""},
        {"RecordAndItsNameBothCut",
         [] {
             // a.wav fills 30 bytes; bb.wav's record is cut after 10 bytes, and its name after
             // 3 bytes in the next chunk.
             TArchiveBuilder builder = WorkedExample();
             builder.ChunkSplits = {30 + 10, 14 + 3};
             return builder.Build().Bytes;
         },
         ""},
        {"DataOffsetPastEnd", [=] { return Patched(worked::DataOffsetB, size() + 10); },
         "Damaged entry bb.wav"},
        {"DataOffsetNegative", [] { return Patched(worked::DataOffsetB, 0xFFFFFFF4u); },
         "Damaged entry bb.wav"},
        {"DataSizePastEnd", [] { return Patched(worked::DataSizeA, 1000000); },
         "Damaged entry a.wav"},
        {"DisplacedBytesCut",
         [] {
             TBytes bytes = WorkedExample().Build().Bytes;
             bytes.resize(bytes.size() - 6);
             return bytes;
         },
         "Damaged entry bb.wav"},
        {"NameClimbsOut",
         [] {
             return WithNames({"a.wav", "../x.wav"});
         },
         "Unsafe entry name ../x.wav"},
        {"NameHoldsFolder",
         [] {
             return WithNames({"a/b.wav", "c.wav"});
         },
         "Unsafe entry name a/b.wav"},
        {"NameHoldsBackslash",
         [] {
             return WithNames({"a\\b.wav", "c.wav"});
         },
         "Unsafe entry name a\\b.wav"},
        {"NameEmpty",
         [] {
             return WithNames({"", "c.wav"});
         },
         "Unsafe entry name "},
        {"NameDotDot",
         [] {
             return WithNames({"c.wav", ".."});
         },
         "Unsafe entry name .."},
    };
}

class MalformedArchive : public ::testing::TestWithParam<TMalformedCase> {};

TEST_P(MalformedArchive, IsReportedAndLeftAsItWas) {
    const TMalformedCase& c = GetParam();
    TTempFolder folder;
    const std::string archive = folder.File("x.agg");
    const TBytes before = c.Make();
    WriteBytes(archive, before);
    const bool damagedDirectory = c.EntryMessage.empty();
    const std::string message = damagedDirectory ? "Damaged agg file " + archive : c.EntryMessage;

    const TQvaggResult list = RunQvagg({"list", archive});
    EXPECT_EQ(list.Signal, 0);
    EXPECT_EQ(list.Status, 1);
    EXPECT_EQ(list.Err, message + "\n");
    // A damaged directory loads nothing; a damaged entry still shows every name.
    EXPECT_EQ(Lines(list.Out).size(), damagedDirectory ? 0u : 2u) << list.Out;

    for (const char* command : {"verify", "repack"}) {
        const TQvaggResult run = RunQvagg({command, archive});
        EXPECT_EQ(run.Signal, 0) << command;
        EXPECT_EQ(run.Status, 1) << command;
        const std::vector<std::string> lines = Lines(run.Err);
        EXPECT_NE(std::find(lines.begin(), lines.end(), message), lines.end())
            << command << ": " << run.Err;
    }
    EXPECT_EQ(ReadBytes(archive), before);
    // Nothing was made beside it: no work folder, no temporary file.
    EXPECT_EQ(FolderListing(folder.Path().string()), std::vector<std::string>{"x.agg"});
}

INSTANTIATE_TEST_SUITE_P(Cases, MalformedArchive, ::testing::ValuesIn(MalformedCases()),
                         [](const auto& info) { return info.param.Label; });

} // namespace
} // namespace qvtest
