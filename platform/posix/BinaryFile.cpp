// The POSIX side of the checked file stream: files opened by open(2) without following a FIFO
// or a link where that matters, streams on memory by fmemopen, reads at an offset by pread.
#include "platform/BinaryFile.h"

#include "platform/FileDescriptor.h"
#include "platform/RegularFile.h"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace qv {

int TBinaryFile::SeekTo(std::FILE* file, std::int64_t offset, int whence) {
    return fseeko(file, static_cast<off_t>(offset), whence);
}

std::int64_t TBinaryFile::TellOf(std::FILE* file) {
    return static_cast<std::int64_t>(ftello(file));
}

bool TBinaryFile::Open(const std::string& path, const char* mode) {
    Close();
    return Attach(std::fopen(path.c_str(), mode));
}

bool TBinaryFile::OpenRead(const std::string& path) {
    Close();
    RefusedKind = false;
    TFileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!fd.IsOpen()) {
        return false;
    }
    if (!IsRegularFile(fd.Get())) {
        RefusedKind = true;
        return false;
    }
    ::fcntl(fd.Get(), F_SETFL, ::fcntl(fd.Get(), F_GETFL) & ~O_NONBLOCK);
    return Adopt(fd.Release(), false);
}

bool TBinaryFile::Adopt(int fd, bool forWriting) {
    Close();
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

bool TBinaryFile::CreateNew(const std::string& path) {
    Close();
    return Adopt(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600),
                 true);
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
    File = fmemopen(bytes.data(), bytes.size(), "wb");
    if (File == nullptr) {
        bytes.clear();
        return false;
    }
    Memory = &bytes;
    Position = 0;
    return true;
}

// The memory stream (fmemopen) writes into the bytes themselves.
bool TBinaryFile::ReadBackMemory(std::size_t) {
    return true;
}

bool TBinaryFile::ReadAt(std::int64_t offset, void* data, std::size_t size) {
    if (File == nullptr || offset < 0) {
        return false;
    }
    auto* bytes = static_cast<char*>(data);
    while (size > 0) {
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
}

bool TBinaryFile::Sync() {
    if (File == nullptr || std::fflush(File) != 0) {
        return false;
    }
    return fsync(fileno(File)) == 0;
}

} // namespace qv
