// Loading the directory of an archive of 100,000 entries.
#include "archive/AggArchive.h"
#include "archive/AggLines.h"
#include "bench/BenchArchive.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>
#include <system_error>

namespace {

namespace fs = std::filesystem;

using qv::TQuietBox;
using qv::TQuietLog;

// Times opening one archive over and over, with a new line list and archive object in each pass so
// that none starts on entries loaded by another. The file is written to a temporary folder with a
// random suffix on the first call of the benchmark function and shared by later calls. The
// reported rate counts entries, not bytes.
constexpr int EntryCount = 100000;

// The archive, written once for the whole run: small entries, 10 MB of content in all.
class TBigDirectory {
public:
    TBigDirectory() {
        std::random_device random;
        Folder = fs::temp_directory_path() / ("qvbench-" + std::to_string(random()));
        fs::create_directories(Folder);
        Path = (Folder / "big.agg").string();
        Written = qvbench::WriteBenchArchive(Path, EntryCount, 10 * 1000 * 1000);
    }
    ~TBigDirectory() {
        // With ec, a failed removal is reported there instead of thrown out of a destructor.
        std::error_code ec;
        fs::remove_all(Folder, ec);
    }
    fs::path Folder;
    std::string Path;
    bool Written = false;
};

void LoadDirectory100k(benchmark::State& state) {
    // The library may call this function several times while it settles the iteration count;
    // static keeps the write to one, outside the timed loop.
    static const TBigDirectory archive;
    if (!archive.Written) {
        state.SkipWithError("cannot write the archive");
        return;
    }
    TQuietLog log;
    TQuietBox box;
    for (auto _ : state) {
        qv::TAggLineList lines;
        qv::TAggArchive agg(lines, log, box);
        if (!agg.OpenArchive(archive.Path) || agg.EntCount() != EntryCount) {
            state.SkipWithError("the archive did not load");
            return;
        }
        benchmark::DoNotOptimize(agg.EntArray.data());
    }
    state.SetItemsProcessed(state.iterations() * EntryCount);
}

BENCHMARK(LoadDirectory100k)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
