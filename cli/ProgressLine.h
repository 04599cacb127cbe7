// The line at the foot of a terminal that tells how far a long command is: "1200 of 100000
// entries, 3.0 MiB of 256.0 MiB, 41.2 MiB/s, 6 s left". A pass starts it; it is due first one
// interval after the start, so that a short command never shows it, and then one interval after
// each drawing: at most 10 times a second. The command's thread advances it and asks whether it
// is due without a lock, while another thread may draw it; Start and Draw take turns.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <limits>
#include <string>

namespace qvcli {

class TProgressLine {
public:
    using TClock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds Interval{100};

    // A pass over entries holding bytes in all starts at now (a pass before is over).
    void Start(std::int64_t entries, std::uint64_t bytes, TClock::time_point now);
    void Advance(std::uint64_t bytes) {
        DoneEntries.fetch_add(1, std::memory_order_relaxed);
        DoneBytes.fetch_add(bytes, std::memory_order_relaxed);
    }
    bool Due(TClock::time_point now) const {
        return now.time_since_epoch().count() >= NextDraw.load(std::memory_order_relaxed);
    }
    // The text at now, cut to columns - 1 characters (a text in the last column may wrap the
    // line); the next drawing is due an interval later.
    std::string Draw(TClock::time_point now, int columns);
    // No drawing is due any more.
    void Stop() { NextDraw.store(Never, std::memory_order_relaxed); }

private:
    static constexpr TClock::rep Never = std::numeric_limits<TClock::rep>::max();
    void DueAt(TClock::time_point when) {
        NextDraw.store(when.time_since_epoch().count(), std::memory_order_relaxed);
    }

    std::atomic<TClock::rep> NextDraw = Never; // in the clock's ticks
    TClock::time_point Begun;
    std::int64_t Entries = 0;
    std::uint64_t Bytes = 0;
    std::atomic<std::int64_t> DoneEntries = 0;
    std::atomic<std::uint64_t> DoneBytes = 0;
};

// "3.0 MiB" and the like: bytes below one KiB ("512 B"), KiB below one MiB, MiB below one GiB,
// GiB beyond.
std::string SizeText(double bytes);
// "4 s", "2 min 5 s", "1 h 3 min".
std::string DurationText(std::int64_t seconds);

} // namespace qvcli
