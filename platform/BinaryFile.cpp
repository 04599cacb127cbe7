/*
 * Opens, closes and moves a buffered stdio stream over a file, an adopted descriptor or a block of
 * memory. Every open closes the current stream first; those on files and descriptors end in
 * Attach, which installs the buffer and records the position, while memory streams set their
 * position to 0 and keep stdio's own buffer. Close must run before the buffer or the target vector
 * goes away, because stdio writes through both until then.
 */
#include "platform/BinaryFile.h"

#include "platform/FileDescriptor.h"

#include <algorithm>
#include <cerrno>
#include <utility>

#ifdef _WIN32
#include <io.h>
#else
#include "platform/RegularFile.h"

#include <fcntl.h>
#include <unistd.h>
#endif

namespace qv {

int TBinaryFile::SeekTo(std::FILE* file, std::int64_t offset, int whence) {
    return fseeko(file, static_cast<off_t>(offset), whence);
}

std::int64_t TBinaryFile::TellOf(std::FILE* file) {
    return static_cast<std::int64_t>(ftello(file));
}

// The heap block behind Buffer keeps its address when moved, so the pointer given to setvbuf stays
// valid. The source is left with no stream, which makes its later Close do nothing.
TBinaryFile::TBinaryFile(TBinaryFile&& other) noexcept
    : File(std::exchange(other.File, nullptr)), Memory(std::exchange(other.Memory, nullptr)),
      Buffer(std::move(other.Buffer)), BufferSize(other.BufferSize),
      BufferCapacity(std::exchange(other.BufferCapacity, 0)),
      Position(std::exchange(other.Position, -1)) {}

TBinaryFile& TBinaryFile::operator=(TBinaryFile&& other) noexcept {
    if (this != &other) {
        // The old stream goes first: closing it flushes through the old Buffer, which the move
        // below frees.
        Close();
        File = std::exchange(other.File, nullptr);
        Buffer = std::move(other.Buffer);
        BufferSize = other.BufferSize;
        BufferCapacity = std::exchange(other.BufferCapacity, 0);
        Memory = std::exchange(other.Memory, nullptr);
        Position = std::exchange(other.Position, -1);
    }
    return *this;
}

TBinaryFile::~TBinaryFile() {
    Close();
}

bool TBinaryFile::Open(const std::string& path, const char* mode) {
    Close();
    return Attach(std::fopen(path.c_str(), mode));
}

bool TBinaryFile::Attach(std::FILE* file) {
    File = file;
    if (File == nullptr) {
        return false;
    }
    // Large stream buffers keep the 1000-byte copy blocks cheap.
    if (!Buffer || BufferCapacity != BufferSize) {
        Buffer = std::make_unique<char[]>(BufferSize);
        BufferCapacity = BufferSize;
    }
    // The buffer must be set before any other operation on the stream. A block of the same size
    // from an earlier stream is used again.
    std::setvbuf(File, Buffer.get(), _IOFBF, BufferSize);
    Position = TellOf(File); // an adopted descriptor may stand anywhere
    return true;
}

bool TBinaryFile::OpenRead(const std::string& path) {
    Close();
    RefusedKind = false;
#ifdef _WIN32
    return Open(path, "rb");
#else
    // Without O_NONBLOCK, opening a FIFO for reading would wait until some process opens it for
    // writing.
    TFileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!fd.IsOpen()) {
        return false;
    }
    // The check is made on the open descriptor, not on the path, so the file checked is the one
    // that is read even if the name changes meanwhile.
    if (!IsRegularFile(fd.Get())) {
        RefusedKind = true;
        return false;
    }
    ::fcntl(fd.Get(), F_SETFL, ::fcntl(fd.Get(), F_GETFL) & ~O_NONBLOCK);
    return Adopt(fd.Release(), false);
#endif
}

bool TBinaryFile::Adopt(int fd, bool forWriting) {
    Close();
    // Until fdopen succeeds, owned closes the descriptor on the way out, so the caller must not
    // close fd even when this returns false.
    TFileDescriptor owned(fd);
    std::FILE* file = owned.IsOpen() ? ::fdopen(owned.Get(), forWriting ? "wb" : "rb") : nullptr;
    if (file == nullptr) {
        return false;
    }
    owned.Release(); // the stream owns it now
    return Attach(file);
}

int TBinaryFile::Descriptor() const {
    return File != nullptr ? ::fileno(File) : -1;
}
bool TBinaryFile::OpenWrite(const std::string& path) {
    return Open(path, "wb");
}
bool TBinaryFile::CreateNew(const std::string& path) {
#ifdef _WIN32
    return Open(path, "wbx");
#else
    Close();
    return Adopt(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600),
                 true);
#endif
}

bool TBinaryFile::OpenMemoryRead(const std::vector<std::uint8_t>& bytes) {
    Close();
    // fmemopen takes no empty buffer; in "r" mode it never writes to the bytes.
    File = bytes.empty() ? nullptr
                         : fmemopen(const_cast<std::uint8_t*>(bytes.data()), bytes.size(), "rb");
    if (File == nullptr) {
        return false;
    }
    Position = 0;
    return true;
}

bool TBinaryFile::OpenMemory(std::vector<std::uint8_t>& bytes, std::size_t limit) {
    Close();
    // One byte more than the limit: room for the end mark some libraries add, and a write
    // past the limit shows as a size above it.
    bytes.assign(limit + 1, 0);
    // The stream writes straight into the vector's storage, so the caller must not resize or
    // destroy bytes before Close.
    File = fmemopen(bytes.data(), bytes.size(), "wb");
    if (File == nullptr) {
        bytes.clear();
        return false;
    }
    Memory = &bytes;
    Position = 0;
    return true;
}

bool TBinaryFile::Close() {
    if (File == nullptr) {
        return true;
    }
    bool ok = true;
    std::int64_t written = 0;
    if (Memory != nullptr) {
        // Flushed first, so that a failed write shows in the result and the position counts what
        // reached the vector.
        ok = std::fflush(File) == 0;
        written = TellOf(File);
    }
    ok = std::fclose(File) == 0 && ok;
    File = nullptr;
    if (Memory != nullptr) {
        // Cut to length only after fclose, which may still touch the storage. With a limit of 1000
        // and 300 bytes written, the vector goes from 1001 bytes to 300.
        Memory->resize(written < 0 ? 0 : static_cast<std::size_t>(written));
        Memory = nullptr;
    }
    Position = -1;
    return ok;
}

bool TBinaryFile::ReadAt(std::int64_t offset, void* data, std::size_t size) {
    if (File == nullptr || offset < 0) {
        return false;
    }
#ifdef _WIN32
    const std::int64_t resume = TellOf(File);
    return resume >= 0 && SeekTo(File, offset, SEEK_SET) == 0 &&
           std::fread(data, 1, size, File) == size && SeekTo(File, resume, SEEK_SET) == 0;
#else
    auto* bytes = static_cast<char*>(data);
    while (size > 0) {
        // pread leaves the descriptor's offset alone and may return less than asked: if 4096 bytes
        // are wanted at 100 and 1000 arrive, the next turn asks for 3096 at 1100. End of file
        // before size bytes counts as failure, with data partly filled.
        const ssize_t got = ::pread(fileno(File), bytes, size, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return false;
        }
        bytes += got;
        size -= static_cast<std::size_t>(got);
        offset += got;
    }
    return true;
#endif
}

bool TBinaryFile::Sync() {
    // fsync covers only what the system already has, so stdio's buffer must be written out first.
    if (File == nullptr || std::fflush(File) != 0) {
        return false;
    }
#ifdef _WIN32
    return _commit(_fileno(File)) == 0;
#else
    return fsync(fileno(File)) == 0;
#endif
}

} // namespace qv
