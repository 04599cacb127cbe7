// qvagg's standard error, written in blocks: log lines gather in the stream's own buffer of up
// to 64 KiB, which goes out when the next line would not fit, at least every 50 ms while the
// log lives, before every message and at the end. Lines and messages keep their order, a
// command of 100,000 entries makes a few dozen writes instead of 200,000, and a kill loses at
// most the last block of lines. At a terminal it can keep a progress line at the foot, under
// the lines and messages.
#pragma once

#include "cli/ProgressLine.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdio>
#include <mutex>
#include <string_view>
#include <thread>

namespace qvcli {

class TBufferedLog {
public:
    static constexpr std::size_t BlockSize = 64 * 1024;
    static constexpr std::chrono::milliseconds Interval{50};

    // Takes over the buffering of stream, on which nothing may have been written yet.
    explicit TBufferedLog(std::FILE* stream);
    TBufferedLog(const TBufferedLog&) = delete;
    TBufferedLog& operator=(const TBufferedLog&) = delete;
    // Writes what is left.
    ~TBufferedLog();

    // A line (with its line end), to go out with its block.
    void Line(std::string_view text);
    // A message (with its line end), written at once after the lines before it.
    void Message(std::string_view text);

    // The progress line of the passes that follow, on a stream that is a terminal.
    void ShowProgress() { Progress = true; }
    void WorkAhead(std::int64_t entries, std::uint64_t bytes);
    void EntryDone(std::uint64_t bytes);
    // The progress line is cleared, for good.
    void EndProgress();

private:
    void WriteBlock();
    void WriteEvery();
    // Before text that goes above the progress line: the line is cleared, to be drawn again
    // below it when next due.
    void ClearFoot();
    void DrawFootIfDue(TProgressLine::TClock::time_point now);

    std::FILE* Stream;
    std::mutex Lock;
    std::size_t Pending = 0; // bytes in the block not yet written
    std::atomic<bool> Progress = false;
    TProgressLine Foot;
    bool FootShown = false;  // the cursor stands at the end of the drawn progress line
    bool FootOfPass = false; // an entry of this pass drew the line
    // A plain wait on a flag: the waits on a stop token lose their wake now and then on some
    // systems (a program of the Windows build hung at its end).
    bool Stopping = false;
    std::condition_variable Wake;
    std::thread Timer;
};

} // namespace qvcli
