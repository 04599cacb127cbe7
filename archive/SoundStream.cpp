/*
 * Feeds libsndfile from an ISoundBytes through static callbacks, which keep the read position and
 * the byte budget in the TSoundStream. They get that object back as their user pointer, so it must
 * live as long as the handle Open returns. The Read methods of the sources return false for a
 * range they cannot give, which the callback passes on as 0 bytes.
 */
#include "archive/SoundStream.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace qv {

SNDFILE* TSoundStream::Open(SF_INFO& info) {
    Position = 0;
    // libsndfile expects the format field to be 0 when a file is opened for reading.
    info = SF_INFO{};
    return sf_open_virtual(&Io, SFM_READ, &info, this);
}

sf_count_t TSoundStream::Length(void* user) {
    return static_cast<TSoundStream*>(user)->Bytes.Size();
}

sf_count_t TSoundStream::Seek(sf_count_t offset, int whence, void* user) {
    auto& s = *static_cast<TSoundStream*>(user);
    sf_count_t base = 0;
    if (whence == SEEK_CUR) {
        base = s.Position;
    } else if (whence == SEEK_END) {
        base = s.Bytes.Size();
    }
    // The second test subtracts, so that a sum that would overflow is never formed. A place past
    // the end is accepted; Read gives 0 bytes there.
    if ((offset < 0 && base + offset < 0) || (offset > 0 && base > SF_COUNT_MAX - offset)) {
        return -1;
    }
    s.Position = base + offset;
    return s.Position;
}

sf_count_t TSoundStream::Read(void* out, sf_count_t count, void* user) {
    auto& s = *static_cast<TSoundStream*>(user);
    const sf_count_t size = s.Bytes.Size();
    if (count <= 0 || s.Position >= size || s.Budget <= 0) {
        return 0;
    }
    // With 1000 bytes asked for, 600 left and a budget of 400, 400 are read. A failed read changes
    // neither position nor budget.
    const sf_count_t n = std::min({count, size - s.Position, s.Budget});
    if (!s.Bytes.Read(s.Position, static_cast<std::uint8_t*>(out), static_cast<std::size_t>(n))) {
        return 0;
    }
    s.Position += n;
    s.Budget -= n;
    return n;
}

sf_count_t TSoundStream::Write(const void*, sf_count_t, void*) {
    return 0;
}

sf_count_t TSoundStream::Tell(void* user) {
    return static_cast<TSoundStream*>(user)->Position;
}

bool TEntryBytes::Read(std::int64_t offset, std::uint8_t* out, std::size_t count) {
    // The bounds are tested before the cast, which would turn a negative offset into a large one.
    return offset >= 0 && offset <= Size() &&
           Content.Read(static_cast<std::uint32_t>(offset), out, count);
}

bool TFileBytes::Read(std::int64_t offset, std::uint8_t* out, std::size_t count) {
    return offset >= 0 && offset <= FileSize &&
           count <= static_cast<std::uint64_t>(FileSize - offset) && File.SkipTo(offset) &&
           File.Read(out, count);
}

std::string TFileBytes::Open(const std::string& path, std::size_t bufferSize) {
    File.SetBufferSize(bufferSize);
    if (!File.OpenRead(path)) {
        return (File.NotRegular() ? "Not a regular file " : "Cannot open ") + path;
    }
    FileSize = File.Size();
    // A negative size also makes Read refuse every offset.
    return FileSize < 0 ? "Cannot read " + path : "";
}

bool TMemoryBytes::Read(std::int64_t offset, std::uint8_t* out, std::size_t count) {
    // Compares count with the bytes left, as offset + count could wrap around.
    if (offset < 0 || static_cast<std::uint64_t>(offset) > DataSize ||
        count > DataSize - static_cast<std::size_t>(offset)) {
        return false;
    }
    std::memcpy(out, Data + offset, count);
    return true;
}

} // namespace qv
