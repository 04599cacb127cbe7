/*
 * Keeps a table of damaged archives, each with a function that builds its bytes on demand. Most
 * start from one small two-entry archive, which is then damaged by overwriting a 32-bit field,
 * cutting off the end, or having the builder write a wrong count or length. The expected message
 * divides the table, and two filters copy out the cases with an empty message and those with a
 * text. Many fields are addressed by plain byte positions, so the base archive's names and their
 * order must stay as they are.
 */
#include "tests/support/MalformedArchives.h"

#include "archive/AggFormat.h"

namespace qvtest {

namespace {

// Overwrites four bytes in place, little-endian, with no bounds check: at + 4 must not pass the
// end. Negative fields are given in two's complement, so 0xFFFFFFF4 reads back as -12.
void Patch32(TBytes& bytes, std::size_t at, std::uint32_t value) {
    qv::PutLE32(bytes.data() + at, value);
}

// Position 32 holds the first chunk's used bytes, which include the 4-byte entry count. A value of
// 4 + 30 + 10 thus covers the count, a.wav's record and name, and 10 bytes of bb.wav's record.
TBytes Patched(const TArchiveBuilder& builder, std::size_t at, std::uint32_t value) {
    TBytes bytes = builder.Build().Bytes;
    Patch32(bytes, at, value);
    return bytes;
}

// The same entries over two chunks, bb.wav's record opening the second one (at 74).
TArchiveBuilder TwoChunks() {
    TArchiveBuilder builder = PlainTwoEntries();
    builder.ChunkSplits = {30};
    return builder;
}

// The same two entries with bb.wav of 20000 bytes, so of two chunks with displaced bytes: its
// DataSize at 78, its DataOffset at 94.
TArchiveBuilder OneLargeEntry() {
    TArchiveBuilder builder = PlainTwoEntries();
    builder.Entries[1].Content = PatternBytes(20000, 2);
    return builder;
}

// Sizes and seeds follow the position (50 bytes with seed 0, 51 with seed 1), so the entries
// differ in content as well as in name.
TBytes WithNames(const std::vector<std::string>& names) {
    TArchiveBuilder builder;
    for (std::size_t i = 0; i < names.size(); ++i) {
        builder.Add(names[i], PatternBytes(50 + i, static_cast<unsigned>(i)));
    }
    return builder.Build().Bytes;
}

// The cuts used below are 27 (one byte short of the file header), 28 (nothing after it), 40 (the
// chunk header is there, the entry count is not) and 80 (six bytes into bb.wav's record). The
// count must stay below the archive's size, or resize would append zeros instead of cutting.
TBytes FirstBytes(std::size_t count) {
    TBytes bytes = PlainTwoEntries().Build().Bytes;
    bytes.resize(count);
    return bytes;
}

} // namespace

// The positions add up from the front: 28 bytes of file header, 12 of chunk header and 4 of entry
// count put the first record at 44. Its 24 bytes and "a.wav" with its NUL (6) lead to 74, then 24
// and 7 more to 105. A longer name or another order would move the fields that the cases patch by
// number.
TArchiveBuilder PlainTwoEntries() {
    TArchiveBuilder builder;
    builder.Add("a.wav", PatternBytes(100, 1));
    builder.Add("bb.wav", PatternBytes(200, 2));
    return builder;
}

const std::vector<TMalformedArchive>& MalformedArchives() {
    // The case that uses this keeps it by copy: the table is static and its functions run after
    // this call has returned, when a reference to the local would dangle.
    const auto size = [](const TArchiveBuilder& builder) {
        return static_cast<std::uint32_t>(builder.Build().Bytes.size());
    };
    static const std::vector<TMalformedArchive> cases = {
        {"NameLenZero", [] { return Patched(PlainTwoEntries(), 44, 0); }},
        {"NameLenNegative", [] { return Patched(PlainTwoEntries(), 74, 0xFFFFFFFFu); }},
        {"NameLen81",
         [] {
             // 80 letters and the NUL give a stored length of 81 that real bytes back up, so just
             // a limit on the length can refuse it. The next case claims 81 for a.wav instead,
             // whose name would then run from 68 to 149, past the directory's end at 105.
             TArchiveBuilder builder = PlainTwoEntries();
             builder.Add(std::string(80, 'n'), PatternBytes(3));
             return builder.Build().Bytes;
         }},
        {"NameLen81OverTheNextRecord", [] { return Patched(PlainTwoEntries(), 44, 81); }},
        {"NameLenHuge", [] { return Patched(PlainTwoEntries(), 44, 0x7FFFFFFFu); }},
        {"NameWithoutNul",
         [] {
             TArchiveBuilder builder = PlainTwoEntries();
             builder.Entries[0].NameLen = 5; // "a.wav" and no NUL
             return builder.Build().Bytes;
         }},
        {"MoreRecordsThanEntCount",
         [] {
             // Both records are still written; the count alone says that there is one.
             TArchiveBuilder builder = PlainTwoEntries();
             builder.EntCount = 1;
             return builder.Build().Bytes;
         }},
        {"RecordsButEntCountZero",
         [] {
             TArchiveBuilder builder = PlainTwoEntries();
             builder.EntCount = 0;
             return builder.Build().Bytes;
         }},
        // The directory's bytes could hold three records, so only the count of records found
        // tells that a slot would stay empty.
        {"EntCountAboveTheRecordsFound",
         [] {
             // Each record takes 24 bytes and its name 45 with the NUL, 138 for both, while three
             // records with one-byte names need just 75. The plain archive's 61 bytes would
             // already fail such a size estimate.
             TArchiveBuilder builder;
             builder.Add(std::string(40, 'p') + ".wav", PatternBytes(10));
             builder.Add(std::string(40, 'q') + ".wav", PatternBytes(10));
             builder.EntCount = 3;
             return builder.Build().Bytes;
         }},
        {"EntCountNegative",
         [] {
             TArchiveBuilder builder = PlainTwoEntries();
             builder.EntCount = -1;
             return builder.Build().Bytes;
         }},
        {"EntCountHuge",
         [] {
             TArchiveBuilder builder = PlainTwoEntries();
             builder.EntCount = 0x7FFFFFFF;
             return builder.Build().Bytes;
         }},
        {"LastChunkEndsInsideARecord", [] { return Patched(PlainTwoEntries(), 32, 4 + 30 + 10); }},
        {"LastChunkEndsInsideAName",
         [] { return Patched(PlainTwoEntries(), 32, 4 + 30 + 24 + 3); }},
        {"LastChunkOfSeveralEndsInsideARecord",
         [] {
             TArchiveBuilder builder = TwoChunks();
             const TBuiltArchive built = builder.Build();
             TBytes bytes = built.Bytes;
             // The used bytes stand 4 bytes into a chunk's header. 20 is four bytes short of the
             // record that opens this chunk.
             Patch32(bytes, built.ChunkOffsets[1] + 4, 20);
             return bytes;
         }},
        {"RecordAndItsOwnNameBothCut",
         [] {
             TArchiveBuilder builder = PlainTwoEntries();
             // The first chunk takes a.wav's 30 bytes and 10 of bb.wav's record, the second the
             // other 14 and "bb.", and the third the remaining "wav" with its NUL. One entry is
             // thus cut twice, in its record and in its name.
             builder.ChunkSplits = {30 + 10, 14 + 3};
             return builder.Build().Bytes;
         }},
        {"SixteenChunks",
         [] {
             TArchiveBuilder builder;
             for (int j = 0; j < 16; ++j) {
                 // The single digit keeps each name at 7 bytes with its NUL, so every entry fills
                 // exactly one split of 24 + 7. Names therefore repeat from the eleventh entry on.
                 // Fifteen splits leave the last entry to the sixteenth chunk.
                 builder.Add("e" + std::to_string(j % 10) + ".wav", PatternBytes(4));
             }
             builder.ChunkSplits.assign(15, 24 + 7);
             return builder.Build().Bytes;
         }},
        {"ChainLoopsOnItself",
         [] {
             const TBuiltArchive built = TwoChunks().Build();
             TBytes bytes = built.Bytes;
             // A chunk's first word is the offset of the next chunk. This link stays inside the
             // file, so bounds checks alone would not end the walk.
             Patch32(bytes, built.ChunkOffsets[1],
                     static_cast<std::uint32_t>(built.ChunkOffsets[1]));
             return bytes;
         }},
        {"ChainLoopsBackToTheFirstChunk",
         [] {
             const TBuiltArchive built = TwoChunks().Build();
             TBytes bytes = built.Bytes;
             Patch32(bytes, built.ChunkOffsets[1], 28);
             return bytes;
         }},
        {"DirOffsetAtTheEndOfTheFile",
         [] {
             TBytes bytes = PlainTwoEntries().Build().Bytes;
             Patch32(bytes, 24, static_cast<std::uint32_t>(bytes.size()));
             return bytes;
         }},
        {"DirOffsetWithTheHeaderHalfOutside",
         [] {
             TBytes bytes = PlainTwoEntries().Build().Bytes;
             // A chunk header takes 12 bytes: here the first 8 lie in the file and the last 4
             // beyond it.
             Patch32(bytes, 24, static_cast<std::uint32_t>(bytes.size() - 8));
             return bytes;
         }},
        {"DirOffsetNegative", [] { return Patched(PlainTwoEntries(), 24, 0xFFFFFFF0u); }},
        {"NextChunkOutsideTheFile",
         [] {
             TBytes bytes = TwoChunks().Build().Bytes;
             // Four bytes remain at that offset, enough for the next chunk's link but not for its
             // used bytes.
             Patch32(bytes, 28, static_cast<std::uint32_t>(bytes.size() - 4));
             return bytes;
         }},
        {"NextChunkNegative", [] { return Patched(TwoChunks(), 28, 0xFFFFFFF4u); }},
        {"FirstUsedBytesOutsideTheFile",
         [] { return Patched(PlainTwoEntries(), 32, 0x7FFFFFF0u); }},
        {"FirstUsedBytesWithoutRoomForTheCount", [] { return Patched(PlainTwoEntries(), 32, 3); }},
        {"FirstUsedBytesNegative", [] { return Patched(PlainTwoEntries(), 32, 0xFFFFFFFFu); }},
        {"LaterUsedBytesOutsideTheFile",
         [] {
             const TBuiltArchive built = TwoChunks().Build();
             TBytes bytes = built.Bytes;
             Patch32(bytes, built.ChunkOffsets[1] + 4, static_cast<std::uint32_t>(bytes.size()));
             return bytes;
         }},
        {"LaterUsedBytesNegative",
         [] {
             const TBuiltArchive built = TwoChunks().Build();
             TBytes bytes = built.Bytes;
             Patch32(bytes, built.ChunkOffsets[1] + 4, 0xFFFFFFFFu);
             return bytes;
         }},
        {"EmptyFile", [] { return TBytes{}; }},
        {"ShorterThanItsHeader", [] { return FirstBytes(27); }},
        {"HeaderOnly", [] { return FirstBytes(28); }},
        {"DirectoryHeaderCut", [] { return FirstBytes(40); }},
        {"DirectoryCut", [] { return FirstBytes(80); }},

        {"DataOffsetPastTheEnd",
         [=] { return Patched(OneLargeEntry(), 94, size(OneLargeEntry()) + 10); },
         "Damaged entry bb.wav"},
        {"DataOffsetNegative", [] { return Patched(OneLargeEntry(), 94, 0xFFFFFFF4u); },
         "Damaged entry bb.wav"},
        {"DataSizePastTheEnd", [] { return Patched(OneLargeEntry(), 48, 1000000); },
         "Damaged entry a.wav"},
        {"DisplacedBytesCut",
         [] {
             TBytes bytes = OneLargeEntry().Build().Bytes;
             // The end of the file belongs to bb.wav's stream, so a.wav stays whole.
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
        {"NameHoldsColon",
         [] {
             return WithNames({"c:b.wav", "c.wav"});
         },
         "Unsafe entry name c:b.wav"},
        {"NameEmpty",
         [] {
             // The name is nothing but its NUL, so the directory is still well formed. The
             // expected message ends with the space before the missing name, which also keeps it
             // from being empty and counted as a directory case.
             return WithNames({"", "c.wav"});
         },
         "Unsafe entry name "},
        {"NameDot",
         [] {
             return WithNames({"c.wav", "."});
         },
         "Unsafe entry name ."},
        {"NameDotDot",
         [] {
             return WithNames({"c.wav", ".."});
         },
         "Unsafe entry name .."},
    };
    return cases;
}

// Cases are picked by their message, not by their place in the table: a new one lands here or in
// MalformedEntries according to whether it has a text.
std::vector<TMalformedArchive> MalformedDirectories() {
    std::vector<TMalformedArchive> directories;
    for (const TMalformedArchive& c : MalformedArchives()) {
        if (c.EntryMessage.empty()) {
            directories.push_back(c);
        }
    }
    return directories;
}

std::vector<TMalformedArchive> MalformedEntries() {
    std::vector<TMalformedArchive> entries;
    for (const TMalformedArchive& c : MalformedArchives()) {
        if (!c.EntryMessage.empty()) {
            entries.push_back(c);
        }
    }
    return entries;
}

} // namespace qvtest
