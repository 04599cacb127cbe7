// The line at the foot of a terminal that tells how far a long command is: "1200 of 100000
// entries, 3.0 MiB of 256.0 MiB, 41.2 MiB/s, 6 s left". A pass starts it; it is due first one
// interval after the start, so that a short command never shows it, and then one interval after
// each drawing: at most 10 times a second.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace qvcli {

class TProgressLine {
public:
    using TClock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds Interval{100};

    // A pass over entries holding bytes in all starts at now (a pass before is over).
    void Start(std::int64_t entries, std::uint64_t bytes, TClock::time_point now);
    void Advance(std::uint64_t bytes) {
        ++DoneEntries;
        DoneBytes += bytes;
    }
    bool Due(TClock::time_point now) const { return Started && now >= NextDraw; }
    // The text at now, cut to columns - 1 characters (a text in the last column may wrap the
    // line); the next drawing is due an interval later.
    std::string Draw(TClock::time_point now, int columns);
    // No drawing is due any more.
    void Stop() { Started = false; }

private:
    bool Started = false;
    TClock::time_point Begun;
    TClock::time_point NextDraw;
    std::int64_t Entries = 0;
    std::uint64_t Bytes = 0;
    std::int64_t DoneEntries = 0;
    std::uint64_t DoneBytes = 0;
};

// "3.0 MiB" and the like: bytes below one KiB ("512 B"), KiB below one MiB, MiB below one GiB,
// GiB beyond.
std::string SizeText(double bytes);
// "4 s", "2 min 5 s", "1 h 3 min".
std::string DurationText(std::int64_t seconds);

} // namespace qvcli
