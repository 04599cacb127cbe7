/*
 * Converts AGG records to and from bytes one field at a time, so neither host byte order nor
 * struct padding reaches the disk, and builds the chunk headers that frame an entry's data stream.
 * The decoders check no values and need the whole record readable at p. FirstDataHeader and
 * SecondDataHeader make the headers of a stream, and DisplacedPlaces works back from a second
 * header to the content bytes it pushed out.
 */
#include "archive/AggFormat.h"

#include <algorithm>

namespace qv {

TAggHeader DecodeAggHeader(const std::uint8_t* p) {
    TAggHeader header;
    // Word i lies at byte 4 * i, so the last of the six starts at byte 20 and DirOffset follows at
    // 24.
    for (std::size_t i = 0; i < header.Words.size(); ++i) {
        header.Words[i] =
            GetLE32(p + AggHeaderWordsOffset + WordSize * static_cast<TFileOffset>(i));
    }
    header.DirOffset = GetLE32Signed(p + DirOffsetOffset);
    return header;
}

TAggHeaderBytes Encode(const TAggHeader& header) {
    TAggHeaderBytes bytes{};
    for (std::size_t i = 0; i < header.Words.size(); ++i) {
        PutLE32(bytes.data() + AggHeaderWordsOffset + WordSize * static_cast<TFileOffset>(i),
                header.Words[i]);
    }
    PutLE32(bytes.data() + DirOffsetOffset, header.DirOffset);
    return bytes;
}

TChunkHeader DecodeChunkHeader(const std::uint8_t* p) {
    // The braces fill the fields by position, so this order must follow the declaration of
    // TChunkHeader.
    return {GetLE32Signed(p + NextChunkOffset), GetLE32Signed(p + UsedBytesOffset),
            GetLE32Signed(p + ChunkSizeOffset)};
}

TChunkHeaderBytes Encode(const TChunkHeader& header) {
    TChunkHeaderBytes bytes{};
    PutLE32(bytes.data() + NextChunkOffset, header.NextChunk);
    PutLE32(bytes.data() + UsedBytesOffset, header.UsedBytes);
    PutLE32(bytes.data() + ChunkSizeOffset, header.ChunkSize);
    return bytes;
}

TFirstDirHeader DecodeFirstDirHeader(const std::uint8_t* p) {
    return {DecodeChunkHeader(p), GetLE32Signed(p + EntCountOffset)};
}

TFirstDirHeaderBytes Encode(const TFirstDirHeader& header) {
    TFirstDirHeaderBytes bytes{};
    const TChunkHeaderBytes chunk = Encode(header.Chunk);
    std::copy(chunk.begin(), chunk.end(), bytes.begin());
    PutLE32(bytes.data() + EntCountOffset, header.EntCount);
    return bytes;
}

// DataSize is read unsigned, the lengths and offsets signed: a word of 0x80000000 or more in
// NameLen or DataOffset comes out negative.
TEntryRecord DecodeEntryRecord(const std::uint8_t* p) {
    TEntryRecord record;
    record.NameLen = GetLE32Signed(p + NameLenOffset);
    record.DataSize = GetLE32(p + DataSizeOffset);
    record.TimeStamp = GetLE32Signed(p + TimeStampOffset);
    record.Reserved1 = GetLE32(p + Reserved1Offset);
    record.Reserved2 = GetLE32(p + Reserved2Offset);
    record.DataOffset = GetLE32Signed(p + DataOffsetOffset);
    return record;
}

TEntryRecordBytes Encode(const TEntryRecord& record) {
    TEntryRecordBytes bytes{};
    PutLE32(bytes.data() + NameLenOffset, record.NameLen);
    PutLE32(bytes.data() + DataSizeOffset, record.DataSize);
    PutLE32(bytes.data() + TimeStampOffset, record.TimeStamp);
    PutLE32(bytes.data() + Reserved1Offset, record.Reserved1);
    PutLE32(bytes.data() + Reserved2Offset, record.Reserved2);
    PutLE32(bytes.data() + DataOffsetOffset, record.DataOffset);
    return bytes;
}

namespace {

// For dataOffset 100 this gives {8304, 8192, 8192}. The sum is made in 64 bits and then narrowed,
// so dataOffset must leave room for another 8204 below 2 to the power 31.
TChunkHeader TwoChunkFirstHeader(std::int32_t dataOffset) {
    return {static_cast<std::int32_t>(dataOffset + SecondHeaderDistance),
            static_cast<std::int32_t>(FirstChunkPayload),
            static_cast<std::int32_t>(FirstChunkPayload)};
}

TChunkHeader OneChunkHeader(std::uint32_t dataSize) {
    return {0, static_cast<std::int32_t>(dataSize), static_cast<std::int32_t>(dataSize)};
}

} // namespace

TChunkHeader FirstDataHeader(std::int32_t dataOffset, std::uint32_t dataSize) {
    return HasTwoChunks(dataSize) ? TwoChunkFirstHeader(dataOffset) : OneChunkHeader(dataSize);
}

// Differs from FirstDataHeader only for 8194 to 8204 bytes: 8200 bytes give two chunks here, but
// {0, 8200, 8200} there.
TChunkHeader OlderFirstDataHeader(std::int32_t dataOffset, std::uint32_t dataSize) {
    return dataSize > LargestOneChunkEntryOfOlderTools ? TwoChunkFirstHeader(dataOffset)
                                                       : OneChunkHeader(dataSize);
}

TChunkHeader SecondDataHeader(std::uint32_t dataSize) {
    // Needs more than 8192 bytes to give a positive rest; 10000 bytes give {0, 1808, 1808}.
    const auto rest = static_cast<std::int32_t>(dataSize - FirstChunkPayload);
    return {0, rest, rest};
}

bool IsSecondDataHeader(std::uint32_t dataSize, const std::uint8_t* header) {
    const TChunkHeaderBytes expected = Encode(SecondDataHeader(dataSize));
    return std::equal(expected.begin(), expected.end(), header);
}

bool CarriesSecondHeader(std::uint32_t dataSize, const std::uint8_t* header) {
    // From 9000 bytes on the header is not looked at. An entry of 8500 bytes counts only if the 12
    // bytes are exactly {0, 308, 308}; otherwise they are plain content and must stay.
    return HasHeaderBlock(dataSize) ||
           (HasTwoChunks(dataSize) && IsSecondDataHeader(dataSize, header));
}

// For 10000 bytes with content at 112, the second header stands at 8304 and holds 1808 twice, so
// the places are 10112, 10116 and 10120, right after the content. The third goes by the capacity,
// so it parts from the others when the two words differ. Both words are taken as found, so a place
// can lie outside the file.
TDisplacedPlaces DisplacedPlaces(TFileOffset content, const std::uint8_t* header) {
    const TFileOffset used = GetLE32Signed(header + UsedBytesOffset);
    const TFileOffset capacity = GetLE32Signed(header + ChunkSizeOffset);
    const TFileOffset second = SecondHeaderPlace(content);
    return {second + used, second + used + DisplacedPieceSize,
            second + capacity + 2 * DisplacedPieceSize};
}

} // namespace qv
