// An open file descriptor that closes itself: whoever holds one closes it by letting it go, on
// every way out of a function, and hands it on by moving it or by Release.
#pragma once

#include <utility>

namespace qv {

class TFileDescriptor {
public:
    TFileDescriptor() = default;
    // Takes fd over; -1 (or any negative number) holds nothing.
    explicit TFileDescriptor(int fd) : Fd(fd < 0 ? -1 : fd) {}
    TFileDescriptor(const TFileDescriptor&) = delete;
    TFileDescriptor& operator=(const TFileDescriptor&) = delete;
    TFileDescriptor(TFileDescriptor&& other) noexcept : Fd(other.Release()) {}
    TFileDescriptor& operator=(TFileDescriptor&& other) noexcept {
        if (this != &other) {
            Reset(other.Release());
        }
        return *this;
    }
    ~TFileDescriptor() { Reset(); }

    bool IsOpen() const { return Fd >= 0; }
    int Get() const { return Fd; }
    // Gives the descriptor up without closing it; -1 when none was held.
    int Release() { return std::exchange(Fd, -1); }
    // Puts the file's content on the disk: the system's own sync. 0, or its error (an errno
    // value).
    int Sync() const;
    // Closes what is held, then takes fd over.
    void Reset(int fd = -1) {
        if (Fd >= 0) {
            CloseDescriptor(Fd);
        }
        Fd = fd < 0 ? -1 : fd;
    }

private:
    // The system's own close of a descriptor.
    static void CloseDescriptor(int fd);

    int Fd = -1;
};

} // namespace qv
