#include "cli/ListDetails.h"

#include "archive/AggArchive.h"
#include "archive/AggLines.h"
#include "archive/CommandLock.h"
#include "archive/SoundFormat.h"
#include "archive/SoundPeaks.h"
#include "cli/TerminalText.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <ctime>
#include <optional>

namespace qvcli {

using namespace qv;
// Keys in the order they are set.
using json = nlohmann::ordered_json;

namespace {

// The peak level of a WAV entry, read from all of its bytes; Read is false where there is none.
struct TEntryPeak {
    bool Read = false;
    float Level = 0;
};

TEntryPeak ReadPeak(TBinaryFile& archive, const TOCArray& slot, const TSoundFormat& format) {
    TSoundPeaks peaks;
    if (!format.IsWav || slot.Problem != EEntryProblem::None || !archive.IsOpen() ||
        !ComputeEntryPeaks(archive, slot, 0, peaks).empty()) {
        return {};
    }
    return {true, peaks.Peak};
}

const char* ProblemText(EEntryProblem problem) {
    switch (problem) {
    case EEntryProblem::Damaged:
        return "damaged";
    case EEntryProblem::UnsafeName:
        return "unsafe name";
    case EEntryProblem::None:
        break;
    }
    return nullptr;
}

bool IsUtf8(const std::string& text) {
    try {
        (void)json(text).dump();
        return true;
    } catch (const json::type_error&) {
        return false;
    }
}

// The entry as a JSON object. A name that is not UTF-8 is given twice: as "name" with each
// byte that is not part of a UTF-8 sequence shown as U+FFFD (done when the whole is dumped),
// and as "name_bytes", the array of its bytes, which is exact.
json EntryObject(const TOCArray& slot, const TSoundFormat& format, const TEntryPeak& peak) {
    json entry;
    entry["name"] = slot.Name;
    if (!IsUtf8(slot.Name)) {
        json bytes = json::array();
        for (unsigned char c : slot.Name) {
            bytes.push_back(static_cast<int>(c));
        }
        entry["name_bytes"] = std::move(bytes);
    }
    entry["size"] = slot.Record.DataSize;
    entry["time_stamp"] = slot.Record.TimeStamp;
    entry["time"] =
        slot.Record.TimeStamp == 0 ? json(nullptr) : json(TimeStampText(slot.Record.TimeStamp));
    entry["offset"] = slot.Record.DataOffset;
    entry["wav"] = format.IsWav;
    entry["format_tag"] = format.FormatTag;
    entry["extensible"] = format.Extensible;
    entry["channels"] = format.Channels;
    entry["sample_rate"] = format.SampleRate;
    entry["bits_per_sample"] = format.BitsPerSample;
    entry["seconds"] = format.Seconds;
    entry["format"] = format.Describe();
    const std::optional<double> dbfs = peak.Read ? PeakDbfs(peak.Level) : std::nullopt;
    entry["peak_dbfs"] = dbfs ? json(std::round(*dbfs * 10) / 10) : json(nullptr);
    const char* problem = ProblemText(slot.Problem);
    entry["problem"] = problem == nullptr ? json(nullptr) : json(problem);
    return entry;
}

void WriteLong(const TOCArray& slot, const TSoundFormat& format, const TEntryPeak& peak) {
    std::printf("%10u  %-19s  %-44s  %-10s  ", static_cast<unsigned>(slot.Record.DataSize),
                TimeStampText(slot.Record.TimeStamp).c_str(), format.Describe().c_str(),
                peak.Read ? DescribePeakLevel(peak.Level).c_str() : "-");
    static const bool terminal = IsTerminal(stdout);
    const std::string name = terminal ? ShownOnTerminal(slot.Name) : slot.Name;
    std::fwrite(name.data(), 1, name.size(), stdout);
    std::fputc('\n', stdout);
}

void WriteJsonLine(const TOCArray& slot, const TSoundFormat& format, const TEntryPeak& peak,
                   bool last) {
    const std::string text =
        "  " +
        EntryObject(slot, format, peak).dump(-1, ' ', false, json::error_handler_t::replace) +
        (last ? "\n" : ",\n");
    std::fwrite(text.data(), 1, text.size(), stdout);
}

} // namespace

std::string TimeStampText(std::int32_t timeStamp) {
    if (timeStamp == 0) {
        return "-";
    }
    const std::time_t time = timeStamp;
    std::tm local{};
    char text[32];
#ifdef _WIN32
    const bool converted = localtime_s(&local, &time) == 0;
#else
    const bool converted = localtime_r(&time, &local) != nullptr;
#endif
    if (!converted || std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local) == 0) {
        return std::to_string(timeStamp);
    }
    return text;
}

bool ListDetails(const std::string& archive, EDetailStyle style, TReporting report) {
    TAggLineList lines;
    TAggArchive agg(lines, report.Log, report.Messages);
    // Held from the load to the last format read.
    const TCommandLock lock(agg, archive, ELockMode::Shared);
    if (!lock || !agg.OpenArchive(archive)) {
        return false;
    }
    TEntryFormatReader formats(agg.AggFileName);
    TBinaryFile sounds;
    sounds.OpenRead(agg.AggFileName);
    const bool asJson = style == EDetailStyle::Json;
    // The JSON array holds one object per line.
    if (asJson) {
        std::fputs(agg.EntArray.empty() ? "[" : "[\n", stdout);
    }
    for (std::size_t i = 0; i < agg.EntArray.size(); ++i) {
        const TOCArray& slot = agg.EntArray[i];
        const TSoundFormat format = formats.Read(slot);
        const TEntryPeak peak = ReadPeak(sounds, slot, format);
        if (asJson) {
            WriteJsonLine(slot, format, peak, i + 1 == agg.EntArray.size());
        } else {
            WriteLong(slot, format, peak);
        }
    }
    if (asJson) {
        std::fputs("]\n", stdout);
    }
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        report.Messages.Show("Cannot write standard output");
        return false;
    }
    return true;
}

} // namespace qvcli
