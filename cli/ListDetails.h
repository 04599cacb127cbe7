// qvagg list --long and --json: every entry with its size, time stamp, offset and sound
// format, in directory order.
#pragma once

#include "archive/EntryTable.h"
#include "cli/Commands.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qvcli {

enum class EDetailStyle {
    Long, // one line per entry: size, time stamp, format, name
    Json, // an array of objects with every detail
};

// Writes the details of the named entries (every entry when none is named) to standard output.
bool ListDetails(const std::string& archive, const std::vector<std::string>& names,
                 EDetailStyle style, TReporting report, TNameMatch match = {});

// The name as UTF-8, each byte that is not part of a well-formed sequence shown as U+FFFD;
// nullopt when it is UTF-8 as it stands.
std::optional<std::string> WithReplacements(std::string_view name);

// An entry's name as the JSON output gives it: Text, its text with replacements, and Bytes, the
// bytes the archive stores it as, where Text is not those bytes.
struct TJsonName {
    std::string Text;
    std::optional<std::string> Bytes;
};
TJsonName JsonName(const qv::TOCArray& entry);

// The time stamp in local time as "YYYY-MM-DD HH:MM:SS"; "-" for 0.
std::string TimeStampText(std::int32_t timeStamp);
// The time stamp in local time in ISO 8601 with its offset: "2023-11-14T23:13:20+01:00".
std::string IsoTimeText(std::int32_t timeStamp);

} // namespace qvcli
