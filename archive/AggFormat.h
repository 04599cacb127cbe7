// The on-disk layout of an AGG archive: its records, their field offsets, every constant of the
// format and the rules of where an entry's bytes lie, with the little-endian coding that the
// loader, the extraction, the rebuild and the checks share.
//
// Every number is a 32-bit little-endian word; offsets count from the start of the file.
//
//   0          TAggHeader, 28 bytes: six words kept as loaded, then DirOffset (28 when rebuilt)
//   DirOffset  first directory chunk: TChunkHeader (12 bytes), EntCount (4), directory bytes
//   NextChunk  each further directory chunk (15 chunks at most): TChunkHeader, directory bytes
//   DataStart  the data streams of the entries, back to back, in directory order
//
//   TChunkHeader  NextChunk (0 ends the chain), UsedBytes, ChunkSize
//   directory bytes, per entry: TEntryRecord (24 bytes: NameLen, DataSize, TimeStamp,
//                  Reserved1, Reserved2, DataOffset), then NameLen name bytes, the NUL included;
//                  a record or a name may go on in the next chunk, never both
//
// The data stream of an entry of S content bytes, at its DataOffset:
//
//   S up to 8204   one chunk: header {0, S, S}, then the S content bytes
//   S from 8205    header {DataOffset + 8204, 8192, 8192}, content bytes 0 to 8191, a second
//                  header {0, S - 8192, S - 8192} in place of content bytes 8192 to 8203, content
//                  bytes 8204 to S - 1, then the 12 displaced bytes 8192 to 8203: S + 24 bytes
//   older tools    gave entries of 8194 to 8999 bytes the two-chunk first header but no second
//                  header: their content follows plain, and from 8205 bytes on 12 bytes of no
//                  meaning follow it
//
// The extraction reads an entry as the run of S bytes after its first header and puts the
// displaced bytes back. Content is moved in copy blocks of 1000 bytes: block b is content bytes
// 1000 b to 1000 b + 999, and the second header lies at bytes 192 to 203 of block 8. An entry of
// 8205 to 8999 bytes has no block 8; its header lies among its last S mod 1000 bytes, which then
// count as its header block.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace qv {

// Every file offset and size that the engine computes; 64 bits so that no sum of 32-bit words
// from a file can overflow.
using TFileOffset = std::int64_t;

// Sizes of the fixed records.
inline constexpr TFileOffset AggHeaderSize = 28;      // TAggHeader; DirOffset of rebuilt archives
inline constexpr TFileOffset ChunkHeaderSize = 12;    // TChunkHeader
inline constexpr TFileOffset FirstDirHeaderSize = 16; // first chunk header + EntCount
inline constexpr TFileOffset EntryCountSize = 4;      // EntCount inside the first chunk
inline constexpr TFileOffset EntryRecordSize = 24;    // TEntryRecord
inline constexpr TFileOffset WordSize = 4;
inline constexpr std::int32_t MaxNameLen = 80; // name bytes with the NUL
inline constexpr int MaxDirChunks = 15;        // the first chunk and 14 DirHeaders

// Field offsets inside the records.
inline constexpr TFileOffset AggHeaderWordsOffset = 0; // the six words kept as loaded
inline constexpr TFileOffset DirOffsetOffset = 24;
inline constexpr TFileOffset NextChunkOffset = 0;
inline constexpr TFileOffset UsedBytesOffset = 4;
inline constexpr TFileOffset ChunkSizeOffset = 8;
inline constexpr TFileOffset EntCountOffset = ChunkHeaderSize; // in the first directory chunk
inline constexpr TFileOffset NameLenOffset = 0;
inline constexpr TFileOffset DataSizeOffset = 4;
inline constexpr TFileOffset TimeStampOffset = 8;
inline constexpr TFileOffset Reserved1Offset = 12;
inline constexpr TFileOffset Reserved2Offset = 16;
inline constexpr TFileOffset DataOffsetOffset = 20;

// Data stream layouts.
inline constexpr TFileOffset FirstChunkPayload = 8192; // first chunk of a two-chunk entry
// The largest entry that older tools stored in one chunk; from the next size on they wrote the
// two-chunk first header. This program stores one chunk up to SecondHeaderDistance bytes.
inline constexpr TFileOffset LargestOneChunkEntryOfOlderTools = 8193;
// DataOffset to the second header; content byte 8192 in the run after the first header.
inline constexpr TFileOffset SecondHeaderDistance = ChunkHeaderSize + FirstChunkPayload;
// Entries of this size and more are written in two chunks, with the 12 bytes that the second
// header displaces stored after the content.
inline constexpr TFileOffset SmallestTwoChunkEntry = SecondHeaderDistance + 1;
inline constexpr TFileOffset DisplacedByteCount = ChunkHeaderSize;

// Copy blocks: the unit of the layout rules (not of input and output).
inline constexpr TFileOffset CopyBlockSize = 1000;
inline constexpr TFileOffset HeaderBlock = 8;           // the copy block of the second header
inline constexpr TFileOffset SecondHeaderInBlock = 192; // its place inside that block
inline constexpr TFileOffset HeaderBlockStart = HeaderBlock * CopyBlockSize; // content byte 8000
// The smallest entry with a whole copy block 8.
inline constexpr TFileOffset SmallestEntryWithHeaderBlock = HeaderBlockStart + CopyBlockSize;
static_assert(HeaderBlockStart + SecondHeaderInBlock == FirstChunkPayload,
              "block 8 at byte 192 is content byte 8192");
static_assert(SmallestTwoChunkEntry < SmallestEntryWithHeaderBlock &&
                  SmallestTwoChunkEntry - HeaderBlockStart >= SecondHeaderInBlock + ChunkHeaderSize,
              "a header block that is not a whole block still holds the whole second header");

// Offsets and sizes are signed 32-bit on disk.
inline constexpr TFileOffset MaxArchiveSize = 0x7fffffff;

struct TAggHeader {
    std::array<std::uint32_t, 6> Words{}; // not interpreted, written back as loaded
    std::int32_t DirOffset = 0;
};

struct TChunkHeader {
    std::int32_t NextChunk = 0;
    std::int32_t UsedBytes = 0;
    std::int32_t ChunkSize = 0;
    bool operator==(const TChunkHeader&) const = default;
};

struct TFirstDirHeader {
    TChunkHeader Chunk;
    std::int32_t EntCount = 0;
};

struct TEntryRecord {
    std::int32_t NameLen = 0;
    std::uint32_t DataSize = 0;
    std::int32_t TimeStamp = 0;
    std::uint32_t Reserved1 = 0;
    std::uint32_t Reserved2 = 0;
    std::int32_t DataOffset = 0;
};

inline std::uint32_t GetLE32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

inline void PutLE32(std::uint8_t* p, std::uint32_t value) {
    p[0] = static_cast<std::uint8_t>(value);
    p[1] = static_cast<std::uint8_t>(value >> 8);
    p[2] = static_cast<std::uint8_t>(value >> 16);
    p[3] = static_cast<std::uint8_t>(value >> 24);
}

inline std::int32_t GetLE32Signed(const std::uint8_t* p) {
    return static_cast<std::int32_t>(GetLE32(p));
}

inline void PutLE32(std::uint8_t* p, std::int32_t value) {
    PutLE32(p, static_cast<std::uint32_t>(value));
}

using TAggHeaderBytes = std::array<std::uint8_t, AggHeaderSize>;
using TChunkHeaderBytes = std::array<std::uint8_t, ChunkHeaderSize>;
using TFirstDirHeaderBytes = std::array<std::uint8_t, FirstDirHeaderSize>;
using TEntryRecordBytes = std::array<std::uint8_t, EntryRecordSize>;

TAggHeader DecodeAggHeader(const std::uint8_t* p);
TAggHeaderBytes Encode(const TAggHeader& header);
TChunkHeader DecodeChunkHeader(const std::uint8_t* p);
TChunkHeaderBytes Encode(const TChunkHeader& header);
TFirstDirHeader DecodeFirstDirHeader(const std::uint8_t* p);
TFirstDirHeaderBytes Encode(const TFirstDirHeader& header);
TEntryRecord DecodeEntryRecord(const std::uint8_t* p);
TEntryRecordBytes Encode(const TEntryRecord& record);

// The layout rules by entry size.

// Two chunks: the two-chunk first header, the second header in place of content bytes 8192 to
// 8203, and those bytes after the content.
constexpr bool HasTwoChunks(TFileOffset dataSize) {
    return dataSize >= SmallestTwoChunkEntry;
}
// A whole copy block 8, which carries the second header.
constexpr bool HasHeaderBlock(TFileOffset dataSize) {
    return dataSize >= SmallestEntryWithHeaderBlock;
}
// A size that older tools stored with the two-chunk first header and no second header.
constexpr bool IsOlderMidSize(TFileOffset dataSize) {
    return dataSize > LargestOneChunkEntryOfOlderTools && dataSize < SmallestEntryWithHeaderBlock;
}
// Bytes an entry's data stream takes in the archive.
constexpr TFileOffset StreamSpan(TFileOffset dataSize) {
    return ChunkHeaderSize + dataSize + (HasTwoChunks(dataSize) ? DisplacedByteCount : 0);
}

// Places in the file, from an entry's DataOffset.

// Content byte 0 of the run that the extraction reads.
constexpr TFileOffset ContentStart(TFileOffset dataOffset) {
    return dataOffset + ChunkHeaderSize;
}
// Where the second header stands (content byte 8192), from the content's start.
constexpr TFileOffset SecondHeaderPlace(TFileOffset content) {
    return content + FirstChunkPayload;
}

// The header that opens an entry's data stream.
TChunkHeader FirstDataHeader(std::int32_t dataOffset, std::uint32_t dataSize);
// The first header that older tools wrote: two chunks from 8194 bytes on.
TChunkHeader OlderFirstDataHeader(std::int32_t dataOffset, std::uint32_t dataSize);
// The second header of a two-chunk entry, written in place of content bytes 8192 to 8203.
TChunkHeader SecondDataHeader(std::uint32_t dataSize);

// The 12 bytes at the second header's place are the header that this program writes.
bool IsSecondDataHeader(std::uint32_t dataSize, const std::uint8_t* header);
// The extraction puts displaced bytes back over the 12 bytes at the second header's place: from
// 9000 bytes on always (block 8 is mended from wherever its header points), below only when
// they are the header this program writes.
bool CarriesSecondHeader(std::uint32_t dataSize, const std::uint8_t* header);

// Where the extraction reads the displaced bytes back from, 4 bytes at each place, named by the
// UsedBytes and ChunkSize of the header found at the second header's place. For a stream the
// rebuild wrote, the three places are the 12 bytes after the content.
inline constexpr TFileOffset DisplacedPieceSize = WordSize;
using TDisplacedPlaces = std::array<TFileOffset, DisplacedByteCount / DisplacedPieceSize>;
TDisplacedPlaces DisplacedPlaces(TFileOffset content, const std::uint8_t* header);

} // namespace qv
