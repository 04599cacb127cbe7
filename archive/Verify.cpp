/*
 * Checks that each entry's stream in an archive file has the chunk headers its table record calls
 * for and can be read to its end. VerifyArchiveFile loads the archive and passes it to
 * VerifyStreams, which opens the file on its own stream and runs StreamIsWhole over the entries,
 * sharing one buffer. The content bytes are read and dropped, so a changed byte inside them goes
 * unnoticed. A damaged entry doesn't stop the pass.
 */
#include "archive/Verify.h"

#include "archive/AggFormat.h"
#include "archive/AggLines.h"
#include "archive/CommandLock.h"
#include "platform/BinaryFile.h"

#include <algorithm>
#include <cerrno>
#include <vector>

namespace qv {

namespace {

bool ReadHeader(TBinaryFile& file, TFileOffset offset, TChunkHeader& header) {
    TChunkHeaderBytes bytes{};
    if (!file.Seek(offset) || !file.Read(bytes.data(), bytes.size())) {
        return false;
    }
    header = DecodeChunkHeader(bytes.data());
    return true;
}

// Reads size bytes from offset on, a buffer at a time.
bool ReadAll(TBinaryFile& file, TFileOffset offset, TFileOffset size,
             std::vector<std::uint8_t>& buffer) {
    if (!file.Seek(offset)) {
        return false;
    }
    while (size > 0) {
        // The last piece may be shorter: 150000 bytes through a 65536-byte buffer are read as
        // 65536, 65536 and 18928.
        const auto take = static_cast<std::size_t>(
            std::min<TFileOffset>(size, static_cast<TFileOffset>(buffer.size())));
        if (!file.Read(buffer.data(), take)) {
            return false;
        }
        size -= static_cast<TFileOffset>(take);
    }
    return true;
}

// Goes from cheap to costly: bounds, first header, second header, then the whole content. A
// failure at any step ends the check of this entry.
bool StreamIsWhole(TBinaryFile& file, TFileOffset fileSize, const TEntryRecord& record,
                   std::vector<std::uint8_t>& buffer) {
    const TFileOffset offset = record.DataOffset;
    const std::uint32_t size = record.DataSize;
    const TFileOffset content = ContentStart(offset);
    if (offset < 0 || content + size > fileSize) {
        return false;
    }
    TChunkHeader first;
    if (!ReadHeader(file, offset, first)) {
        return false;
    }
    // The header must match the record's own offset and size, so a stream moved without a new
    // header fails. Some sizes may carry the older form of the header instead.
    if (first != FirstDataHeader(record.DataOffset, size) &&
        !(IsOlderMidSize(size) && first == OlderFirstDataHeader(record.DataOffset, size))) {
        return false;
    }
    TFileOffset span = size;
    if (HasTwoChunks(size)) {
        // With a header block the second header must be there; below, it is there only in the
        // layout of this program, and then the displaced bytes follow the content too.
        TChunkHeaderBytes second{};
        if (!file.Seek(SecondHeaderPlace(content)) || !file.Read(second.data(), second.size())) {
            return false;
        }
        const bool hasSecond = IsSecondDataHeader(size, second.data());
        if (HasHeaderBlock(size) && !hasSecond) {
            return false;
        }
        if (hasSecond) {
            span += DisplacedByteCount;
        }
    }
    // The bounds are tested again because span may have grown by the displaced bytes, which the
    // first test didn't count.
    return content + span <= fileSize && ReadAll(file, content, span, buffer);
}

} // namespace

// Works from the entry table already in memory, so the archive must have been loaded before.
bool VerifyStreams(TAggArchive& archive) {
    const TCommandLock lock(archive, archive.AggFileName, ELockMode::Shared);
    if (!lock) {
        return false;
    }
    TBinaryFile file;
    if (!file.OpenRead(archive.AggFileName)) {
        archive.Messages().ShowFailure("Cannot open ", archive.AggFileName, archive.AggFileName,
                                       errno);
        return false;
    }
    const std::int64_t fileSize = file.Size();
    if (fileSize < 0) {
        archive.Messages().Show("Cannot read " + archive.AggFileName);
        return false;
    }
    std::vector<std::uint8_t> buffer(64 * 1024);
    // Entries with a known problem count too, since EntryDone is called for them as well; the
    // sizes reported thus add up to the total announced. The sum is 64-bit because many 32-bit
    // sizes can pass 4 GiB.
    std::uint64_t dataBytes = 0;
    for (const TOCArray& slot : archive.EntArray) {
        dataBytes += slot.Record.DataSize;
    }
    IEventLog& log = archive.EventLog();
    log.WorkAhead(archive.EntCount(), dataBytes);
    bool allWhole = true;
    for (const TOCArray& slot : archive.EntArray) {
        // The entry makes the result false, but its stream isn't read and no second message is
        // shown.
        if (slot.Problem != EEntryProblem::None) {
            allWhole = false;
        } else if (!StreamIsWhole(file, fileSize, slot.Record, buffer)) {
            archive.Messages().Show("Damaged entry " + slot.Name);
            allWhole = false;
        }
        log.EntryDone(slot.Record.DataSize);
    }
    return allWhole;
}

bool VerifyArchiveFile(const std::string& path, IEventLog& log, IMessageBox& messages,
                       int* entries) {
    TAggLineList lines;
    TAggArchive archive(lines, log, messages);
    // One lock from the load to the last stream read.
    const TCommandLock lock(archive, path, ELockMode::Shared);
    if (!lock || !archive.OpenArchive(path)) {
        return false;
    }
    // Set before the streams are checked, so the caller has the count even when the result is
    // false for damage; it stays untouched when the load fails.
    if (entries != nullptr) {
        *entries = archive.EntCount();
    }
    return VerifyStreams(archive);
}

} // namespace qv
