/*
 * Tells sound files by their extension alone, without opening them, and derives the WAV entry name
 * they go by.
 */
#include "workflows/SoundFileNames.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace qv {

namespace {

constexpr std::array<const char*, 5> Extensions = {"flac", "ogg", "oga", "opus", "mp3"};

// The extension of fileName, lower case; empty when it has none.
std::string LowerExtension(const std::string& fileName) {
    const auto dot = fileName.rfind('.');
    // A dot in first place starts the name itself, so ".mp3" has no extension and is no sound
    // file.
    if (dot == std::string::npos || dot == 0) {
        return {};
    }
    std::string extension = fileName.substr(dot + 1);
    for (char& c : extension) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return extension;
}

} // namespace

std::span<const char* const> SoundFileExtensions() {
    return Extensions;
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
    // A dot is sure to be found here, and only the last extension is cut: "a.b.OGG" gives
    // "a.b.wav".
    return fileName.substr(0, fileName.rfind('.')) + ".wav";
}

} // namespace qv
