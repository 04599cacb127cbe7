// A fresh temporary folder for one test, removed with everything in it afterwards.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace qvtest {

class TTempFolder {
public:
    TTempFolder();
    // A folder in base instead of the system's temporary folder.
    explicit TTempFolder(const std::filesystem::path& base);
    ~TTempFolder();
    TTempFolder(const TTempFolder&) = delete;
    TTempFolder& operator=(const TTempFolder&) = delete;

    const std::filesystem::path& Path() const { return Root; }
    // Path of a file in the folder, as a string, with the system's separators (as a program
    // of the system writes it).
    std::string File(const std::string& name) const {
        return (Root / name).make_preferred().string();
    }
    // The folder with the system's trailing separator.
    std::string Prefix() const {
        return Root.string() + static_cast<char>(std::filesystem::path::preferred_separator);
    }

private:
    std::filesystem::path Root;
};

using TBytes = std::vector<std::uint8_t>;

TBytes ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const TBytes& bytes);
// Content of the given size whose bytes depend on their position and on seed.
TBytes PatternBytes(std::size_t size, unsigned seed = 1);

} // namespace qvtest
