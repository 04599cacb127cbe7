#include "cli/BufferedLog.h"

namespace qvcli {

namespace {

// The block lives as long as the process: the stream may still be written after the log ends.
char Block[TBufferedLog::BlockSize];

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
    if (Pending + text.size() > BlockSize) {
        WriteBlock();
    }
    std::fwrite(text.data(), 1, text.size(), Stream);
    Pending += text.size();
    if (Pending >= BlockSize) {
        WriteBlock();
    }
}

void TBufferedLog::Message(std::string_view text) {
    const std::lock_guard<std::mutex> held(Lock);
    WriteBlock();
    std::fwrite(text.data(), 1, text.size(), Stream);
    std::fflush(Stream);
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
    }
}

} // namespace qvcli
