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
#include <string_view>

namespace qvcli {

using namespace qv;
// Keys in the order they are set.
using json = nlohmann::ordered_json;

namespace {

// The peak level and loudness of a WAV entry, read from all of its bytes; Read is false where
// there are none, and Problem then tells why when the decoder found one.
struct TEntryPeak {
    bool Read = false;
    float Level = 0;
    TLoudness Loudness;
    std::string Problem;
};

TEntryPeak ReadPeak(TBinaryFile& archive, const TOCArray& slot, const TSoundFormat& format) {
    TSoundPeaks peaks;
    if (!format.IsWav || slot.Problem != EEntryProblem::None || !archive.IsOpen()) {
        return {};
    }
    std::string problem = ComputeEntryPeaks(archive, slot, 0, peaks, nullptr, /*loudness=*/true);
    if (!problem.empty()) {
        return {false, 0, {}, std::move(problem)};
    }
    return {true, peaks.Peak, peaks.Loudness, {}};
}

// A level in dB to one decimal; null for silence.
json Level(const std::optional<double>& db) {
    return db ? json(std::round(*db * 10) / 10) : json(nullptr);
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

// The length of the well-formed UTF-8 sequence at the start of text; 0 when there is none.
std::size_t Utf8SequenceAt(std::string_view text) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) {
        return 1;
    }
    std::size_t length = 0;
    unsigned char low = 0x80; // the bounds of the second byte
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (text.size() < length || byte(1) < low || byte(1) > high) {
        return 0;
    }
    for (std::size_t i = 2; i < length; ++i) {
        if (byte(i) < 0x80 || byte(i) > 0xBF) {
            return 0;
        }
    }
    return length;
}

} // namespace

std::optional<std::string> WithReplacements(std::string_view name) {
    std::string shown;
    bool replaced = false;
    while (!name.empty()) {
        const std::size_t length = Utf8SequenceAt(name);
        if (length == 0) {
            shown += "\xEF\xBF\xBD";
            replaced = true;
            name.remove_prefix(1);
        } else {
            shown += name.substr(0, length);
            name.remove_prefix(length);
        }
    }
    return replaced ? std::optional<std::string>(std::move(shown)) : std::nullopt;
}

TJsonName JsonName(const TOCArray& entry) {
    TJsonName name{WithReplacements(entry.Name).value_or(entry.Name), StoredNameOf(entry)};
    if (name.Bytes == name.Text) {
        name.Bytes.reset();
    }
    return name;
}

namespace {

// A detail of the sound format: null for an entry that is no WAV file.
json WavDetail(const TSoundFormat& format, json value) {
    return format.IsWav ? std::move(value) : json(nullptr);
}

// The entry as a JSON object. A name whose text is not its stored bytes is given twice: as
// "name", its text with each byte that is not part of a UTF-8 sequence shown as U+FFFD, and as
// "name_bytes", the array of its stored bytes, which is exact. The details of the sound format
// are null for an entry that is no WAV file.
json EntryObject(const TOCArray& slot, const TSoundFormat& format, const TEntryPeak& peak) {
    json entry;
    const TJsonName name = JsonName(slot);
    entry["name"] = name.Text;
    if (name.Bytes) {
        json bytes = json::array();
        for (unsigned char c : *name.Bytes) {
            bytes.push_back(static_cast<int>(c));
        }
        entry["name_bytes"] = std::move(bytes);
    }
    entry["size"] = slot.Record.DataSize;
    entry["time_stamp"] = slot.Record.TimeStamp;
    entry["time"] =
        slot.Record.TimeStamp == 0 ? json(nullptr) : json(IsoTimeText(slot.Record.TimeStamp));
    entry["offset"] = slot.Record.DataOffset;
    entry["wav"] = format.IsWav;
    entry["format_tag"] = WavDetail(format, format.FormatTag);
    entry["extensible"] = WavDetail(format, format.Extensible);
    entry["channels"] = WavDetail(format, format.Channels);
    entry["sample_rate"] = WavDetail(format, format.SampleRate);
    entry["bits_per_sample"] = WavDetail(format, format.BitsPerSample);
    entry["seconds"] = WavDetail(format, format.Seconds);
    entry["format"] = format.Describe();
    // Null levels of a decoded entry are silence; of one that is not, unknown.
    entry["decoded"] = peak.Read;
    entry["peak_dbfs"] = Level(peak.Read ? PeakDbfs(peak.Level) : std::nullopt);
    entry["loudness_lufs"] = Level(peak.Loudness.Lufs);
    entry["true_peak_dbtp"] = Level(peak.Loudness.TruePeakDbtp);
    entry["decode_problem"] = peak.Problem.empty() ? json(nullptr) : json(peak.Problem);
    const char* problem = ProblemText(slot.Problem);
    entry["problem"] = problem == nullptr ? json(nullptr) : json(problem);
    return entry;
}

void WriteLong(const TOCArray& slot, const TSoundFormat& format, const TEntryPeak& peak) {
    std::printf("%10u  %-19s  %-44s  %-10s  %-10s  ", static_cast<unsigned>(slot.Record.DataSize),
                TimeStampText(slot.Record.TimeStamp).c_str(), format.Describe().c_str(),
                peak.Read ? DescribePeakLevel(peak.Level).c_str() : "-",
                peak.Read ? DescribeLufs(peak.Loudness.Lufs).c_str() : "-");
    static const bool terminal = IsTerminal(stdout);
    const std::string name = terminal ? ShownOnTerminal(slot.Name) : slot.Name;
    std::fwrite(name.data(), 1, name.size(), stdout);
    std::fputc('\n', stdout);
}

void WriteJsonLine(const TOCArray& slot, const TSoundFormat& format, const TEntryPeak& peak,
                   bool last) {
    const std::string text = "  " + EntryObject(slot, format, peak).dump() + (last ? "\n" : ",\n");
    std::fwrite(text.data(), 1, text.size(), stdout);
}

// The local time of a time stamp (signed: before 1970 when negative) into local, and the zone's
// offset from UTC then, in seconds; false when the system cannot tell it.
bool ToLocalTime(std::time_t time, std::tm& local, long long& offset) {
#ifdef _WIN32
    // Windows's C runtime tells no time before 1970: such a time is taken 400 years on, where
    // the calendar is the same to the weekday, and its year brought back.
    constexpr std::time_t FourCenturies = 146097LL * 86400;
    const std::time_t shifted = time < 0 ? time + FourCenturies : time;
    if (localtime_s(&local, &shifted) != 0) {
        return false;
    }
    // Windows's %z is the zone's name: the offset is the local time read as UTC, less the time.
    std::tm asUtc = local;
    offset = static_cast<long long>(_mkgmtime(&asUtc) - shifted);
    if (time < 0) {
        local.tm_year -= 400;
    }
    return true;
#else
    if (localtime_r(&time, &local) == nullptr) {
        return false;
    }
    offset = local.tm_gmtoff;
    return true;
#endif
}

} // namespace

std::string TimeStampText(std::int32_t timeStamp) {
    if (timeStamp == 0) {
        return "-";
    }
    const std::time_t time = timeStamp;
    std::tm local{};
    long long offset = 0;
    char text[32];
    const bool converted = ToLocalTime(time, local, offset);
    if (!converted || std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local) == 0) {
        return std::to_string(timeStamp);
    }
    return text;
}

std::string IsoTimeText(std::int32_t timeStamp) {
    const std::time_t time = timeStamp;
    std::tm local{};
    long long offset = 0;
    char text[40];
    const bool converted = ToLocalTime(time, local, offset);
    if (!converted || std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local) == 0) {
        return std::to_string(timeStamp);
    }
    std::string iso = text;
    const long long minutes = (offset < 0 ? -offset : offset) / 60;
    iso += (offset < 0 ? '-' : '+');
    iso += std::to_string(minutes / 60 / 10) + std::to_string(minutes / 60 % 10) + ":" +
           std::to_string(minutes % 60 / 10) + std::to_string(minutes % 10);
    return iso;
}

bool ListDetails(const std::string& archive, const std::vector<std::string>& names,
                 EDetailStyle style, TReporting report, TNameMatch match) {
    TAggLineList lines;
    TAggArchive agg(lines, report.Log, report.Messages);
    // Held from the load to the last format read.
    const TCommandLock lock(agg, archive, ELockMode::Shared);
    if (!lock || !agg.OpenArchive(archive)) {
        return false;
    }
    // Line i of the list names slot i.
    const bool allFound = SelectNamedLines(lines, names, match, report);
    std::vector<const TOCArray*> listed;
    for (std::size_t i = 0; i < agg.EntArray.size(); ++i) {
        if (lines.Selected(static_cast<int>(i))) {
            listed.push_back(&agg.EntArray[i]);
        }
    }
    TEntryFormatReader formats(agg.AggFileName);
    TBinaryFile sounds;
    sounds.OpenRead(agg.AggFileName);
    const bool asJson = style == EDetailStyle::Json;
    // The progress line stands under the lines of a terminal's own; where the lines go to a
    // file or a pipe, it tells how far the reading of every entry is.
    const bool progress = !IsTerminal(stdout);
    if (progress) {
        std::uint64_t bytes = 0;
        for (const TOCArray* slot : listed) {
            bytes += slot->Record.DataSize;
        }
        report.Log.WorkAhead(static_cast<std::int64_t>(listed.size()), bytes);
    }
    // The JSON array holds one object per line.
    if (asJson) {
        std::fputs(listed.empty() ? "[" : "[\n", stdout);
    }
    for (std::size_t i = 0; i < listed.size(); ++i) {
        const TOCArray& slot = *listed[i];
        const TSoundFormat format = formats.Read(slot);
        const TEntryPeak peak = ReadPeak(sounds, slot, format);
        if (asJson) {
            WriteJsonLine(slot, format, peak, i + 1 == listed.size());
        } else {
            WriteLong(slot, format, peak);
        }
        if (progress) {
            report.Log.EntryDone(slot.Record.DataSize);
        }
    }
    if (asJson) {
        std::fputs("]\n", stdout);
    }
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        report.Messages.Show("Cannot write standard output");
        return false;
    }
    return allFound;
}

} // namespace qvcli
