/*
 * Recognises convertible sound files by extension and derives the WAV name they go by. One table
 * of kinds feeds the names for texts and, flattened at compile time, the extensions that the name
 * check searches. The renaming goes through that same check.
 */
#include "workflows/SoundFileNames.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace qv {

namespace {

// A kind of sound file: its name in texts and its extensions (null after the last).
struct TKind {
    const char* Name;
    std::array<const char*, 2> Extensions;
};
constexpr std::array<TKind, 4> Kinds{{
    {"FLAC", {"flac"}},
    {"Ogg", {"ogg", "oga"}},
    {"Opus", {"opus"}},
    {"MP3", {"mp3"}},
}};

// Sizes the flat array below, nulls left out: 1 + 2 + 1 + 1 = 5.
constexpr std::size_t ExtensionCount = [] {
    std::size_t count = 0;
    for (const TKind& kind : Kinds) {
        for (const char* extension : kind.Extensions) {
            count += extension != nullptr ? 1 : 0;
        }
    }
    return count;
}();
// Every kind's extensions, in the kinds' order.
constexpr std::array<const char*, ExtensionCount> Extensions = [] {
    std::array<const char*, ExtensionCount> all{};
    std::size_t next = 0;
    for (const TKind& kind : Kinds) {
        for (const char* extension : kind.Extensions) {
            if (extension != nullptr) {
                all[next++] = extension;
            }
        }
    }
    return all;
}();

// The extension of fileName, lower case; empty when it has none.
std::string LowerExtension(const std::string& fileName) {
    const auto dot = fileName.rfind('.');
    // A name whose only dot comes first, as ".ogg", has no extension.
    if (dot == std::string::npos || dot == 0) {
        return {};
    }
    std::string extension = fileName.substr(dot + 1);
    for (char& c : extension) {
        // std::tolower is undefined for negative values other than EOF, which bytes above 127 can
        // be as plain char.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return extension;
}

} // namespace

std::span<const char* const> SoundFileExtensions() {
    return Extensions;
}

std::string SoundFileKinds(const std::string& between, const std::string& last) {
    std::string text;
    for (std::size_t i = 0; i < Kinds.size(); ++i) {
        // With four kinds, i = 1 and 2 put between in front, i = 3 puts last.
        text += (i == 0 ? "" : i + 1 == Kinds.size() ? last : between) + Kinds[i].Name;
    }
    return text;
}

bool IsSoundFileName(const std::string& fileName) {
    const std::string extension = LowerExtension(fileName);
    return std::any_of(Extensions.begin(), Extensions.end(),
                       [&](const char* known) { return extension == known; });
}

std::string EntryNameForFile(const std::string& fileName) {
    if (!IsSoundFileName(fileName)) {
        return fileName;
    }
    // The check above ensures that a dot is found; only the last extension goes: "a.b.OGG" gives
    // "a.b.wav".
    return fileName.substr(0, fileName.rfind('.')) + ".wav";
}

} // namespace qv
