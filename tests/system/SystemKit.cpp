/*
 * Support code for tests that run the real binary: it picks a replayable seed, builds and reads
 * back archives, holds a lock against the program and lists stray files. The seed is chosen once
 * per process, and every later call gets the same value. The fixture makes its two folders before
 * a test body runs, so archives and WAV files can be written into them at once.
 */
#include "tests/system/SystemKit.h"

#include "tests/support/ArchiveReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <iostream>
#include <random>
#include <unistd.h>

namespace qvtest {

namespace fs = std::filesystem;

// An empty QV_SEED counts as unset, and text that does not start with a number gives seed 0.
unsigned TestSeed() {
    static const unsigned seed = [] {
        const char* given = std::getenv("QV_SEED");
        const unsigned drawn = given != nullptr && *given != '\0'
                                   ? static_cast<unsigned>(std::strtoul(given, nullptr, 10))
                                   : std::random_device{}();
        std::cout << "QV_SEED=" << drawn << std::endl;
        return drawn;
    }();
    return seed;
}

// The trace is a member, so it stays in force until the fixture holding it is destroyed.
TSeedTrace::TSeedTrace() : Trace(__FILE__, __LINE__, "QV_SEED=" + std::to_string(TestSeed())) {
    ::testing::Test::RecordProperty("QV_SEED", std::to_string(TestSeed()));
}

const char* NameOf(ECommand command) {
    switch (command) {
    case ECommand::Repack:
        return "Repack";
    case ECommand::Replace:
        return "Replace";
    case ECommand::Add:
        return "Add";
    }
    return "";
}

TArchiveView ReadArchive(const std::string& path) {
    const TStoredArchive stored = ReadStoredArchive(path);
    TArchiveView view{stored.Loaded, stored.Messages, {}};
    for (const TStoredEntry& entry : stored.Entries) {
        view.Entries.push_back({entry.Name, entry.Record.TimeStamp, entry.Record.Reserved1,
                                entry.Record.Reserved2, entry.Content});
    }
    return view;
}

TArchiveBuilder LargeArchive(int count, std::size_t entrySize, unsigned seed) {
    // Sizes that meet every data layout: one chunk, the one-chunk sizes just below two chunks,
    // two chunks with their displaced bytes.
    static constexpr std::size_t Boundaries[] = {0, 1, 8192, 8193, 8194, 8204, 8205, 9000};
    TArchiveBuilder builder;
    for (int i = 0; i < count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "e%04d.wav", i);
        // From the ninth entry on, sizes run from entrySize / 2 to just under entrySize / 2 +
        // entrySize. With entrySize 1000, seed 1 and i 8 this is 500 + 845751 % 1000 = 1251. An
        // entrySize of 0 would divide by zero here.
        const std::size_t size = i < static_cast<int>(std::size(Boundaries))
                                     ? Boundaries[i]
                                     : entrySize / 2 + (seed * 7919u + i * 104729u) % entrySize;
        TFixtureEntry& entry = builder.Add(name, PatternBytes(size, seed + i));
        entry.TimeStamp = static_cast<std::int32_t>(1600000000 + i);
        entry.Reserved1 = 0xA0000000u + i;
        entry.Reserved2 = 0x0B000000u + seed;
    }
    return builder;
}

TArchiveFolders::TArchiveFolders() {
    fs::create_directory(Folder);
    fs::create_directory(WavFolder);
}

std::string TArchiveFolders::Wav(const std::string& name, const TBytes& content) const {
    const std::string path = WavFolder + "/" + name;
    WriteBytes(path, content);
    return path;
}

THeldLock::THeldLock(const std::string& path, int operation)
    : Fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
    // LOCK_NB makes a conflicting lock fail the test at once instead of hanging it.
    EXPECT_EQ(::flock(Fd, operation | LOCK_NB), 0);
}

THeldLock::~THeldLock() {
    ::close(Fd);
}

std::vector<std::string> LeftOvers(const std::string& folder,
                                   const std::vector<std::string>& keep) {
    std::vector<std::string> left;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string relative = entry.path().lexically_relative(folder).string();
        const bool kept = std::any_of(keep.begin(), keep.end(), [&](const std::string& k) {
            // The slash keeps a folder's contents without matching longer names: "x.agg" does not
            // keep "x.agg.bak".
            return relative == k || relative.rfind(k + "/", 0) == 0;
        });
        if (!kept) {
            left.push_back(relative);
        }
    }
    // Directory iteration has no fixed order, so sorting lets tests compare whole lists.
    std::sort(left.begin(), left.end());
    return left;
}

} // namespace qvtest
