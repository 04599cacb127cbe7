// Fuzz target: an archive from arbitrary bytes is loaded, every entry extracted and its sound
// format read, its peaks read and the sound converted, and repacked by the edit session, whose own
// checks decide whether it may be rewritten. Nothing may crash, the format read from the archive
// must be that of the extracted file, and a repack that succeeds must give back every entry as it
// was.
#include "archive/AggArchive.h"
#include "archive/AggLines.h"
#include "archive/SoundConversion.h"
#include "archive/SoundFormat.h"
#include "archive/SoundPeaks.h"
#include "archive/SoundStream.h"
#include "platform/Folders.h"
#include "platform/Paths.h"
#include "workflows/EditSession.h"
#include "workflows/WavLines.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <string>
#include <system_error>

namespace {

namespace fs = std::filesystem;

using qv::TQuietBox;
using qv::TQuietLog;

// One folder for the whole run, emptied between inputs.
class TFuzzFolder {
public:
    TFuzzFolder() {
        std::random_device random;
        Root = fs::temp_directory_path() / ("qvfuzz-" + std::to_string(random()));
        fs::create_directories(Root);
    }
    ~TFuzzFolder() {
        std::error_code ec;
        fs::remove_all(Root, ec);
    }
    void Empty() const {
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(Root, ec)) {
            fs::remove_all(entry.path(), ec);
        }
    }
    fs::path Root;
};

using TFiles = std::map<std::string, std::string>;

TFiles ReadFolder(const fs::path& folder) {
    TFiles files;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        std::ifstream in(entry.path(), std::ios::binary);
        files[entry.path().filename().string()] =
            std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return files;
}

// Extracts every entry of the archive into folder; true when each was written whole.
bool ExtractAll(qv::TAggArchive& archive, const fs::path& folder) {
    fs::create_directories(folder);
    for (int i = 0; i < archive.AggLines().Count(); ++i) {
        archive.AggLines().SetSelected(i, true);
    }
    return archive.OpenAndExtractSelected(qv::FolderPrefix(folder.string()));
}

// True when no two names would share one file in the folder (so each extracted file is its
// entry's); where the folder ignores case, names that differ only in case would.
bool NamesApart(const qv::TAggArchive& archive, bool tellsCase) {
    std::set<std::string> seen;
    for (const qv::TOCArray& slot : archive.EntArray) {
        std::string folded = slot.Name;
        for (char& c : folded) {
            if (!tellsCase && c >= 'A' && c <= 'Z') {
                c = static_cast<char>(c - 'A' + 'a');
            }
        }
        if (!seen.insert(folded).second) {
            return false;
        }
    }
    return true;
}

// The session's own repack, with every check it makes before it rewrites the archive.
bool Repack(qv::TAggArchive& archive, const fs::path& folder) {
    qv::TWavLineList wavs;
    qv::TEditSession session(archive, wavs);
    session.DirPart = folder.string();
    return session.RepackArchive();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const TFuzzFolder folder;
    static const bool tellsCase = qv::FolderTellsCase(folder.Root.string());
    folder.Empty();
    const fs::path path = folder.Root / "in.agg";
    {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    TQuietLog log;
    TQuietBox box;
    qv::TAggLineList lines;
    qv::TAggArchive archive(lines, log, box);
    if (!archive.OpenArchive(path.string())) {
        return 0;
    }
    const bool whole = ExtractAll(archive, folder.Root / "before");
    if (whole && NamesApart(archive, tellsCase)) {
        qv::TEntryFormatReader formats(path.string());
        for (const qv::TOCArray& slot : archive.EntArray) {
            const std::string file = (folder.Root / "before" / slot.Name).string();
            if (formats.Read(slot).Describe() != qv::ReadFileFormat(file).Describe()) {
                std::abort();
            }
        }
    }
    // The decoder on whatever an entry holds: its peaks and a conversion that resamples, mixes
    // down and dithers. Peaks read from the archive are those of the extracted file.
    {
        qv::TBinaryFile in;
        if (in.OpenRead(path.string())) {
            for (const qv::TOCArray& slot : archive.EntArray) {
                qv::TSoundPeaks peaks;
                const bool read = qv::ComputeEntryPeaks(in, slot, 64, peaks).empty();
                qv::TEntryContent content;
                if (content.Open(in, slot)) {
                    qv::TEntryBytes bytes(content);
                    std::vector<std::uint8_t> converted;
                    (void)qv::ConvertSound(bytes, slot.Name, {0x0001, 8, 1, 11025}, converted);
                }
                if (!whole || !NamesApart(archive, tellsCase)) {
                    continue;
                }
                qv::TSoundPeaks filePeaks;
                const std::string file = (folder.Root / "before" / slot.Name).string();
                const bool fileRead = qv::ComputeFilePeaks(file, 64, filePeaks).empty();
                if (read != fileRead ||
                    (read && (peaks.Frames != filePeaks.Frames || peaks.Min != filePeaks.Min ||
                              peaks.Max != filePeaks.Max))) {
                    std::abort();
                }
            }
        }
    }
    if (!whole || !Repack(archive, folder.Root)) {
        return 0;
    }

    // The repacked archive holds the same entries with the same content.
    qv::TAggLineList reloadedLines;
    qv::TAggArchive reloaded(reloadedLines, log, box);
    if (!reloaded.OpenArchive(path.string()) || !reloaded.RewriteBlocker().empty() ||
        reloaded.EntCount() != archive.EntCount() || !ExtractAll(reloaded, folder.Root / "after") ||
        ReadFolder(folder.Root / "before") != ReadFolder(folder.Root / "after")) {
        std::abort();
    }
    for (int i = 0; i < reloaded.EntCount(); ++i) {
        if (reloaded.EntArray[i].Name != archive.EntArray[i].Name) {
            std::abort();
        }
    }
    return 0;
}
