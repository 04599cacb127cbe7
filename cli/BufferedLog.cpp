#include "cli/BufferedLog.h"

#include "platform/TerminalWidth.h"

namespace qvcli {

namespace {

// The block lives as long as the process: the stream may still be written after the log ends.
char Block[TBufferedLog::BlockSize];

// Back to the line's start, and the line erased from there.
constexpr std::string_view EraseLine = "\r\033[K";

} // namespace

TBufferedLog::TBufferedLog(std::FILE* stream) : Stream(stream) {
    std::setvbuf(Stream, Block, _IOFBF, sizeof Block);
    Timer = std::thread([this] { WriteEvery(); });
}

TBufferedLog::~TBufferedLog() {
    {
        const std::lock_guard<std::mutex> held(Lock);
        Stopping = true;
    }
    Wake.notify_all();
    Timer.join();
    const std::lock_guard<std::mutex> held(Lock);
    WriteBlock();
}

void TBufferedLog::Line(std::string_view text) {
    const std::lock_guard<std::mutex> held(Lock);
    // A block holds whole lines: one that would not fit starts the next block.
    if (Pending + text.size() + (FootShown ? EraseLine.size() : 0) > BlockSize) {
        WriteBlock();
    }
    ClearFoot();
    std::fwrite(text.data(), 1, text.size(), Stream);
    Pending += text.size();
    if (Pending >= BlockSize) {
        WriteBlock();
    }
}

void TBufferedLog::Message(std::string_view text) {
    const std::lock_guard<std::mutex> held(Lock);
    WriteBlock();
    ClearFoot();
    std::fwrite(text.data(), 1, text.size(), Stream);
    std::fflush(Stream);
}

void TBufferedLog::WorkAhead(std::int64_t entries, std::uint64_t bytes) {
    if (!Progress) {
        return;
    }
    const std::lock_guard<std::mutex> held(Lock);
    Foot.Start(entries, bytes, TProgressLine::TClock::now());
    FootOfPass = false;
}

void TBufferedLog::EntryDone(std::uint64_t bytes) {
    if (!Progress) {
        return;
    }
    // Once per entry: the lock only when the line is due.
    Foot.Advance(bytes);
    const auto now = TProgressLine::TClock::now();
    if (Foot.Due(now)) {
        const std::lock_guard<std::mutex> held(Lock);
        DrawFootIfDue(now);
        FootOfPass = true;
    }
}

void TBufferedLog::EndProgress() {
    const std::lock_guard<std::mutex> held(Lock);
    Progress = false;
    Foot.Stop();
    ClearFoot();
    std::fflush(Stream);
    Pending = 0;
}

void TBufferedLog::ClearFoot() {
    if (FootShown) {
        std::fwrite(EraseLine.data(), 1, EraseLine.size(), Stream);
        Pending += EraseLine.size();
        FootShown = false;
    }
}

void TBufferedLog::DrawFootIfDue(TProgressLine::TClock::time_point now) {
    if (!Foot.Due(now)) {
        return;
    }
    // Drawn over itself from the line's start; the lines gathered above it go out with it.
    const std::string text = "\r" + Foot.Draw(now, qv::TerminalColumns(Stream)) + "\033[K";
    std::fwrite(text.data(), 1, text.size(), Stream);
    std::fflush(Stream);
    Pending = 0;
    FootShown = true;
}

void TBufferedLog::WriteBlock() {
    if (Pending > 0) {
        std::fflush(Stream);
        Pending = 0;
    }
}

void TBufferedLog::WriteEvery() {
    std::unique_lock<std::mutex> held(Lock);
    while (!Stopping) {
        Wake.wait_for(held, Interval, [this] { return Stopping; });
        WriteBlock();
        // A long step between two entries (the syncs at the end) still sees the line drawn
        // anew, once an entry has drawn it: before that there is nothing done to tell.
        if (Progress && FootOfPass) {
            DrawFootIfDue(TProgressLine::TClock::now());
        }
    }
}

} // namespace qvcli
