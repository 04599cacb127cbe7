// The Open command: an archive (filter 1) or WAV files (any other filter).
#include "ui/PathSplitter.h"
#include "ui/QVSound.h"

#include <string>
#include <vector>

void TForm1::Open1Click() {
    // A preset path serves this one command, however it ends.
    const bool showDialog = UseOpenDialog;
    UseOpenDialog = true;
    if (showDialog && !OpenDialog1->Run()) {
        return;
    }
    const std::string path = OpenDialog1->FileName();
    const qvui::TPathParts parts = qvui::PathPartsOf(path);
    Edit->DirPart = parts.Folder;
    qvui::CheckPathParts(parts, path);

    std::string recorded;
    if (OpenDialog1->FilterIndex() == qvui::AggFilter) {
        // Of several chosen archives only the first is opened. One that fails to open leaves
        // the archive before it loaded, and is still recorded.
        Agg->OpenArchive(path);
        recorded = path;
    } else {
        const std::vector<std::string> files = OpenDialog1->Files();
        for (const std::string& file : files) {
            qvui::SplitPath(file);
        }
        Edit->AddWavFiles(files);
        recorded = Edit->WavDir;
    }
    AddRecentFile(recorded);
}
