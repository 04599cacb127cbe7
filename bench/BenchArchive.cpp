/*
 * Writes benchmark archives and files whose bytes follow from formulas alone, so equal arguments
 * give equal contents. An archive is planned first, with all sizes and the length of its
 * directory, and then written front to back without seeking: headers, entry records with their
 * names, then the data streams. Offsets are worked out once for the records and again for the
 * streams, and both passes must advance by the same StreamSpan for each entry, or the records
 * point to the wrong places.
 */
#include "bench/BenchArchive.h"

#include "archive/AggFormat.h"
#include "platform/BinaryFile.h"
#include "platform/Paths.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace qvbench {

using namespace qv;

namespace {

// The first term repeats every 256 bytes; k >> 9 shifts the pattern by one every 512, so that
// blocks differ. For entry 1, byte 0 is 7 and byte 512 is 8.
std::uint8_t ContentByte(int entry, std::int64_t k) {
    return static_cast<std::uint8_t>((k * 131 + entry * 7 + (k >> 9)) & 0xff);
}

// Sizes spread from half to one and a half of the mean, summing to totalBytes.
std::vector<std::uint32_t> SpreadSizes(int count, std::int64_t totalBytes) {
    std::vector<std::uint32_t> sizes(static_cast<std::size_t>(count));
    const std::int64_t mean = count > 0 ? totalBytes / count : 0;
    std::int64_t sum = 0;
    for (int i = 0; i < count; ++i) {
        // The swing runs from -500 to 500 thousandths of the mean. With a mean of 1000, entry 0
        // gets 500 bytes and entry 1, where 7919 % 1001 is 912, gets 1412.
        const std::int64_t swing = mean == 0 ? 0 : ((i * 7919) % 1001 - 500) * mean / 1000;
        sizes[static_cast<std::size_t>(i)] = static_cast<std::uint32_t>(mean + swing);
        sum += mean + swing;
    }
    if (count > 0) {
        // The last entry takes up the difference, so its size may leave the usual spread. For 2
        // entries and 2000 bytes the sizes 500 and 1412 sum to 1912, and the last becomes 1500.
        // The floor of 0 keeps a negative size from wrapping.
        sizes.back() = static_cast<std::uint32_t>(
            std::max<std::int64_t>(0, static_cast<std::int64_t>(sizes.back()) + totalBytes - sum));
    }
    return sizes;
}

// dataOffset only goes into the first header; the bytes land wherever out stands, so the caller
// must have written exactly up to that offset.
bool WriteContent(TBinaryFile& out, int entry, std::uint32_t size, std::int32_t dataOffset) {
    const TChunkHeaderBytes first = Encode(FirstDataHeader(dataOffset, size));
    if (!out.Write(first.data(), first.size())) {
        return false;
    }
    std::uint8_t displaced[DisplacedByteCount];
    std::vector<std::uint8_t> buffer(64 * 1024);
    for (std::int64_t at = 0; at < size;) {
        const auto take = static_cast<std::size_t>(
            std::min<std::int64_t>(static_cast<std::int64_t>(buffer.size()), size - at));
        for (std::size_t k = 0; k < take; ++k) {
            const std::int64_t pos = at + static_cast<std::int64_t>(k);
            buffer[k] = ContentByte(entry, pos);
            // These bytes must be saved before the second header overwrites them in the buffer
            // below.
            if (HasTwoChunks(size) && pos >= FirstChunkPayload &&
                pos < FirstChunkPayload + DisplacedByteCount) {
                displaced[pos - FirstChunkPayload] = buffer[k];
            }
        }
        // The second header stands in place of content bytes 8192 to 8203.
        if (HasTwoChunks(size)) {
            const TChunkHeaderBytes second = Encode(SecondDataHeader(size));
            for (std::size_t k = 0; k < second.size(); ++k) {
                // Place of the header byte within this buffer. In the first round, byte 0 of the
                // header is at 8192; in a second round, with at 65536, it is at -57344 and is
                // skipped.
                const std::int64_t pos = FirstChunkPayload + static_cast<std::int64_t>(k) - at;
                if (pos >= 0 && pos < static_cast<std::int64_t>(take)) {
                    buffer[static_cast<std::size_t>(pos)] = second[k];
                }
            }
        }
        if (!out.Write(buffer.data(), take)) {
            return false;
        }
        at += static_cast<std::int64_t>(take);
    }
    // The saved bytes follow the content, where the verification also expects them.
    return !HasTwoChunks(size) || out.Write(displaced, sizeof displaced);
}

} // namespace

std::string BenchName(const std::string& prefix, int i) {
    char digits[16];
    // Pads to six digits but does not cut, so names grow longer from i = 1000000 on.
    std::snprintf(digits, sizeof digits, "%06d", i);
    return prefix + digits + ".wav";
}

bool WriteBenchArchive(const std::string& path, int count, std::int64_t totalBytes,
                       const std::string& prefix) {
    const std::vector<std::uint32_t> sizes = SpreadSizes(count, totalBytes);
    std::int64_t directoryBytes = 0;
    for (int i = 0; i < count; ++i) {
        // Summed name by name, as their lengths can differ. snd000007.wav takes 13 bytes and a
        // closing zero after its fixed record.
        directoryBytes +=
            static_cast<std::int64_t>(EntryRecordSize + BenchName(prefix, i).size() + 1);
    }
    const std::int64_t dataStart =
        static_cast<std::int64_t>(AggHeaderSize + FirstDirHeaderSize) + directoryBytes;
    std::int64_t end = dataStart;
    for (std::uint32_t size : sizes) {
        end += StreamSpan(size);
    }
    // Tested before the file is opened, so a refused archive leaves the path untouched.
    if (end > MaxArchiveSize) {
        return false;
    }

    TBinaryFile out;
    if (!out.OpenWrite(path)) {
        return false;
    }
    TAggHeader header;
    header.DirOffset = static_cast<std::int32_t>(AggHeaderSize);
    TFirstDirHeader first;
    first.Chunk.UsedBytes = static_cast<std::int32_t>(EntryCountSize + directoryBytes);
    // Equal to the used bytes, so the directory chunk has no spare room and the data follows it
    // directly.
    first.Chunk.ChunkSize = first.Chunk.UsedBytes;
    first.EntCount = count;
    const TAggHeaderBytes headerBytes = Encode(header);
    const TFirstDirHeaderBytes firstBytes = Encode(first);
    bool ok = out.Write(headerBytes.data(), headerBytes.size()) &&
              out.Write(firstBytes.data(), firstBytes.size());
    std::int64_t dataOffset = dataStart;
    for (int i = 0; ok && i < count; ++i) {
        const std::string name = BenchName(prefix, i);
        TEntryRecord record;
        // Counts the closing zero, which PutByte writes after the name.
        record.NameLen = static_cast<std::int32_t>(name.size() + 1);
        record.DataSize = sizes[static_cast<std::size_t>(i)];
        record.TimeStamp = 1700000000 + i;
        record.DataOffset = static_cast<std::int32_t>(dataOffset);
        dataOffset += StreamSpan(record.DataSize);
        const TEntryRecordBytes bytes = Encode(record);
        ok = out.Write(bytes.data(), bytes.size()) && out.Write(name.data(), name.size()) &&
             out.PutByte(0);
    }
    dataOffset = dataStart;
    for (int i = 0; ok && i < count; ++i) {
        const std::uint32_t size = sizes[static_cast<std::size_t>(i)];
        ok = WriteContent(out, i, size, static_cast<std::int32_t>(dataOffset));
        dataOffset += StreamSpan(size);
    }
    // Close comes first so that it runs even after a failed write, and its own failure counts too.
    return out.Close() && ok;
}

bool WriteBenchWavs(const std::string& folder, int count, std::int64_t size,
                    const std::string& prefix) {
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(size));
    for (int i = 0; i < count; ++i) {
        for (std::int64_t k = 0; k < size; ++k) {
            // The added 100000 shifts every byte by 96, so file i differs from archive entry i at
            // each position.
            buffer[static_cast<std::size_t>(k)] = ContentByte(i + 100000, k);
        }
        TBinaryFile out;
        if (!out.OpenWrite(FolderPrefix(folder) + BenchName(prefix, i)) ||
            !out.Write(buffer.data(), buffer.size()) || !out.Close()) {
            return false;
        }
    }
    return true;
}

} // namespace qvbench
