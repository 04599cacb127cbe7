// The parts of a batch of replacing files that are the same on every system: the names of the
// temporary files and the clean-up of those that killed batches left, the syncs a few at a
// time, and the end of the batch (commit or abandon).
#include "platform/ReplacingFiles.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

namespace qv {

namespace {

// Renames over old files run this many at a time: each waits while the file it replaced is
// freed (and its blocks handed back to the disk), which the folder's lock does not hold up.
constexpr std::size_t RenamesAtATime = 16;

// Calls work(i) for each i below count, from up to threads threads at once (the caller's one
// among them).
void RunAtOnce(std::size_t count, std::size_t threads,
               const std::function<void(std::size_t)>& work) {
    std::atomic<std::size_t> next{0};
    const auto each = [&] {
        for (std::size_t i = next++; i < count; i = next++) {
            work(i);
        }
    };
    std::vector<std::thread> helpers;
    const std::size_t extra = std::min(threads, count) - (count == 0 ? 0 : 1);
    for (std::size_t k = 0; k < extra; ++k) {
        try {
            helpers.emplace_back(each);
        } catch (const std::system_error&) {
            break; // fewer at a time, then
        }
    }
    each();
    for (std::thread& helper : helpers) {
        helper.join();
    }
}

} // namespace

bool TReplacingFiles::IsTemporarySuffix(std::string_view text) {
    int runs = 0;
    std::size_t digits = 0;
    for (const char c : text) {
        if (c >= '0' && c <= '9') {
            ++digits;
        } else if (c == '-' && digits > 0 && runs < 2) {
            ++runs;
            digits = 0;
        } else {
            return false;
        }
    }
    return runs == 2 && digits > 0;
}

void TReplacingFiles::RemoveStale(const TFolderHandle& folder,
                                  const std::function<bool(const std::string&)>& stale,
                                  const std::string& keep) {
    for (const TFolderHandle::TName& entry : folder.Names()) {
        const std::string& name = entry.Name;
        const std::size_t mark = name.rfind(TemporaryMark);
        if (entry.IsFolder || mark == std::string::npos || mark == 0 ||
            !IsTemporarySuffix(std::string_view(name).substr(mark + TemporaryMark.size())) ||
            name == keep || !stale(name.substr(0, mark))) {
            continue;
        }
        // A second name is another's file (or a backup's link): only this program's own
        // temporary files, plain and with one name, go.
        if (IsSoleFile(folder, name)) {
            folder.Remove(name);
        }
    }
}

std::vector<int> TReplacingFiles::SyncEach(const TFolderHandle& folder, std::vector<TFile>& files) {
    std::vector<int> synced(files.size(), 0);
    RunAtOnce(files.size(), SyncsAtATime, [&](std::size_t i) {
        TFile& file = files[i];
        synced[i] = file.Kept.IsOpen() ? file.Kept.Sync() : SyncFile(folder, file.Temporary);
        file.Kept.Reset();
    });
    return synced;
}

std::string TReplacingFiles::TemporaryName(const std::string& target, unsigned attempt) {
    // Of the form that IsTemporarySuffix knows.
    static std::atomic<unsigned> counter{0};
    const auto tick = static_cast<unsigned long long>(
        std::chrono::steady_clock::now().time_since_epoch().count());
    return target + std::string(TemporaryMark) + std::to_string(tick % 1000000007ULL) + "-" +
           std::to_string(counter++) + "-" + std::to_string(attempt);
}

TReplacingFiles::~TReplacingFiles() {
    Abandon();
}

void TReplacingFiles::Drop(TBinaryFile& out) {
    out.Close();
    if (!CurrentTemporary.empty()) {
        Folder.Remove(CurrentTemporary);
    }
    Current.clear();
    CurrentTemporary.clear();
}

void TReplacingFiles::Abandon() {
    if (!CurrentTemporary.empty()) {
        Folder.Remove(CurrentTemporary);
        Current.clear();
        CurrentTemporary.clear();
    }
    for (const TFile& file : Finished) {
        Folder.Remove(file.Temporary);
    }
    Finished.clear();
    KeptCount = 0;
}

void TReplacingFiles::Forget() {
    Current.clear();
    CurrentTemporary.clear();
    Finished.clear();
    KeptCount = 0;
}

TReplacingFiles::TCommitted TReplacingFiles::Commit(const std::function<bool()>& check,
                                                    const std::function<bool()>& stop) {
    TCommitted result;
    std::vector<TFile> ready;
    ready.reserve(Finished.size());
    // A power cut after a rename keeps the new name: the content under it must be on the disk
    // before, for a new file as for one that replaces another.
    std::vector<int> synced(Finished.size(), 0);
    if (Kind == EFolder::Users) {
        synced = SyncEach(Folder, Finished);
    }
    for (std::size_t i = 0; i < Finished.size(); ++i) {
        if (synced[i] == 0) {
            ready.push_back(std::move(Finished[i]));
        } else {
            Folder.Remove(Finished[i].Temporary);
            result.Failed.push_back(Finished[i].Name);
            result.Errors.push_back(synced[i]);
        }
    }
    Finished.clear();
    KeptCount = 0;
    // The last look before the renames, as close to them as it gets: every slow step (writing,
    // syncing) lies before it.
    if (check && !check()) {
        for (const TFile& file : ready) {
            Folder.Remove(file.Temporary);
        }
        result.Stopped = true;
        return result;
    }
    bool renamed = false;
    // Every file is on the disk: the renames may go in any order, many at once, as long as
    // nothing asks to stop between them.
    if (!stop && Kind == EFolder::Users) {
        std::vector<int> errors(ready.size(), 0);
        RunAtOnce(ready.size(), RenamesAtATime, [&](std::size_t i) {
            if (!Folder.Rename(ready[i].Temporary, ready[i].Name)) {
                errors[i] = errno;
                Folder.Remove(ready[i].Temporary);
            }
        });
        for (std::size_t i = 0; i < ready.size(); ++i) {
            renamed = renamed || errors[i] == 0;
            if (errors[i] != 0) {
                result.Failed.push_back(ready[i].Name);
                result.Errors.push_back(errors[i]);
            }
        }
        ready.clear();
    }
    for (const TFile& file : ready) {
        if (stop && stop()) {
            result.Cancelled = true;
            break;
        }
        if (file.Temporary == file.Name) {
            continue; // made in place
        }
        if (Folder.Rename(file.Temporary, file.Name)) {
            renamed = true;
        } else {
            const int error = errno;
            Folder.Remove(file.Temporary);
            result.Failed.push_back(file.Name);
            result.Errors.push_back(error);
        }
    }
    if (renamed && Kind == EFolder::Users) {
        Folder.Sync();
    }
    return result;
}

} // namespace qv
