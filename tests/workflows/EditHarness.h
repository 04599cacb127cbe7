// An edit session over a real archive and real WAV files in a temporary folder, with the event
// log and the message box recorded.
#pragma once

#include "archive/AggArchive.h"
#include "platform/Paths.h"
#include "tests/support/ArchiveBuilder.h"
#include "tests/support/ArchiveReader.h"
#include "tests/support/Recorders.h"
#include "tests/support/TempFolder.h"
#include "workflows/EditSession.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace qvtest {

using TStrings = std::vector<std::string>;

// The entries of the archive at path, as a fresh engine loads and extracts them.
inline std::vector<TStoredEntry> ReadArchive(const std::string& path) {
    TStoredArchive stored = ReadStoredArchive(path);
    EXPECT_TRUE(stored.Loaded);
    EXPECT_EQ(stored.Messages, "");
    return std::move(stored.Entries);
}

inline TStrings NamesOf(const std::vector<TStoredEntry>& entries) {
    TStrings names;
    for (const TStoredEntry& e : entries) {
        names.push_back(e.Name);
    }
    return names;
}

// The content of the named entry; a failure when there is none.
inline TBytes ContentOf(const std::vector<TStoredEntry>& entries, const std::string& name) {
    for (const TStoredEntry& e : entries) {
        if (e.Name == name) {
            return e.Content;
        }
    }
    ADD_FAILURE() << "no entry " << name;
    return {};
}

class TEditHarness {
public:
    TEditHarness() { std::filesystem::create_directory(Temp.Path() / "wav"); }

    // Writes the archive and opens it, as the Open command does.
    TBuiltArchive Open(const TArchiveBuilder& builder) {
        TBuiltArchive built = builder.WriteTo(ArchivePath);
        EXPECT_TRUE(Archive.OpenArchive(ArchivePath));
        Session.DirPart = qv::FolderOf(ArchivePath);
        return built;
    }

    // Writes a WAV file into the folder (under the temporary folder) and returns its path.
    std::string Wav(const std::string& name, const TBytes& content,
                    const std::string& folder = "wav") {
        std::filesystem::create_directories(Temp.Path() / folder);
        const std::string path = (Temp.Path() / folder / name).string();
        WriteBytes(path, content);
        return path;
    }

    // Lists the files as one WAV open of the window does (the work folder then goes beside
    // them), and selects every WAV line.
    void ListWavs(const TStrings& paths) {
        if (!paths.empty()) {
            Session.DirPart = qv::FolderOf(paths.front());
        }
        Session.AddWavFiles(paths);
        for (int i = 0; i < WavLines.Count(); ++i) {
            WavLines.SetSelected(i, true);
        }
    }

    std::string WorkFolder() const { return qv::FolderPrefix(Session.DirPart) + "QVtmp"; }

    TStrings AggTexts() const {
        TStrings texts;
        for (int i = 0; i < AggLines.Count(); ++i) {
            texts.push_back(AggLines.Text(i));
        }
        return texts;
    }

    std::vector<bool> AggSelection() const {
        std::vector<bool> selected;
        for (int i = 0; i < AggLines.Count(); ++i) {
            selected.push_back(AggLines.Selected(i));
        }
        return selected;
    }

    TTempFolder Temp;
    std::string ArchivePath = Temp.File("sounds.agg");
    qv::TAggLineList AggLines;
    TRecordingLog Log;
    TRecordingBox Box;
    qv::TAggArchive Archive{AggLines, Log, Box};
    qv::TWavLineList WavLines;
    qv::TEditSession Session{Archive, WavLines};
};

// Three entries a.wav, b.wav, c.wav with distinct contents and time stamps.
inline TArchiveBuilder ThreeEntries() {
    TArchiveBuilder builder;
    builder.Add("a.wav", PatternBytes(1500, 1)).TimeStamp = 100;
    builder.Add("b.wav", PatternBytes(300, 2)).TimeStamp = 200;
    builder.Add("c.wav", PatternBytes(9100, 3)).TimeStamp = 300;
    return builder;
}

inline bool Exists(const std::string& path) {
    return std::filesystem::exists(path);
}

} // namespace qvtest
