// A buffered binary file stream with checked operations. Every call reports whether it did all
// it was asked; nothing is taken as success on a short read or a failed write.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace qv {

class TBinaryFile {
public:
    TBinaryFile() = default;
    TBinaryFile(const TBinaryFile&) = delete;
    TBinaryFile& operator=(const TBinaryFile&) = delete;
    TBinaryFile(TBinaryFile&& other) noexcept;
    TBinaryFile& operator=(TBinaryFile&& other) noexcept;
    ~TBinaryFile();

    // The stream buffer of files opened from now on; small for streams that jump about.
    static constexpr std::size_t DefaultBufferSize = 256 * 1024;
    void SetBufferSize(std::size_t size) { BufferSize = size; }

    // Opens a regular file for binary reading ("rb"), without blocking on a FIFO; anything
    // else is refused (NotRegular()).
    bool OpenRead(const std::string& path);
    // Creates or empties for binary writing ("wb").
    bool OpenWrite(const std::string& path);
    // Creates a private (0600) file that must not exist yet, never through a link; used for
    // temporary files.
    bool CreateNew(const std::string& path);
    // Reads bytes (not empty), which must outlive the stream, instead of a file.
    bool OpenMemoryRead(const std::vector<std::uint8_t>& bytes);
    // Writes into bytes instead of a file, at most limit bytes; Close() leaves bytes holding
    // what was written.
    bool OpenMemory(std::vector<std::uint8_t>& bytes, std::size_t limit);
    // Takes over an open descriptor (closed with the stream), for reading or for writing.
    bool Adopt(int fd, bool forWriting);
    // True when the last OpenRead failed because the path names no regular file.
    bool NotRegular() const { return RefusedKind; }
    // The descriptor of the open stream; -1 when none is open.
    int Descriptor() const;

    bool IsOpen() const { return File != nullptr; }
    // Closes the stream; false when buffered data could not be written out.
    bool Close();

    bool Read(void* data, std::size_t size);
    // Reads size bytes at offset without moving the stream or dropping what it has buffered.
    bool ReadAt(std::int64_t offset, void* data, std::size_t size);
    bool Write(const void* data, std::size_t size);
    bool PutByte(std::uint8_t byte);

    bool Seek(std::int64_t offset);
    // Seek for a read stream that goes forward: a short way forward is read over, so that what
    // is buffered is kept; no system call at all when the stream already stands there.
    bool SkipTo(std::int64_t offset);
    std::int64_t Tell();
    // Size found by seeking to the end; the position is restored. -1 on failure.
    std::int64_t Size();

    // Writes buffered data out to the system.
    bool Flush();
    // Writes buffered data out and asks the system to put it on the disk.
    bool Sync();

private:
    // The system's 64-bit seek and tell of a stdio stream.
    static int SeekTo(std::FILE* file, std::int64_t offset, int whence);
    static std::int64_t TellOf(std::FILE* file);

    bool Open(const std::string& path, const char* mode);
    bool Attach(std::FILE* file);
    // Puts what a memory stream wrote (size bytes) into Memory before the stream closes, where
    // the system's memory stream does not write into it itself.
    bool ReadBackMemory(std::size_t size);

    std::FILE* File = nullptr;
    std::vector<std::uint8_t>* Memory = nullptr; // the target of OpenMemory
    std::unique_ptr<char[]> Buffer;
    std::size_t BufferSize = DefaultBufferSize;
    std::size_t BufferCapacity = 0;
    bool RefusedKind = false;
    // Where the stream stands, kept so that telling costs no system call; -1 when unknown.
    std::int64_t Position = -1;
};

} // namespace qv
