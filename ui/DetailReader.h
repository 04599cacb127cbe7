// Reads the details of a list's lines (size, time stamp, sound format) on a worker thread with
// its own file handles, and posts them back to the lines model in batches. The window never
// waits for it: the names are shown at once and the details fill in.
#pragma once

#include "archive/EntryTable.h"
#include "ui/LinesModel.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace qvui {

class TDetailReader {
public:
    explicit TDetailReader(TLinesModel& model) : Model(model) {}
    ~TDetailReader() { Stop(); }
    TDetailReader(const TDetailReader&) = delete;
    TDetailReader& operator=(const TDetailReader&) = delete;

    // The entries of the archive, line i slot i. Sizes and time stamps come from the table at
    // once, the formats from the archive's bytes: of the lines without one, or of all again.
    void ReadEntries(const std::string& archivePath, std::vector<qv::TOCArray> table, bool again);
    // The WAV files of the lines, line i the file paths[i].
    void ReadFiles(std::vector<std::string> paths);
    // Stops the reading under way; what it read and did not post yet is dropped.
    void Stop();
    // The model's generation the details under way are for.
    std::uint64_t Generation() const { return ReadFor; }
    // True when the last reading went through to its end.
    bool Complete() const { return Finished; }

private:
    void Start(std::size_t count, std::function<std::pair<int, TLineDetails>(std::size_t)> read);

    TLinesModel& Model;
    std::jthread Worker;
    std::uint64_t ReadFor = ~std::uint64_t{0};
    std::atomic<bool> Finished = false;
};

// The size, time stamp and format of a WAV file on disk.
TLineDetails FileDetails(const std::string& path);

} // namespace qvui
