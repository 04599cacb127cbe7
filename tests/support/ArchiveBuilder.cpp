/*
 * Builds archives byte by byte from a list of entries, with overrides that let a header or record
 * differ from the real content. Build works in two passes: it first computes where the directory
 * chunks, records and data streams will lie, then writes the directory as one run of bytes, cuts
 * it into chunks and appends the data. Both passes must agree on every size, or the recorded
 * offsets would miss their targets. WriteTo puts the result of Build in a file and hands it back,
 * so that a test knows the offsets.
 */
#include "tests/support/ArchiveBuilder.h"

#include "archive/AggFormat.h"

#include <algorithm>

namespace qvtest {

using namespace qv;

namespace {
void Put32(TBytes& out, std::uint32_t value) {
    std::uint8_t bytes[4];
    PutLE32(bytes, value);
    out.insert(out.end(), bytes, bytes + 4);
}

// Three 32-bit fields, the 12 bytes that the layout in Build counts for each chunk. The casts keep
// the bits, so negative values can be written too.
void PutHeader(TBytes& out, std::int32_t next, std::int32_t used, std::int32_t size) {
    Put32(out, static_cast<std::uint32_t>(next));
    Put32(out, static_cast<std::uint32_t>(used));
    Put32(out, static_cast<std::uint32_t>(size));
}
} // namespace

// Returns the stored entry, not the local one, so the caller can still set overrides before Build
// reads them.
TFixtureEntry& TArchiveBuilder::Add(const std::string& name, TBytes content) {
    TFixtureEntry entry;
    entry.Name = name;
    entry.Content = std::move(content);
    Entries.push_back(std::move(entry));
    return Entries.back();
}

TFixtureEntry& TArchiveBuilder::Add(const TEntryFields& fields) {
    TFixtureEntry entry;
    // Assigns the base part alone; what TFixtureEntry adds keeps its defaults.
    static_cast<TEntryFields&>(entry) = fields;
    Entries.push_back(std::move(entry));
    return Entries.back();
}

TBytes DataStream(std::int32_t dataOffset, const TBytes& content) {
    const auto size = static_cast<std::uint32_t>(content.size());
    TBytes out;
    const TChunkHeaderBytes first = Encode(FirstDataHeader(dataOffset, size));
    out.insert(out.end(), first.begin(), first.end());
    out.insert(out.end(), content.begin(), content.end());
    if (HasTwoChunks(size)) {
        const TChunkHeaderBytes second = Encode(SecondDataHeader(size));
        // The second header overwrites content already copied, so the bytes it displaces are taken
        // from content, not from out, and go to the end of the stream.
        std::copy(second.begin(), second.end(), out.begin() + SecondHeaderDistance);
        out.insert(out.end(), content.begin() + FirstChunkPayload,
                   content.begin() + FirstChunkPayload + DisplacedByteCount);
    }
    return out;
}

TBuiltArchive TArchiveBuilder::Build() const {
    TBuiltArchive built;
    // Directory stream: records and names.
    std::vector<std::int64_t> recordStart;
    std::int64_t directoryBytes = 0;
    for (const TFixtureEntry& e : Entries) {
        recordStart.push_back(directoryBytes);
        // A record is six 32-bit fields, 24 bytes, and the name with its closing zero: a.wav takes
        // 24 + 6 = 30, so the next record starts at 30.
        directoryBytes += 24 + e.NameLen.value_or(static_cast<std::int32_t>(e.Name.size() + 1));
    }
    std::vector<std::int64_t> used;
    std::int64_t rest = directoryBytes;
    // Each split fixes the bytes of one chunk and the last chunk takes the rest: 90 bytes with a
    // split of 40 give 40 and 50. Splits beyond the directory leave an empty last chunk.
    for (std::int32_t split : ChunkSplits) {
        used.push_back(split);
        rest -= split;
    }
    used.push_back(std::max<std::int64_t>(rest, 0));

    std::int64_t position = AggHeaderSize;
    std::vector<std::int64_t> payloadStart;
    for (std::size_t c = 0; c < used.size(); ++c) {
        built.ChunkOffsets.push_back(static_cast<std::int32_t>(position));
        // The first chunk carries the 4-byte entry count before its records. used leaves these 4
        // bytes out; they are added again where the header is written.
        payloadStart.push_back(position + 12 + (c == 0 ? 4 : 0));
        position += 12 + (c == 0 ? 4 : 0) + used[c];
    }
    const std::int64_t dataStart = position;

    // Data offsets and RecordPos (a record that starts a chunk counts from where the previous
    // chunk's used bytes end).
    std::int64_t dataPos = dataStart;
    for (std::size_t i = 0; i < Entries.size(); ++i) {
        const TFixtureEntry& e = Entries[i];
        // An override changes the recorded offset, not the place of the data: dataPos moves on by
        // the real content.
        built.DataOffsets.push_back(e.DataOffset.value_or(static_cast<std::int32_t>(dataPos)));
        dataPos += StreamSpan(static_cast<std::uint32_t>(e.Content.size()));
        std::int64_t at = recordStart[i];
        std::size_t c = 0;
        // With chunks of 30 and 60 bytes, a record at 30 stops at once and is placed at the end of
        // the first chunk. One at 60 moves on and lies 30 bytes into the second.
        while (c + 1 < used.size() && at >= used[c]) {
            if (at == used[c]) {
                break;
            }
            at -= used[c];
            ++c;
        }
        built.RecordPos.push_back(static_cast<std::int32_t>(payloadStart[c] + at));
    }

    TBytes directory;
    for (std::size_t i = 0; i < Entries.size(); ++i) {
        const TFixtureEntry& e = Entries[i];
        Put32(directory, static_cast<std::uint32_t>(
                             e.NameLen.value_or(static_cast<std::int32_t>(e.Name.size() + 1))));
        Put32(directory, e.DataSize.value_or(static_cast<std::uint32_t>(e.Content.size())));
        Put32(directory, static_cast<std::uint32_t>(e.TimeStamp));
        Put32(directory, e.Reserved1);
        Put32(directory, e.Reserved2);
        Put32(directory, static_cast<std::uint32_t>(built.DataOffsets[i]));
        TBytes name(e.Name.begin(), e.Name.end());
        // Pads with zeros or cuts: a NameLen of 3 leaves a.w without a closing zero.
        name.resize(static_cast<std::size_t>(
                        e.NameLen.value_or(static_cast<std::int32_t>(e.Name.size() + 1))),
                    0);
        directory.insert(directory.end(), name.begin(), name.end());
    }

    TBytes& out = built.Bytes;
    for (std::uint32_t w : Words) {
        Put32(out, w);
    }
    Put32(out, static_cast<std::uint32_t>(AggHeaderSize));
    std::int64_t taken = 0;
    for (std::size_t c = 0; c < used.size(); ++c) {
        // Zero ends the chain of chunks.
        const std::int32_t next = c + 1 < used.size() ? built.ChunkOffsets[c + 1] : 0;
        const auto chunkUsed = static_cast<std::int32_t>(used[c] + (c == 0 ? 4 : 0));
        // An override changes the header alone; no bytes are added to fill the capacity.
        const std::int32_t capacity = c < ChunkCapacities.size() ? ChunkCapacities[c] : chunkUsed;
        PutHeader(out, next, chunkUsed, capacity);
        if (c == 0) {
            Put32(out, static_cast<std::uint32_t>(
                           EntCount.value_or(static_cast<std::int32_t>(Entries.size()))));
        }
        // Chunks are cut by byte count, so a record may run on into the next chunk. The minimum
        // stops a split that asks for more than is left.
        const std::int64_t end = std::min<std::int64_t>(taken + used[c], directory.size());
        out.insert(out.end(), directory.begin() + taken, directory.begin() + end);
        taken = end;
    }

    for (std::size_t i = 0; i < Entries.size(); ++i) {
        const TFixtureEntry& e = Entries[i];
        const auto size = static_cast<std::uint32_t>(e.Content.size());
        if (e.LegacyMidSize && IsOlderMidSize(size)) {
            const TChunkHeaderBytes first =
                Encode(OlderFirstDataHeader(built.DataOffsets[i], size));
            out.insert(out.end(), first.begin(), first.end());
            out.insert(out.end(), e.Content.begin(), e.Content.end());
            if (HasTwoChunks(size)) {
                // This form keeps the content in one piece, so filler takes the room of the
                // displaced bytes and the next stream still starts where the layout put it.
                out.insert(out.end(), DisplacedByteCount, 0xEE);
            }
        } else {
            const TBytes stream = DataStream(built.DataOffsets[i], e.Content);
            out.insert(out.end(), stream.begin(), stream.end());
        }
    }
    return built;
}

// The two entries of the same name differ in length, 10 and 30 bytes, so a test can tell which one
// it got.
TArchiveBuilder OneNameTwice() {
    TArchiveBuilder builder;
    builder.Add("a.wav", PatternBytes(10, 1));
    builder.Add("b.wav", PatternBytes(20, 2));
    builder.Add("a.wav", PatternBytes(30, 3));
    return builder;
}

TBuiltArchive TArchiveBuilder::WriteTo(const std::string& path) const {
    TBuiltArchive built = Build();
    WriteBytes(path, built.Bytes);
    return built;
}

} // namespace qvtest
