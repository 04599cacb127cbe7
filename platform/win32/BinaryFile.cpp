// The Windows side of the checked file stream: the files are opened by their wide names with
// every sharing mode, so that an open stream never keeps another program from renaming or
// deleting the file, and the C runtime's stream is put on the handle.
#include "platform/BinaryFile.h"

#include "platform/RegularFile.h"
#include "platform/win32/WinFiles.h"

#include <cerrno>
#include <fcntl.h>
#include <io.h>

namespace qv {

int TBinaryFile::SeekTo(std::FILE* file, std::int64_t offset, int whence) {
    return _fseeki64(file, offset, whence);
}

std::int64_t TBinaryFile::TellOf(std::FILE* file) {
    return _ftelli64(file);
}

namespace {

// A stream on a new handle; nullptr, and the handle closed, on failure.
std::FILE* StreamOn(HANDLE handle, bool forWriting) {
    const int fd = win::DescriptorOf(handle, forWriting);
    if (fd < 0) {
        return nullptr;
    }
    std::FILE* file = ::_fdopen(fd, forWriting ? "wb" : "rb");
    if (file == nullptr) {
        ::_close(fd);
    }
    return file;
}

// A file that holds what a memory stream wrote until it is read back; gone once closed.
HANDLE MemoryFile() {
    wchar_t folder[MAX_PATH + 1] = {};
    wchar_t name[MAX_PATH + 1] = {};
    if (::GetTempPathW(MAX_PATH, folder) == 0 || ::GetTempFileNameW(folder, L"qvm", 0, name) == 0) {
        return INVALID_HANDLE_VALUE;
    }
    return ::CreateFileW(name, GENERIC_READ | GENERIC_WRITE | DELETE, win::ShareAll, nullptr,
                         CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE,
                         nullptr);
}
} // namespace

bool TBinaryFile::Open(const std::string& path, const char* mode) {
    Close();
    const bool forWriting = mode[0] == 'w';
    const DWORD disposition = !forWriting      ? OPEN_EXISTING
                              : mode[2] == 'x' ? CREATE_NEW
                                               : CREATE_ALWAYS;
    return Attach(StreamOn(
        win::OpenHandle(path, forWriting ? GENERIC_WRITE : GENERIC_READ, disposition), forWriting));
}

bool TBinaryFile::OpenRead(const std::string& path) {
    Close();
    RefusedKind = false;
    if (KindOf(path) == EFileKind::Other) {
        RefusedKind = true;
        return false;
    }
    const int fd = win::DescriptorOf(win::OpenHandle(path, GENERIC_READ, OPEN_EXISTING), false);
    if (fd < 0) {
        return false;
    }
    if (!IsRegularFile(fd)) {
        ::_close(fd);
        RefusedKind = true;
        return false;
    }
    return Adopt(fd, false);
}

bool TBinaryFile::Adopt(int fd, bool forWriting) {
    Close();
    if (fd < 0) {
        return false;
    }
    std::FILE* file = ::_fdopen(fd, forWriting ? "wb" : "rb");
    if (file == nullptr) {
        ::_close(fd);
        return false;
    }
    return Attach(file);
}

int TBinaryFile::Descriptor() const {
    return File != nullptr ? ::_fileno(File) : -1;
}
bool TBinaryFile::CreateNew(const std::string& path) {
    // CREATE_NEW fails on anything that stands at path, a link too: none is followed.
    return Open(path, "wbx");
}

bool TBinaryFile::OpenMemoryRead(const std::vector<std::uint8_t>& bytes) {
    Close();
    // As for writing: a temporary file, gone once closed, holds a copy of the bytes.
    if (bytes.empty() || !Attach(StreamOn(MemoryFile(), false))) {
        Close();
        return false;
    }
    DWORD written = 0;
    const HANDLE handle = win::HandleOf(::_fileno(File));
    OVERLAPPED start{};
    const bool copied =
        ::WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &written, &start) &&
        written == bytes.size();
    if (!copied || !Seek(0)) {
        Close();
        return false;
    }
    return true;
}

bool TBinaryFile::OpenMemory(std::vector<std::uint8_t>& bytes, std::size_t limit) {
    Close();
    // Windows has no stream on memory: a temporary file takes the bytes, read back on Close.
    // Nothing caps it, so a write past the limit shows as a size above it.
    (void)limit;
    bytes.clear();
    if (!Attach(StreamOn(MemoryFile(), true))) {
        return false;
    }
    Memory = &bytes;
    return true;
}

// What the memory stream wrote is in its temporary file, read back before the stream closes.
bool TBinaryFile::ReadBackMemory(std::size_t size) {
    Memory->assign(size, 0);
    DWORD got = 0;
    OVERLAPPED start{};
    return Memory->empty() || (::ReadFile(win::HandleOf(::_fileno(File)), Memory->data(),
                                          static_cast<DWORD>(Memory->size()), &got, &start) &&
                               got == Memory->size());
}

bool TBinaryFile::ReadAt(std::int64_t offset, void* data, std::size_t size) {
    if (File == nullptr || offset < 0) {
        return false;
    }
    const std::int64_t resume = TellOf(File);
    return resume >= 0 && SeekTo(File, offset, SEEK_SET) == 0 &&
           std::fread(data, 1, size, File) == size && SeekTo(File, resume, SEEK_SET) == 0;
}

bool TBinaryFile::Sync() {
    if (File == nullptr || std::fflush(File) != 0) {
        return false;
    }
    const HANDLE handle = win::HandleOf(::_fileno(File));
    if (::FlushFileBuffers(handle)) {
        return true;
    }
    // Only a handle that may write flushes: a stream opened for reading takes a second one.
    const HANDLE writer = ::ReOpenFile(handle, GENERIC_WRITE, win::ShareAll, 0);
    if (writer == INVALID_HANDLE_VALUE) {
        return false;
    }
    const bool synced = ::FlushFileBuffers(writer) != 0;
    ::CloseHandle(writer);
    return synced;
}

} // namespace qv
