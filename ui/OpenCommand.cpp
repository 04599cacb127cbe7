// The Open command: an archive (filter 1) or WAV files (any other filter), chosen in the dialog
// or named on the command line.
#include "platform/Paths.h"
#include "ui/PathSplitter.h"
#include "ui/QVSound.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace {

bool IsArchivePath(const std::string& path) {
    constexpr std::string_view extension = ".agg";
    return path.size() > extension.size() &&
           std::equal(
               extension.begin(), extension.end(), path.end() - extension.size(),
               [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
}

// A path as the dialog gives it: full, without "." and ".." steps.
std::string FullPath(const std::string& path) {
    return qv::TextOf(std::filesystem::absolute(qv::PathOf(path)).lexically_normal());
}

} // namespace

void TForm1::Open1Click() {
    // A preset path serves this one command, however it ends.
    const bool showDialog = UseOpenDialog;
    UseOpenDialog = true;
    if (showDialog && !OpenDialog1->Run()) {
        return;
    }
    OpenChosen(OpenDialog1->FilterIndex(), OpenDialog1->FileName(), OpenDialog1->Files());
}

void TForm1::OpenPaths(const std::vector<std::string>& paths) {
    std::vector<std::string> archives;
    std::vector<std::string> wavs;
    for (const std::string& path : paths) {
        (IsArchivePath(path) ? archives : wavs).push_back(FullPath(path));
    }
    // The archive first, then the WAV files, as the user opens them one after the other.
    if (!archives.empty()) {
        RunOpenCommand(qvui::AggFilter, archives);
    }
    if (!wavs.empty()) {
        RunOpenCommand(qvui::WavFilter, wavs);
    }
}

void TForm1::OpenChosen(int filterIndex, const std::string& path,
                        const std::vector<std::string>& files) {
    const qvui::TPathParts parts = qvui::PathPartsOf(path);
    Edit->DirPart = parts.Folder;
    qvui::CheckPathParts(parts, path);

    std::string recorded;
    if (filterIndex == qvui::AggFilter) {
        // Of several chosen archives only the first is opened. One that fails to open leaves
        // the archive before it loaded, and is still recorded.
        OffGuiThread([this, &path] { Agg->OpenArchive(path); });
        recorded = path;
    } else {
        for (const std::string& file : files) {
            qvui::SplitPath(file);
        }
        Edit->AddWavFiles(files);
        recorded = Edit->WavDir;
    }
    AddRecentFile(recorded);
}
