/*
 * Turns the counts of a running pass into one line of text with the pace and the time left. Start
 * sets the totals and clears the counters that Advance raises; Draw reads them and words them
 * through SizeText and DurationText. The counters are read one after the other without a lock, so
 * a drawing may catch an entry without its bytes.
 */
#include "cli/ProgressLine.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace qvcli {

void TProgressLine::Start(std::int64_t entries, std::uint64_t bytes, TClock::time_point now) {
    Begun = now;
    Entries = entries;
    Bytes = bytes;
    DoneEntries = 0;
    DoneBytes = 0;
    DueAt(now + Interval);
}

std::string TProgressLine::Draw(TClock::time_point now, int columns) {
    DueAt(now + Interval);
    const double seconds = std::chrono::duration<double>(now - Begun).count();
    const std::int64_t doneEntries = DoneEntries.load(std::memory_order_relaxed);
    const std::uint64_t doneBytes = DoneBytes.load(std::memory_order_relaxed);
    std::string text = std::to_string(doneEntries) + " of " + std::to_string(Entries) +
                       " entries, " + SizeText(static_cast<double>(doneBytes)) + " of " +
                       SizeText(static_cast<double>(Bytes));
    if (seconds > 0 && doneBytes > 0) {
        text += ", " + SizeText(static_cast<double>(doneBytes) / seconds) + "/s";
    }
    // What is left, at the pace so far: by bytes, or by entries where the entries hold none.
    const double done =
        Bytes > 0 ? static_cast<double>(doneBytes) : static_cast<double>(doneEntries);
    const double all = Bytes > 0 ? static_cast<double>(Bytes) : static_cast<double>(Entries);
    // 64 of 256 MiB in 2 s leaves 2 * 192 / 64 = 6 s. Nothing done would divide by zero, and more
    // done than announced would give a negative time, so both go without an estimate.
    if (done > 0 && all >= done) {
        text += ", " + DurationText(std::llround(seconds * (all - done) / done)) + " left";
    }
    // With 80 columns 79 characters stay; a width of 1 or less leaves the text uncut.
    if (columns > 1 && text.size() > static_cast<std::size_t>(columns - 1)) {
        text.resize(static_cast<std::size_t>(columns - 1));
    }
    return text;
}

std::string SizeText(double bytes) {
    constexpr double KiB = 1024;
    if (bytes < KiB) {
        return std::to_string(static_cast<long long>(std::max(bytes, 0.0))) + " B";
    }
    const char* unit = "KiB";
    double value = bytes / KiB;
    // The unit is chosen before rounding, so 1048575 bytes read "1024.0 KiB".
    if (bytes >= KiB * KiB * KiB) {
        unit = "GiB";
        value = bytes / (KiB * KiB * KiB);
    } else if (bytes >= KiB * KiB) {
        unit = "MiB";
        value = bytes / (KiB * KiB);
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.1f %s", value, unit);
    return text;
}

std::string DurationText(std::int64_t seconds) {
    if (seconds < 60) {
        return std::to_string(seconds) + " s";
    }
    if (seconds < 3600) {
        return std::to_string(seconds / 60) + " min " + std::to_string(seconds % 60) + " s";
    }
    // Seconds are dropped from an hour on: 3785 gives 1 h, and 185 / 60 = 3 min.
    return std::to_string(seconds / 3600) + " h " + std::to_string(seconds % 3600 / 60) + " min";
}

} // namespace qvcli
