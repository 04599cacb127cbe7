// An open file descriptor that closes itself: whoever holds one closes it by letting it go, on
// every way out of a function, and hands it on by moving it or by Release.
#pragma once

namespace qv {

class TFileDescriptor {
public:
    TFileDescriptor() = default;
    // Takes fd over; -1 (or any negative number) holds nothing.
    explicit TFileDescriptor(int fd) : Fd(fd < 0 ? -1 : fd) {}
    TFileDescriptor(const TFileDescriptor&) = delete;
    TFileDescriptor& operator=(const TFileDescriptor&) = delete;
    TFileDescriptor(TFileDescriptor&& other) noexcept : Fd(other.Release()) {}
    TFileDescriptor& operator=(TFileDescriptor&& other) noexcept;
    ~TFileDescriptor() { Reset(); }

    bool IsOpen() const { return Fd >= 0; }
    int Get() const { return Fd; }
    // Gives the descriptor up without closing it; -1 when none was held.
    int Release();
    // Closes what is held, then takes fd over.
    void Reset(int fd = -1);

private:
    int Fd = -1;
};

} // namespace qv
