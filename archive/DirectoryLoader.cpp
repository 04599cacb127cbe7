#include "archive/AggArchive.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace qv {

namespace {

// Smallest directory room an entry can take: its record and a name of just the NUL.
constexpr std::int64_t SmallestDirectoryEntry = EntryRecordSize + 1;

struct TChunkSpan {
    std::int64_t Payload; // file offset of the chunk's first directory byte
    std::int64_t Used;    // directory bytes in the chunk
};

// Reads the directory as one stream of bytes across its chunks, in chain order.
class TDirectoryStream {
public:
    TDirectoryStream(TBinaryFile& file, const TChunkSpan* chunks, int count)
        : File(file), Chunks(chunks), Count(count), Pos(chunks[0].Payload), Left(chunks[0].Used) {}

    // File offset just past the last byte read: where the next item starts, or, when the
    // current chunk is used up, where its used bytes end.
    std::int64_t Position() const { return Pos; }

    bool AtEnd() const {
        if (Left > 0) {
            return false;
        }
        for (int c = Current + 1; c < Count; ++c) {
            if (Chunks[c].Used > 0) {
                return false;
            }
        }
        return true;
    }

    // Reads size bytes; cut tells whether they spread over more than one chunk.
    bool Read(std::uint8_t* data, std::size_t size, bool& cut) {
        cut = false;
        bool started = false;
        while (size > 0) {
            if (Left == 0) {
                if (Current + 1 >= Count) {
                    return false;
                }
                ++Current;
                Left = Chunks[Current].Used;
                cut = cut || started;
                NeedSeek = true;
                continue;
            }
            if (NeedSeek) {
                if (!File.Seek(Chunks[Current].Payload + (Chunks[Current].Used - Left))) {
                    return false;
                }
                NeedSeek = false;
            }
            const std::size_t take = static_cast<std::size_t>(
                std::min<std::int64_t>(Left, static_cast<std::int64_t>(size)));
            if (!File.Read(data, take)) {
                return false;
            }
            data += take;
            size -= take;
            Left -= static_cast<std::int64_t>(take);
            Pos = Chunks[Current].Payload + (Chunks[Current].Used - Left);
            started = true;
        }
        return true;
    }

private:
    TBinaryFile& File;
    const TChunkSpan* Chunks;
    int Count;
    int Current = 0;
    std::int64_t Pos;
    std::int64_t Left;
    bool NeedSeek = true;
};

} // namespace

bool TAggArchive::LoadDirectory() {
    Discard();
    // Taken before reading, so that a write while the directory is read counts as a change.
    const TFileStamp stamp = StampOf(AggFileName);
    const auto damaged = [this] {
        Discard();
        Box.Show("Damaged agg file " + AggFileName);
        return false;
    };

    const std::int64_t fileSize = InFile.Size();
    if (fileSize < AggHeaderSize) {
        return damaged();
    }
    TAggHeaderBytes headerBytes{};
    if (!InFile.Seek(0) || !InFile.Read(headerBytes.data(), headerBytes.size())) {
        return damaged();
    }
    AggHeader = DecodeAggHeader(headerBytes.data());

    const std::int64_t dirOffset = AggHeader.DirOffset;
    TFirstDirHeaderBytes firstBytes{};
    if (dirOffset < 0 || dirOffset + FirstDirHeaderSize > fileSize || !InFile.Seek(dirOffset) ||
        !InFile.Read(firstBytes.data(), firstBytes.size())) {
        return damaged();
    }
    FirstDirHeader = DecodeFirstDirHeader(firstBytes.data());

    // The chain of directory chunks, each inside the file; a chain longer than the directory
    // may be (a loop among them) is damage.
    TChunkSpan chunks[MaxDirChunks];
    const TChunkHeader& first = FirstDirHeader.Chunk;
    if (first.UsedBytes < static_cast<std::int32_t>(EntryCountSize)) {
        return damaged();
    }
    chunks[0] = {dirOffset + FirstDirHeaderSize,
                 static_cast<std::int64_t>(first.UsedBytes) - EntryCountSize};
    if (chunks[0].Payload + chunks[0].Used > fileSize) {
        return damaged();
    }
    int chunkCount = 1;
    std::int64_t directoryBytes = chunks[0].Used;
    for (std::int64_t next = first.NextChunk; next != 0;) {
        if (chunkCount == MaxDirChunks || next < 0 || next + ChunkHeaderSize > fileSize) {
            return damaged();
        }
        TChunkHeaderBytes bytes{};
        if (!InFile.Seek(next) || !InFile.Read(bytes.data(), bytes.size())) {
            return damaged();
        }
        const TChunkHeader header = DecodeChunkHeader(bytes.data());
        const std::int64_t payload = next + ChunkHeaderSize;
        if (header.UsedBytes < 0 || payload + header.UsedBytes > fileSize) {
            return damaged();
        }
        DirHeaders[chunkCount - 1] = header;
        chunks[chunkCount++] = {payload, header.UsedBytes};
        directoryBytes += header.UsedBytes;
        next = header.NextChunk;
    }
    // Chunks that share bytes (with each other or the archive header) are damage too; without
    // overlap the directory can't describe more entries than the file holds.
    for (int a = 0; a < chunkCount; ++a) {
        const std::int64_t start = a == 0 ? dirOffset : chunks[a].Payload - ChunkHeaderSize;
        if (start < AggHeaderSize) {
            return damaged();
        }
        for (int b = a + 1; b < chunkCount; ++b) {
            const std::int64_t other = chunks[b].Payload - ChunkHeaderSize;
            if (start < chunks[b].Payload + chunks[b].Used &&
                other < chunks[a].Payload + chunks[a].Used) {
                return damaged();
            }
        }
    }
    DirChunkCount = chunkCount;

    // The count only sizes the table; it must fit the bytes the directory has.
    const std::int32_t count = FirstDirHeader.EntCount;
    if (count < 0 || count > directoryBytes / SmallestDirectoryEntry) {
        return damaged();
    }
    try {
        EntArray.reserve(static_cast<std::size_t>(count));
    } catch (const std::bad_alloc&) {
        Discard();
        Box.Show("Unable to allocate memory for EntArray");
        return false;
    }

    TDirectoryStream stream(InFile, chunks, chunkCount);
    TEntryRecordBytes recordBytes{};
    std::uint8_t nameBuffer[MaxNameLen];
    while (!stream.AtEnd()) {
        if (static_cast<std::int32_t>(EntArray.size()) == count) {
            return damaged(); // more records than the count
        }
        TOCArray slot;
        slot.RecordPos = static_cast<std::int32_t>(stream.Position());
        bool recordCut = false;
        bool nameCut = false;
        if (!stream.Read(recordBytes.data(), recordBytes.size(), recordCut)) {
            return damaged();
        }
        slot.Record = DecodeEntryRecord(recordBytes.data());
        const std::int32_t nameLen = slot.Record.NameLen;
        if (nameLen < 1 || nameLen > MaxNameLen ||
            !stream.Read(nameBuffer, static_cast<std::size_t>(nameLen), nameCut) ||
            (recordCut && nameCut)) {
            return damaged();
        }
        const auto* end = static_cast<const std::uint8_t*>(
            std::memchr(nameBuffer, 0, static_cast<std::size_t>(nameLen)));
        if (end == nullptr) {
            return damaged(); // a name without its NUL
        }
        slot.Name.assign(reinterpret_cast<const char*>(nameBuffer),
                         static_cast<std::size_t>(end - nameBuffer));
        // The rebuild writes the name and one NUL; count exactly that.
        slot.Record.NameLen = static_cast<std::int32_t>(slot.Name.size() + 1);
        Lines.Add(slot.Name);
        EntArray.push_back(std::move(slot));
    }
    if (static_cast<std::int32_t>(EntArray.size()) != count) {
        return damaged();
    }

    Loaded = true;
    CheckEntries(fileSize);
    LoadStamp = stamp;
    return true;
}

} // namespace qv
