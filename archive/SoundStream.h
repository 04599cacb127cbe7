// libsndfile's view of a sound's bytes: a read-only virtual stream over ISoundBytes that stops
// giving bytes once a budget is spent, and the two places those bytes come from (a file on disk,
// an entry's content in the archive).
#pragma once

#include "archive/EntryContent.h"
#include "archive/SoundFormat.h"
#include "platform/BinaryFile.h"

#include <sndfile.h>

#include <cstdint>
#include <limits>
#include <string>

namespace qv {

class TSoundStream {
public:
    // budget: most bytes libsndfile may read, wherever its seeks send it.
    TSoundStream(ISoundBytes& bytes, std::int64_t budget) : Bytes(bytes), Budget(budget) {}
    TSoundStream(const TSoundStream&) = delete;
    TSoundStream& operator=(const TSoundStream&) = delete;

    // Opens the stream for reading with libsndfile; nullptr when it does not take the bytes.
    SNDFILE* Open(SF_INFO& info);

private:
    static sf_count_t Length(void* user);
    static sf_count_t Seek(sf_count_t offset, int whence, void* user);
    static sf_count_t Read(void* out, sf_count_t count, void* user);
    static sf_count_t Write(const void* data, sf_count_t count, void* user);
    static sf_count_t Tell(void* user);

    ISoundBytes& Bytes;
    sf_count_t Position = 0;
    sf_count_t Budget;
    SF_VIRTUAL_IO Io{Length, Seek, Read, Write, Tell};
};

// An entry's content in the archive, through TEntryContent.
class TEntryBytes final : public ISoundBytes {
public:
    explicit TEntryBytes(TEntryContent& content) : Content(content) {}
    std::int64_t Size() const override { return Content.Size(); }
    bool Read(std::int64_t offset, std::uint8_t* out, std::size_t count) override;

private:
    TEntryContent& Content;
};

// A sound file on disk, read through a stream of its own.
class TFileBytes final : public ISoundBytes {
public:
    // Opens the file at path: "" when it is open, or else the message naming it ("Not a
    // regular file ", "Cannot open ", "Cannot read " + path). bufferSize: the stream's buffer.
    std::string Open(const std::string& path,
                     std::size_t bufferSize = TBinaryFile::DefaultBufferSize);
    std::int64_t Size() const override { return FileSize; }
    bool Read(std::int64_t offset, std::uint8_t* out, std::size_t count) override;

private:
    TBinaryFile File;
    std::int64_t FileSize = 0;
};

// Bytes held in memory (a converted sound before it is written anywhere).
class TMemoryBytes final : public ISoundBytes {
public:
    TMemoryBytes(const std::uint8_t* data, std::size_t size) : Data(data), DataSize(size) {}
    std::int64_t Size() const override { return static_cast<std::int64_t>(DataSize); }
    bool Read(std::int64_t offset, std::uint8_t* out, std::size_t count) override;

private:
    const std::uint8_t* Data;
    std::size_t DataSize;
};

} // namespace qv
