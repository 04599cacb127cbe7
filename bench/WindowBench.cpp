// qvsound-bench-window: the real window on the offscreen platform against qvagg, on an archive
// of 20,000 entries. Prints
//   - a replace of one entry in the window, as a ratio to qvagg's replace of the same through
//     the work folder (the window's road), each the best of a few runs;
//   - the window's resident memory after that replace, as a ratio to the window with nothing
//     open, and the peak;
//   - the time from Open to the names shown, for 20,000 and 100,000 entries.
// Usage: qvsound-bench-window [WORK_DIR]   (default: $TMPDIR or /tmp; about 200 MiB needed)
#include "bench/BenchArchive.h"
#include "ui/QVSound.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int Entries = 20000;
constexpr std::int64_t ArchiveBytes = 40ll << 20;
constexpr int Runs = 5; // the best of each, on a machine that may be busy

class TNoDialog final : public qvui::TOpenDialog {
public:
    bool Run() override { return false; }
};

class TPrintedBox final : public qv::IMessageBox {
public:
    void Show(const std::string& text) override {
        std::fprintf(stderr, "message: %s\n", text.c_str());
    }
};

class TPrintedError final : public qvui::IErrorBox {
public:
    void Show(const std::string& text) override {
        std::fprintf(stderr, "error: %s\n", text.c_str());
    }
};

// Resident and peak resident memory of this process, in KiB.
long StatusKib(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0) {
            return std::atol(line.c_str() + std::char_traits<char>::length(field));
        }
    }
    return 0;
}

double Seconds(const std::chrono::steady_clock::time_point& since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Runs qvagg with the arguments; its time in seconds, or -1 when it failed.
double RunQvagg(const std::string& qvagg, const std::vector<std::string>& args) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        std::vector<char*> argv{const_cast<char*>(qvagg.c_str())};
        for (const std::string& arg : args) {
            argv.push_back(const_cast<char*>(arg.c_str()));
        }
        argv.push_back(nullptr);
        std::freopen("/dev/null", "w", stderr);
        std::freopen("/dev/null", "w", stdout);
        execv(qvagg.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? Seconds(start) : -1;
}

TWindowSeams QuietSeams() {
    return TWindowSeams{std::make_unique<TNoDialog>(),
                        std::make_unique<TPrintedBox>(),
                        std::make_unique<TPrintedError>(),
                        nullptr,
                        nullptr,
                        {},
                        std::make_unique<qv::TReplaceDespiteFormat>()};
}

// Opens the archive in the window; the seconds until its names are in the list and painted.
double OpenToNames(TForm1& form, const std::string& archive, int entries) {
    const auto start = std::chrono::steady_clock::now();
    form.OpenArchivePath(archive);
    QApplication::processEvents();
    form.AggListBox->repaint();
    const double taken = Seconds(start);
    if (form.AggListBox->model()->rowCount() != entries) {
        std::fprintf(stderr, "the window shows %d names, not %d\n",
                     form.AggListBox->model()->rowCount(), entries);
        std::exit(1);
    }
    return taken;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    const fs::path base = argc > 1
                              ? fs::path(argv[1])
                              : fs::path(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp");
    const fs::path work = base / ("qvsound-bench." + std::to_string(getpid()));
    fs::create_directories(work / "wav");
    const std::string qvagg = (fs::path(argv[0]).parent_path() / "qvagg").string();
    const std::string original = (work / "original.agg").string();
    const std::string archive = (work / "sounds.agg").string();
    const std::string replacement = qvbench::BenchName("snd", Entries / 2);
    if (!qvbench::WriteBenchArchive(original, Entries, ArchiveBytes) ||
        !qvbench::WriteBenchWavs((work / "wav").string(), 1, 3000, "snd")) {
        std::fprintf(stderr, "cannot write the inputs into %s\n", work.c_str());
        return 1;
    }
    fs::rename(work / "wav" / qvbench::BenchName("snd", 0), work / "wav" / replacement);
    const std::string wav = (work / "wav" / replacement).string();

    // The window keeps its settings file in the current folder: the work folder's, not the
    // caller's.
    const fs::path started = fs::current_path();
    fs::current_path(work);
    TForm1 form(nullptr, QuietSeams());
    form.show();
    QApplication::processEvents();
    const long emptyKib = StatusKib("VmRSS:");

    // Turn about, so that neither meets the file system in a state the other left: qvagg
    // through the work folder, as the window works (a qvagg without --work-folder has no other
    // road), and the window.
    std::vector<std::string> road{"--work-folder"};
    std::vector<double> qvaggTimes;
    std::vector<double> windowTimes;
    std::vector<double> openTimes;
    for (int run = 0; run < Runs; ++run) {
        fs::copy_file(original, archive, fs::copy_options::overwrite_existing);
        std::vector<std::string> args = road;
        args.insert(args.end(), {"replace", archive, wav});
        double taken = RunQvagg(qvagg, args);
        if (taken < 0 && !road.empty()) {
            road.clear();
            taken = RunQvagg(qvagg, {"replace", archive, wav});
        }
        if (taken < 0) {
            std::fprintf(stderr, "%s replace failed\n", qvagg.c_str());
            return 1;
        }
        qvaggTimes.push_back(taken);

        fs::copy_file(original, archive, fs::copy_options::overwrite_existing);
        openTimes.push_back(OpenToNames(form, archive, Entries));
        if (form.WavLines().Count() == 0) {
            form.Session().AddWavFiles({wav});
        }
        form.SelAllBtn2->click();
        form.ClearBtn->click();
        form.AggDetails().Stop(); // as the command does first, here outside its time
        const auto start = std::chrono::steady_clock::now();
        form.ReplaceBtn->click();
        windowTimes.push_back(Seconds(start));
    }
    QApplication::processEvents();
    const long afterKib = StatusKib("VmRSS:");
    const long peakKib = StatusKib("VmHWM:");

    // The names of a far larger archive.
    const std::string large = (work / "large.agg").string();
    if (!qvbench::WriteBenchArchive(large, 100000, 100ll << 20)) {
        std::fprintf(stderr, "cannot write %s\n", large.c_str());
        return 1;
    }
    const double largeOpen = OpenToNames(form, large, 100000);
    form.AggDetails().Stop();
    form.close();
    fs::current_path(started);
    fs::remove_all(work);

    const double qvaggBest = *std::min_element(qvaggTimes.begin(), qvaggTimes.end());
    const double windowBest = *std::min_element(windowTimes.begin(), windowTimes.end());
    std::printf("replace of one entry in %d entries: window %.3f s, qvagg %sreplace %.3f s, "
                "ratio %.2f (at most 1.2)\n",
                Entries, windowBest, road.empty() ? "" : "--work-folder ", qvaggBest,
                windowBest / qvaggBest);
    std::printf("window memory: nothing open %ld KiB, after the replace %ld KiB, ratio %.2f "
                "(under 2); peak %ld KiB\n",
                emptyKib, afterKib, static_cast<double>(afterKib) / static_cast<double>(emptyKib),
                peakKib);
    std::printf("open to names shown: %d entries %.3f s, 100000 entries %.3f s (within 0.3 s)\n",
                Entries, *std::min_element(openTimes.begin(), openTimes.end()), largeOpen);
    return 0;
}
