// What the system tests need around the real qvagg binary: an archive's entries read back as
// the user sees them, and archives large enough that a command takes a while.
#pragma once

#include "tests/cli/QvaggRun.h"
#include "tests/support/ArchiveBuilder.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <sys/file.h>
#include <vector>

namespace qvtest {

// One entry of an archive as read back: its record words, name and whole content.
struct TEntryView {
    std::string Name;
    std::int32_t TimeStamp = 0;
    std::uint32_t Reserved1 = 0;
    std::uint32_t Reserved2 = 0;
    TBytes Content;
    bool operator==(const TEntryView&) const = default;
};

struct TArchiveView {
    bool Loaded = false;
    std::string Messages; // what loading and extracting reported, one line each
    std::vector<TEntryView> Entries;
};

// The seed of the random choices of a test program: QV_SEED when it is set (to replay a run),
// else one drawn at the first call. Printed then, so that a failure can be replayed.
unsigned TestSeed();

// A member of a test fixture: records the seed as a property of the test and names it in every
// failure of the test.
class TSeedTrace {
public:
    TSeedTrace();

private:
    ::testing::ScopedTrace Trace;
};

// The commands that rewrite an archive.
enum class ECommand { Repack, Replace, Add };
const char* NameOf(ECommand command);

// The archive read back (ReadStoredArchive), with the record words the system tests compare.
TArchiveView ReadArchive(const std::string& path);

// An archive of count entries e0000.wav, e0001.wav, ... of about entrySize bytes each (sizes
// vary around it, a few sit at the chunk boundaries), with time stamps and reserved words set.
TArchiveBuilder LargeArchive(int count, std::size_t entrySize, unsigned seed);

// A test of one archive, x.agg, in a folder of its own (Folder), with a folder for WAV files
// beside it (WavFolder), both made anew for each test.
class TArchiveFolders : public ::testing::Test {
protected:
    TArchiveFolders();
    // Writes content as WavFolder/name and returns its path.
    std::string Wav(const std::string& name, const TBytes& content) const;

    TTempFolder Temp;
    std::string Folder = Temp.File("agg");
    std::string WavFolder = Temp.File("wav");
    std::string Archive = Folder + "/x.agg";
};

// A descriptor of the test's own holding an advisory lock (LOCK_SH or LOCK_EX) on path, as
// another run would; not handed on to qvagg, which would hold the lock itself then.
class THeldLock {
public:
    explicit THeldLock(const std::string& path, int operation = LOCK_EX);
    THeldLock(const THeldLock&) = delete;
    THeldLock& operator=(const THeldLock&) = delete;
    ~THeldLock();

private:
    int Fd;
};

// The cases of a test that each command runs with each variant, on both roads: {command,
// variant, road} in that order.
template <class TCase, class TVariant>
std::vector<TCase> CasesOnBothRoads(const std::vector<ECommand>& commands,
                                    const std::vector<TVariant>& variants) {
    std::vector<TCase> cases;
    for (const ECommand command : commands) {
        for (const TVariant& variant : variants) {
            for (const ERoad road : BothRoads) {
                cases.push_back({command, variant, road});
            }
        }
    }
    return cases;
}

// Names beside the archive (and in its work folder) that a command left behind: everything in
// the folder but the names listed in keep.
std::vector<std::string> LeftOvers(const std::string& folder, const std::vector<std::string>& keep);

} // namespace qvtest
