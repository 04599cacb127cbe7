#include "archive/AggFormat.h"

namespace qv {

TAggHeader DecodeAggHeader(const std::uint8_t* p) {
    TAggHeader header;
    for (std::size_t i = 0; i < header.Words.size(); ++i) {
        header.Words[i] = GetLE32(p + 4 * i);
    }
    header.DirOffset = GetLE32Signed(p + 24);
    return header;
}

TAggHeaderBytes Encode(const TAggHeader& header) {
    TAggHeaderBytes bytes{};
    for (std::size_t i = 0; i < header.Words.size(); ++i) {
        PutLE32(bytes.data() + 4 * i, header.Words[i]);
    }
    PutLE32(bytes.data() + 24, header.DirOffset);
    return bytes;
}

TChunkHeader DecodeChunkHeader(const std::uint8_t* p) {
    return {GetLE32Signed(p), GetLE32Signed(p + 4), GetLE32Signed(p + 8)};
}

TChunkHeaderBytes Encode(const TChunkHeader& header) {
    TChunkHeaderBytes bytes{};
    PutLE32(bytes.data(), header.NextChunk);
    PutLE32(bytes.data() + 4, header.UsedBytes);
    PutLE32(bytes.data() + 8, header.ChunkSize);
    return bytes;
}

TFirstDirHeader DecodeFirstDirHeader(const std::uint8_t* p) {
    return {DecodeChunkHeader(p), GetLE32Signed(p + ChunkHeaderSize)};
}

TFirstDirHeaderBytes Encode(const TFirstDirHeader& header) {
    TFirstDirHeaderBytes bytes{};
    const TChunkHeaderBytes chunk = Encode(header.Chunk);
    std::copy(chunk.begin(), chunk.end(), bytes.begin());
    PutLE32(bytes.data() + ChunkHeaderSize, header.EntCount);
    return bytes;
}

TEntryRecord DecodeEntryRecord(const std::uint8_t* p) {
    TEntryRecord record;
    record.NameLen = GetLE32Signed(p);
    record.DataSize = GetLE32(p + 4);
    record.TimeStamp = GetLE32Signed(p + 8);
    record.Reserved1 = GetLE32(p + 12);
    record.Reserved2 = GetLE32(p + 16);
    record.DataOffset = GetLE32Signed(p + 20);
    return record;
}

TEntryRecordBytes Encode(const TEntryRecord& record) {
    TEntryRecordBytes bytes{};
    PutLE32(bytes.data(), record.NameLen);
    PutLE32(bytes.data() + 4, record.DataSize);
    PutLE32(bytes.data() + 8, record.TimeStamp);
    PutLE32(bytes.data() + 12, record.Reserved1);
    PutLE32(bytes.data() + 16, record.Reserved2);
    PutLE32(bytes.data() + 20, record.DataOffset);
    return bytes;
}

TChunkHeader FirstDataHeader(std::int32_t dataOffset, std::uint32_t dataSize) {
    if (dataSize >= SmallestTwoChunkEntry) {
        return {static_cast<std::int32_t>(dataOffset + SecondHeaderDistance),
                static_cast<std::int32_t>(FirstChunkPayload),
                static_cast<std::int32_t>(FirstChunkPayload)};
    }
    return {0, static_cast<std::int32_t>(dataSize), static_cast<std::int32_t>(dataSize)};
}

TChunkHeader SecondDataHeader(std::uint32_t dataSize) {
    const auto rest = static_cast<std::int32_t>(dataSize - FirstChunkPayload);
    return {0, rest, rest};
}

} // namespace qv
