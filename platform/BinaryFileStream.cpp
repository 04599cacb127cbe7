// What a checked file stream does the same on every system: taking a stdio stream on (with a
// buffer of its own) and closing it, handing it on by a move, and reading, writing, seeking and
// telling through it, with the position kept beside it.
#include "platform/BinaryFile.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace qv {

namespace {
// The position after a transfer of size bytes from at; unknown once one fails.
std::int64_t Advanced(std::int64_t at, std::size_t size, bool done) {
    return done && at >= 0 ? at + static_cast<std::int64_t>(size) : -1;
}
} // namespace

TBinaryFile::TBinaryFile(TBinaryFile&& other) noexcept
    : File(std::exchange(other.File, nullptr)), Memory(std::exchange(other.Memory, nullptr)),
      Buffer(std::move(other.Buffer)), BufferSize(other.BufferSize),
      BufferCapacity(std::exchange(other.BufferCapacity, 0)),
      Position(std::exchange(other.Position, -1)) {}

TBinaryFile& TBinaryFile::operator=(TBinaryFile&& other) noexcept {
    if (this != &other) {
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
    std::setvbuf(File, Buffer.get(), _IOFBF, BufferSize);
    Position = TellOf(File); // an adopted descriptor may stand anywhere
    return true;
}

bool TBinaryFile::OpenWrite(const std::string& path) {
    return Open(path, "wb");
}

bool TBinaryFile::Close() {
    if (File == nullptr) {
        return true;
    }
    bool ok = true;
    std::size_t written = 0;
    if (Memory != nullptr) {
        ok = std::fflush(File) == 0;
        const std::int64_t end = TellOf(File);
        written = end < 0 ? 0 : static_cast<std::size_t>(end);
        ok = ok && ReadBackMemory(written);
    }
    ok = std::fclose(File) == 0 && ok;
    File = nullptr;
    if (Memory != nullptr) {
        Memory->resize(written);
        Memory = nullptr;
    }
    Position = -1;
    return ok;
}

bool TBinaryFile::Read(void* data, std::size_t size) {
    const bool done = File != nullptr && std::fread(data, 1, size, File) == size;
    Position = Advanced(Position, size, done);
    return done;
}

bool TBinaryFile::Write(const void* data, std::size_t size) {
    const bool done = File != nullptr && std::fwrite(data, 1, size, File) == size;
    Position = Advanced(Position, size, done);
    return done;
}

bool TBinaryFile::PutByte(std::uint8_t byte) {
    const bool done = File != nullptr && std::putc(byte, File) != EOF;
    Position = Advanced(Position, 1, done);
    return done;
}

bool TBinaryFile::Seek(std::int64_t offset) {
    const bool done = File != nullptr && offset >= 0 && SeekTo(File, offset, SEEK_SET) == 0;
    Position = done ? offset : -1;
    return done;
}

bool TBinaryFile::SkipTo(std::int64_t offset) {
    // As far as a read over costs less than a seek that drops the buffer and reads it anew.
    constexpr std::int64_t ShortWay = 64 * 1024;
    const std::int64_t here = Tell();
    if (here < 0 || offset < here || offset - here > ShortWay) {
        return Seek(offset);
    }
    char over[4096];
    for (std::int64_t left = offset - here; left > 0;) {
        const auto piece = static_cast<std::size_t>(
            std::min<std::int64_t>(left, static_cast<std::int64_t>(sizeof over)));
        if (!Read(over, piece)) {
            return false;
        }
        left -= static_cast<std::int64_t>(piece);
    }
    return true;
}

std::int64_t TBinaryFile::Tell() {
    if (File == nullptr) {
        return -1;
    }
    return Position >= 0 ? Position : TellOf(File);
}

std::int64_t TBinaryFile::Size() {
    if (File == nullptr) {
        return -1;
    }
    const std::int64_t here = TellOf(File);
    if (here < 0 || SeekTo(File, 0, SEEK_END) != 0) {
        return -1;
    }
    const std::int64_t size = TellOf(File);
    if (SeekTo(File, here, SEEK_SET) != 0) {
        return -1;
    }
    return size;
}

bool TBinaryFile::Flush() {
    return File != nullptr && std::fflush(File) == 0;
}

} // namespace qv
