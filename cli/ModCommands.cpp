/*
 * Runs two commands on locked archives: one compares two archives and prints or exports what
 * differs, the other applies a mod folder to one archive. Both open their archives through the
 * same struct, which locks, loads and records whether that worked, and go no further when it did
 * not. The comparison loads the newer archive on a second thread with its reports held back, joins
 * it, releases the reports, and only then compares. Differences are slot numbers into the two
 * entry tables, so both archives stay loaded until printing and export are over.
 */
#include "cli/ModCommands.h"

#include "archive/AggArchive.h"
#include "archive/CommandLock.h"
#include "cli/CancelSignals.h"
#include "cli/ListDetails.h"
#include "cli/TerminalText.h"
#include "platform/CommandArguments.h"
#include "platform/Paths.h"
#include "workflows/ArchiveDiff.h"
#include "workflows/EditSession.h"
#include "workflows/FormatCheck.h"
#include "workflows/ModFolder.h"
#include "workflows/WavLines.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace qvcli {

using namespace qv;

namespace {

// One archive of the command line, locked for the command.
struct TLockedArchive {
    // The cancel flag and the settings are in place before the load starts, and the lock is taken
    // before the directory is read. Without the lock nothing is opened and Loaded stays false, so
    // callers test Loaded alone.
    TLockedArchive(TReporting report, const std::string& path, ELockMode mode, bool keepBackup,
                   bool listed = true)
        : Archive(Lines, report.Log, report.Messages) {
        Archive.SetCancelFlag(&InstallCancelSignals());
        Archive.KeepBackup = keepBackup;
        Archive.ListsEntries = listed;
        Lock.emplace(Archive, path, mode);
        Loaded = *Lock && Archive.OpenArchive(path);
    }
    // Declared before Archive, which is constructed with a reference to it: members are built in
    // this order and destroyed in reverse.
    TAggLineList Lines;
    TAggArchive Archive;
    // Optional so that it can be taken in the constructor's body, after the settings; as a later
    // member than Archive it is released before Archive is destroyed.
    std::optional<TCommandLock> Lock;
    bool Loaded = false;
};

// What an archive that loads on a thread of its own reports: held until Release, then told
// in its order, and from then on passed straight on.
class THeldReports final : public IEventLog, public IMessageBox {
public:
    void AddLine(const std::string& line) override { Tell(false, line); }
    void Show(const std::string& text) override { Tell(true, text); }
    // Once the thread has ended.
    void Release(TReporting report) {
        // Set before the loop: with Target still empty, Tell would append to Held while the loop
        // walks it.
        Target.emplace(report);
        for (const auto& [message, text] : Held) {
            Tell(message, text);
        }
        Held.clear();
    }

private:
    void Tell(bool message, const std::string& text) {
        if (!Target) {
            Held.emplace_back(message, text);
        } else if (message) {
            Target->Messages.Show(text);
        } else {
            Target->Log.AddLine(text);
        }
    }
    // True marks a message, false a log line; one list for both keeps them in the order they came.
    // It has no mutex, so only the loading thread may touch it until that thread is joined.
    std::vector<std::pair<bool, std::string>> Held;
    std::optional<TReporting> Target;
};

void Put(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
}

// Takes the object by value and hands it back, so callers move it in and assign the result. The
// bytes key is set only where the text differs from the stored bytes.
nlohmann::ordered_json NamedField(nlohmann::ordered_json object, const char* key,
                                  const char* bytesKey, const TOCArray& entry) {
    const TJsonName name = JsonName(entry);
    object[key] = name.Text;
    if (name.Bytes) {
        nlohmann::ordered_json bytes = nlohmann::ordered_json::array();
        for (const unsigned char c : *name.Bytes) {
            bytes.push_back(static_cast<int>(c));
        }
        object[bytesKey] = std::move(bytes);
    }
    return object;
}

void WriteDifferences(const TAggArchive& older, const TAggArchive& newer,
                      const std::vector<TDifference>& differences, const TDiffOptions& options) {
    const bool terminal = !options.Nulls && !options.Json && IsTerminal(stdout);
    const auto shown = [terminal](const std::string& name) {
        return terminal ? ShownOnTerminal(name) : name;
    };
    if (options.Json) {
        Put("[\n");
    }
    for (std::size_t k = 0; k < differences.size(); ++k) {
        const TDifference& d = differences[k];
        // A negative OldSlot means the older archive has no such entry: with OldSlot -1 and
        // NewSlot 3, the name comes from slot 3 of the newer one.
        const TOCArray& entry = d.OldSlot >= 0
                                    ? older.EntArray[static_cast<std::size_t>(d.OldSlot)]
                                    : newer.EntArray[static_cast<std::size_t>(d.NewSlot)];
        const std::string& name = entry.Name;
        const bool renamed = d.Kind == EDifference::Renamed;
        const std::string newName =
            renamed ? newer.EntArray[static_cast<std::size_t>(d.NewSlot)].Name : std::string();
        const std::string letter(1, DifferenceLetter(d.Kind));
        if (options.Json) {
            nlohmann::ordered_json line;
            line["status"] = letter;
            line = NamedField(std::move(line), "name", "name_bytes", entry);
            if (renamed) {
                line = NamedField(std::move(line), "new_name", "new_name_bytes",
                                  newer.EntArray[static_cast<std::size_t>(d.NewSlot)]);
            }
            Put(line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) +
                (k + 1 == differences.size() ? "\n" : ",\n"));
        } else if (options.Nulls) {
            // '\0' is added as a char; as a string literal it would add nothing. A rename gives
            // three fields and any other difference two, so a reader must look at the letter
            // first.
            Put(letter + '\0' + name + '\0' + (renamed ? newName + '\0' : std::string()));
        } else {
            Put(letter + ' ' + shown(name) + (renamed ? " -> " + shown(newName) : std::string()) +
                '\n');
        }
    }
    if (options.Json) {
        Put("]\n");
    }
}

} // namespace

// False stands for a difference as well as for a failure; only the messages shown tell the two
// apart.
bool DiffCommand(const std::string& olderPath, const std::string& newerPath,
                 const TDiffOptions& options, TReporting report) {
    if (options.Nulls || options.Json) {
        WriteOutputAsBytes();
    }
    // The two directories load at once; the new archive's reports follow the old one's.
    THeldReports held;
    // Only the export extracts entries, which goes by the lines.
    const bool listed = options.Export.has_value();
    // Built in place by the thread but owned by this frame. It is declared after held because its
    // archive reports through held, which must outlive it.
    std::optional<TLockedArchive> loaded;
    std::thread loading([&] {
        loaded.emplace(TReporting{held, held}, newerPath, ELockMode::Shared, false, listed);
    });
    TLockedArchive older(report, olderPath, ELockMode::Shared, false, listed);
    // Must come before Release and before loaded is read, since the thread writes both.
    loading.join();
    held.Release(report);
    TLockedArchive& newer = *loaded;
    if (!older.Loaded || !newer.Loaded) {
        return false;
    }
    std::vector<TDifference> differences;
    // Times are left out of the comparison when exporting, even if asked for.
    const bool whole =
        DiffArchives(older.Archive, newer.Archive, options.Times && !options.Export, differences);
    WriteDifferences(older.Archive, newer.Archive, differences, options);
    if (std::fflush(stdout) != 0) {
        report.Messages.Show("Cannot write standard output");
        return false;
    }
    // An incomplete comparison has still been printed by now, but is never exported.
    if (!whole) {
        return false;
    }
    if (options.Export) {
        return ExportMod(older.Archive, newer.Archive, differences, *options.Export,
                         options.WithBase);
    }
    return differences.empty();
}

// The backup is kept only when neither NoBackup nor DryRun is set.
bool ApplyCommand(const std::string& archive, const std::string& dir, const TApplyOptions& apply,
                  TReporting report, const TEditOptions& options) {
    TLockedArchive open(report, archive, ELockMode::Exclusive,
                        !options.NoBackup && !options.DryRun);
    if (!open.Loaded) {
        return false;
    }
    TWavLineList wavs;
    TEditSession session(open.Archive, wavs);
    session.DirPart = FolderOf(open.Archive.AggFileName);
    session.Road = ERoad::Direct;
    session.DryRun = options.DryRun;
    session.Loudness = options.Loudness;
    // Declared outside the if because the session keeps a pointer to it until ApplyMod returns.
    TConvertOtherFormats converting;
    if (apply.Convert) {
        session.FormatQuestion = &converting;
    }
    return session.ApplyMod(dir, apply.Reverse, apply.Force);
}

} // namespace qvcli
