// qvsound-bench-window: the real window on the offscreen platform against qvagg, on archives
// of 20,000 and 100,000 entries. Prints
//   - a replace of one entry in the window, as a ratio to qvagg's replace of the same in the
//     same round, on each road: through the work folder (the window's default) against qvagg
//     --work-folder, and with Edit > Fast rewrite against qvagg's direct road; the minimum and
//     median of a few rounds, the two taking turns in an order that alternates by round;
//   - the time from a click on Cancel to the end of the command, at 20 moments spread over a
//     replace of 20,000 entries through the work folder (median and worst);
//   - the window's resident memory after one replace and after ten, with the log cleared, and
//     what the log's lines cost;
//   - the time from Open to the names shown, for 20,000 and 100,000 entries.
// Before every timed command a scratch file of the archive's size is written and deleted
// (untimed), as bench/speed.sh does: on a virtual machine the first program that needs fresh
// page-cache memory after a pause pays a fault to the host for every page, and without the
// warm-up that cost falls on whichever command runs first.
// Usage: qvsound-bench-window [WORK_DIR] [PART...]   (WORK_DIR default: $TMPDIR or /tmp; about
// 600 MiB needed). The parts are memory, ratio, cancel, large and open; all of them when none
// is named.
#include "bench/BenchArchive.h"
#include "ui/QVSound.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTimer>

#include "ui/EditCommands.h"
#include <QAction>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace fs = std::filesystem;

namespace {

constexpr int Entries = 20000;
constexpr std::int64_t ArchiveBytes = 40ll << 20;
constexpr int LargeEntries = 100000;
constexpr std::int64_t LargeArchiveBytes = 100ll << 20;
constexpr int Moments = 20; // of the cancel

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

double CpuSeconds(const rusage& usage) {
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The processor time (user and system) this process has taken so far.
double OwnCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return CpuSeconds(usage);
}

// The processor time the calling thread has taken so far.
double ThreadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Writes and deletes a scratch file of bytes in folder: the page-cache memory that the next
// timed command needs is then the host's already.
void WarmUp(const fs::path& folder, std::uintmax_t bytes) {
    const fs::path scratch = folder / "scratch";
    {
        std::ofstream out(scratch, std::ios::binary | std::ios::trunc);
        const std::vector<char> block(1 << 20, 0);
        for (std::uintmax_t left = bytes; left > 0 && out;) {
            const std::uintmax_t now = std::min<std::uintmax_t>(left, block.size());
            out.write(block.data(), static_cast<std::streamsize>(now));
            left -= now;
        }
    }
    fs::remove(scratch);
}

double Seconds(const std::chrono::steady_clock::time_point& since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Runs qvagg with the arguments; its time in seconds, or -1 when it failed, and the processor
// time it took.
double RunQvagg(const std::string& qvagg, const std::vector<std::string>& args, double& cpu) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        std::vector<char*> argv{const_cast<char*>(qvagg.c_str())};
        for (const std::string& arg : args) {
            argv.push_back(const_cast<char*>(arg.c_str()));
        }
        argv.push_back(nullptr);
        // Standard error in the bench's folder, for a failure.
        if (std::freopen("qvagg.err", "w", stderr) == nullptr ||
            std::freopen("/dev/null", "w", stdout) == nullptr) {
            _exit(127);
        }
        execv(qvagg.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    cpu = CpuSeconds(usage);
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

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double Least(const std::vector<double>& values) {
    return *std::min_element(values.begin(), values.end());
}

// The minimum and median of a few values.
struct TSpread {
    double Min = 0;
    double Median = 0;
};

TSpread SpreadOf(const std::vector<double>& values) {
    return {Least(values), Median(values)};
}

// A few replaces in the window and by qvagg: seconds, the ratio of the two in each round, and
// processor seconds.
struct TRatio {
    TSpread Window;
    TSpread Qvagg;
    TSpread Ratio;
    TSpread WindowCpu;
    TSpread QvaggCpu;
    TSpread CpuRatio;
    TSpread GuiCpu; // of the window's, on the GUI thread
};

struct TBench {
    TForm1& Form;
    std::string Qvagg;
    fs::path Work;
    std::string Wav;
    double LastCpu = 0;    // of the last replace
    double LastGuiCpu = 0; // of the last replace in the window, on the GUI thread

    // One replace of the WAV file's entry in a fresh copy of original, in the window on the
    // road asked for; its seconds.
    double WindowReplace(const std::string& original, int entries, bool fast) {
        const std::string archive = (Work / "sounds.agg").string();
        fs::copy_file(original, archive, fs::copy_options::overwrite_existing);
        Form.EditCommands().FastRewrite1->setChecked(fast);
        OpenToNames(Form, archive, entries);
        if (Form.WavLines().Count() == 0) {
            Form.Session().AddWavFiles({Wav});
        }
        Form.SelAllBtn2->click();
        Form.ClearBtn->click();
        Form.AggDetails().Stop(); // as the command does first, here outside its time
        WarmUp(Work, fs::file_size(archive));
        const double cpu = OwnCpuSeconds();
        const double guiCpu = ThreadCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        Form.ReplaceBtn->click();
        const double taken = Seconds(start);
        LastCpu = OwnCpuSeconds() - cpu;
        LastGuiCpu = ThreadCpuSeconds() - guiCpu;
        return taken;
    }

    double QvaggReplace(const std::string& original, bool fast) {
        const std::string archive = (Work / "sounds.agg").string();
        fs::copy_file(original, archive, fs::copy_options::overwrite_existing);
        std::vector<std::string> args;
        if (!fast) {
            args.push_back("--work-folder");
        }
        args.insert(args.end(), {"replace", archive, Wav});
        WarmUp(Work, fs::file_size(archive));
        const double taken = RunQvagg(Qvagg, args, LastCpu);
        if (taken < 0) {
            std::fprintf(stderr, "%s replace failed; its last lines:\n", Qvagg.c_str());
            std::ifstream errors(Work / "qvagg.err");
            std::string line;
            std::vector<std::string> last;
            while (std::getline(errors, line)) {
                last.push_back(line);
            }
            for (std::size_t i = last.size() > 5 ? last.size() - 5 : 0; i < last.size(); ++i) {
                std::fprintf(stderr, "  %s\n", last[i].c_str());
            }
            std::exit(1);
        }
        return taken;
    }

    // Turn about, qvagg first in even rounds and the window first in odd ones, so that neither
    // always meets the file system in a state the other left.
    TRatio Ratio(const std::string& original, int entries, bool fast, int rounds) {
        std::vector<double> window;
        std::vector<double> qvagg;
        std::vector<double> ratio;
        std::vector<double> windowCpu;
        std::vector<double> qvaggCpu;
        std::vector<double> cpuRatio;
        std::vector<double> guiCpu;
        const auto byQvagg = [&] {
            qvagg.push_back(QvaggReplace(original, fast));
            qvaggCpu.push_back(LastCpu);
        };
        for (int round = 0; round < rounds; ++round) {
            const bool qvaggFirst = round % 2 == 0;
            if (qvaggFirst) {
                byQvagg();
            }
            window.push_back(WindowReplace(original, entries, fast));
            windowCpu.push_back(LastCpu);
            guiCpu.push_back(LastGuiCpu);
            if (!qvaggFirst) {
                byQvagg();
            }
            ratio.push_back(window.back() / qvagg.back());
            cpuRatio.push_back(windowCpu.back() / qvaggCpu.back());
        }
        return {SpreadOf(window),   SpreadOf(qvagg),    SpreadOf(ratio), SpreadOf(windowCpu),
                SpreadOf(qvaggCpu), SpreadOf(cpuRatio), SpreadOf(guiCpu)};
    }

    // The seconds from a click on Cancel, at after seconds into a replace, to the end of the
    // command; negative when the command had ended before.
    double CancelLatency(const std::string& original, int entries, double after) {
        const std::string archive = (Work / "sounds.agg").string();
        fs::copy_file(original, archive, fs::copy_options::overwrite_existing);
        Form.EditCommands().FastRewrite1->setChecked(false);
        OpenToNames(Form, archive, entries);
        Form.SelAllBtn2->click();
        Form.ClearBtn->click();
        Form.AggDetails().Stop();
        std::chrono::steady_clock::time_point clicked;
        bool pressed = false;
        QTimer::singleShot(static_cast<int>(after * 1000), &Form, [&] {
            if (Form.Busy()) {
                clicked = std::chrono::steady_clock::now();
                pressed = true;
                Form.EditCommands().CancelBtn->click();
            }
        });
        WarmUp(Work, fs::file_size(archive));
        Form.ReplaceBtn->click();
        const double latency = pressed ? Seconds(clicked) : -1;
        QApplication::processEvents(); // the timer of a command that ended first
        return latency;
    }
};

long ClearedKib(TForm1& form) {
    form.ClearBtn->click();
    QApplication::processEvents();
#ifdef __GLIBC__
    malloc_trim(0);
#endif
    return StatusKib("VmRSS:");
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    const std::set<std::string> known{"memory", "ratio", "cancel", "large", "open"};
    std::set<std::string> parts;
    fs::path base = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp";
    for (int arg = 1; arg < argc; ++arg) {
        if (known.count(argv[arg]) > 0) {
            parts.insert(argv[arg]);
        } else {
            base = argv[arg];
        }
    }
    if (parts.empty()) {
        parts = known;
    }
    const auto part = [&parts](const char* name) { return parts.count(name) > 0; };
    const fs::path work = base / ("qvsound-bench." + std::to_string(getpid()));
    fs::create_directories(work / "wav");
    const std::string qvagg = fs::absolute(fs::path(argv[0]).parent_path() / "qvagg").string();
    const std::string original = (work / "original.agg").string();
    const std::string large = (work / "large.agg").string();
    const std::string replacement = qvbench::BenchName("snd", Entries / 2);
    if (!qvbench::WriteBenchArchive(original, Entries, ArchiveBytes) ||
        ((part("large") || part("open")) &&
         !qvbench::WriteBenchArchive(large, LargeEntries, LargeArchiveBytes)) ||
        !qvbench::WriteBenchWavs((work / "wav").string(), 1, 3000, "snd")) {
        std::fprintf(stderr, "cannot write the inputs into %s\n", work.c_str());
        return 1;
    }
    fs::rename(work / "wav" / qvbench::BenchName("snd", 0), work / "wav" / replacement);
    const std::string wav = (work / "wav" / replacement).string();

    // The window keeps its settings file in the current folder: the work folder's, not the
    // caller's; its own settings go to a configuration folder of the bench.
    const fs::path started = fs::current_path();
    fs::current_path(work);
    qputenv("XDG_CONFIG_HOME", (work / "config").string().c_str());
    TForm1 form(nullptr, QuietSeams());
    form.show();
    QApplication::processEvents();
    const long emptyKib = StatusKib("VmRSS:");
    TBench bench{form, qvagg, work, wav};

    // Memory: one replace, then nine more, the log cleared after each count.
    long withLogKib = 0;
    int logLines = 0;
    long afterOneKib = 0;
    long afterTenKib = 0;
    if (part("memory")) {
        bench.WindowReplace(original, Entries, false);
        QApplication::processEvents();
        withLogKib = StatusKib("VmRSS:");
        logLines = form.EventLog().LineCount();
        afterOneKib = ClearedKib(form);
        for (int run = 1; run < 10; ++run) {
            bench.WindowReplace(original, Entries, false);
        }
        afterTenKib = ClearedKib(form);
    }

    std::vector<std::tuple<int, const char*, TRatio>> ratios;
    double slowWindow = 0;
    if (part("ratio")) {
        ratios.emplace_back(Entries, "work folder", bench.Ratio(original, Entries, false, 5));
        ratios.emplace_back(Entries, "fast rewrite", bench.Ratio(original, Entries, true, 5));
        slowWindow = std::get<2>(ratios.front()).Window.Median;
    }
    std::vector<double> openTimes;
    if (part("open")) {
        for (int run = 0; run < 3; ++run) {
            openTimes.push_back(OpenToNames(form, original, Entries));
        }
    }

    // Cancel at moments spread over the replace, from its start to just before its end.
    std::vector<double> latencies;
    int endedFirst = 0;
    if (part("cancel")) {
        if (slowWindow == 0) {
            slowWindow = bench.WindowReplace(original, Entries, false);
        }
        for (int moment = 0; moment < Moments; ++moment) {
            const double latency =
                bench.CancelLatency(original, Entries, slowWindow * moment / (Moments + 1));
            if (latency < 0) {
                ++endedFirst;
            } else {
                latencies.push_back(latency);
            }
        }
    }

    if (part("large")) {
        // The work folder's road takes seconds a round: fewer rounds of it.
        ratios.emplace_back(LargeEntries, "work folder",
                            bench.Ratio(large, LargeEntries, false, 3));
        ratios.emplace_back(LargeEntries, "fast rewrite",
                            bench.Ratio(large, LargeEntries, true, 7));
    }
    double largeOpen = -1;
    if (part("open")) {
        largeOpen = OpenToNames(form, large, LargeEntries);
    }
    form.AggDetails().Stop();
    form.Archive().WorkFolderRemoval.Wait(); // a cancelled replace's work files
    form.close();
    fs::current_path(started);
    fs::remove_all(work);

    // Minimum / median of the rounds; a ratio is of the two in the same round.
    for (const auto& [entries, road, ratio] : ratios) {
        std::printf("replace of one entry in %d entries, %s (min / median): window %.3f / %.3f s, "
                    "qvagg %s%.3f / %.3f s, ratio %.2f / %.2f; processor time %.3f / %.3f s "
                    "(GUI thread %.3f / %.3f s) against %.3f / %.3f s, ratio %.2f / %.2f\n",
                    entries, road, ratio.Window.Min, ratio.Window.Median,
                    std::string(road) == "work folder" ? "--work-folder " : "", ratio.Qvagg.Min,
                    ratio.Qvagg.Median, ratio.Ratio.Min, ratio.Ratio.Median, ratio.WindowCpu.Min,
                    ratio.WindowCpu.Median, ratio.GuiCpu.Min, ratio.GuiCpu.Median,
                    ratio.QvaggCpu.Min, ratio.QvaggCpu.Median, ratio.CpuRatio.Min,
                    ratio.CpuRatio.Median);
    }
    if (!latencies.empty()) {
        std::sort(latencies.begin(), latencies.end());
        std::printf("cancel of a replace of %d entries, %zu moments: median %.3f s, worst %.3f s "
                    "(aim 0.2 s); %d moments came after the command had ended\n",
                    Entries, latencies.size(), Median(latencies), latencies.back(), endedFirst);
    }
    if (part("memory")) {
        std::printf("window memory: nothing open %ld KiB; after one replace, log cleared %ld KiB; "
                    "after ten %ld KiB, ratio %.2f (at most 1.2); the log of %d lines %ld KiB, "
                    "%.0f bytes a line\n",
                    emptyKib, afterOneKib, afterTenKib,
                    static_cast<double>(afterTenKib) / static_cast<double>(afterOneKib), logLines,
                    withLogKib - afterOneKib,
                    1024.0 * static_cast<double>(withLogKib - afterOneKib) / std::max(logLines, 1));
    }
    if (part("open")) {
        std::printf("open to names shown: %d entries %.3f s, %d entries %.3f s\n", Entries,
                    *std::min_element(openTimes.begin(), openTimes.end()), LargeEntries, largeOpen);
    }
    return 0;
}
