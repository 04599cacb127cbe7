// The backup's rule and its steps, the same on every system (platform/Backup.h): the pending
// names and how the next command settles them, the first and second half of keeping a backup
// or setting one aside, and the swap of undo. Each system gives the renames, links and locks
// they are made of (BackupCalls.h) and its own look at what stands at the backup's name.
#include "platform/Backup.h"
#include "platform/BackupCalls.h"
#include "platform/FileStatus.h"

#include "platform/Folders.h"
#include "platform/OwnerAndMode.h"
#include "platform/Paths.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>
#include <vector>

namespace qv {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view BackupSuffix = ".bak";
// Pending names beside the backup: one that becomes the backup once the file was replaced, and
// one of a backup set aside, that goes once the file was replaced.
constexpr std::string_view PendingMark = ".qvnew-";
constexpr std::string_view AsideMark = ".qvold-";
static_assert(PendingMark.size() == AsideMark.size(), "the clean-up reads both alike");

// backup + mark + the identity (node) of the file that the step replaces + two numbers that
// keep names apart; the three runs of digits are what the clean-up of temporaries knows.
std::string PendingName(const std::string& backup, std::string_view mark, std::uint64_t node) {
    static std::atomic<unsigned> counter{0};
    const auto tick = static_cast<unsigned long long>(
        std::chrono::steady_clock::now().time_since_epoch().count());
    return backup + std::string(mark) + std::to_string(node) + "-" +
           std::to_string(tick % 1000000007ULL) + "-" + std::to_string(counter++);
}

// The node that a pending name records; false when the name has none.
bool RecordedNode(std::string_view rest, std::uint64_t& node) {
    node = 0;
    std::size_t digits = 0;
    for (const char c : rest) {
        if (c < '0' || c > '9') {
            break;
        }
        node = node * 10 + static_cast<std::uint64_t>(c - '0');
        ++digits;
    }
    return digits > 0 && digits < rest.size() && rest[digits] == '-';
}

// A copy of source at target, created private, given source's owner, mode and time once
// complete.
bool CopyWithOwner(const std::string& source, const std::string& target) {
    TBinaryFile in;
    TBinaryFile out;
    if (!in.OpenRead(source)) {
        return false;
    }
    std::int64_t left = in.Size();
    if (left < 0 || !out.CreateNew(target)) {
        return false;
    }
    std::vector<std::uint8_t> buffer(TBinaryFile::DefaultBufferSize);
    bool ok = true;
    while (ok && left > 0) {
        const std::size_t piece =
            static_cast<std::size_t>(std::min<std::int64_t>(left, std::ssize(buffer)));
        ok = in.Read(buffer.data(), piece) && out.Write(buffer.data(), piece);
        left -= static_cast<std::int64_t>(piece);
    }
    ok = ok && ApplyOwnerAndMode(out.Descriptor(), OwnerAndModeOf(source)) && out.Flush();
    if (ok) {
        backup::CopyTimes(in.Descriptor(), out.Descriptor());
    }
    ok = ok && out.Sync();
    ok = out.Close() && ok;
    if (!ok) {
        std::error_code ec;
        fs::remove(PathOf(target), ec);
    }
    return ok;
}

// True when the two files hold the same bytes.
bool SameContent(const std::string& a, const std::string& b) {
    TBinaryFile first;
    TBinaryFile second;
    if (!first.OpenRead(a) || !second.OpenRead(b)) {
        return false;
    }
    std::int64_t left = first.Size();
    if (left < 0 || left != second.Size()) {
        return false;
    }
    std::vector<std::uint8_t> one(TBinaryFile::DefaultBufferSize);
    std::vector<std::uint8_t> two(one.size());
    while (left > 0) {
        const auto piece = static_cast<std::size_t>(std::min<std::int64_t>(left, std::ssize(one)));
        if (!first.Read(one.data(), piece) || !second.Read(two.data(), piece) ||
            !std::equal(one.begin(), one.begin() + static_cast<std::ptrdiff_t>(piece),
                        two.begin())) {
            return false;
        }
        left -= static_cast<std::int64_t>(piece);
    }
    return true;
}

struct TPending {
    fs::path Path;
    bool Aside = false;   // a backup set aside (else one that is to become the backup)
    bool Replaced = true; // the file it was made for is no longer at the archive's path
    fs::file_time_type Made{};
};

} // namespace

std::string ReplacedFileOf(const std::string& path) {
    std::error_code ec;
    if (fs::is_symlink(PathOf(path), ec)) {
        const fs::path target = fs::canonical(PathOf(path), ec);
        if (!ec) {
            return TextOf(target);
        }
    }
    return path;
}

std::string BackupPathOf(const std::string& path) {
    return ReplacedFileOf(path) + std::string(BackupSuffix);
}

void SettleBackup(const std::string& path) {
    const std::string file = ReplacedFileOf(path);
    const std::string backup = file + std::string(BackupSuffix);
    const fs::path folder = PathOf(backup).parent_path();
    const std::string backupName = FileNameOf(backup);
    const TFileIdentity archive = IdentityOf(file);
    std::vector<TPending> pending;
    std::error_code ec;
    for (fs::directory_iterator it(folder.empty() ? fs::path(".") : folder, ec), end;
         !ec && it != end; it.increment(ec)) {
        const std::string name = TextOf(it->path().filename());
        if (name.size() <= backupName.size() || name.compare(0, backupName.size(), backupName)) {
            continue;
        }
        const std::string_view rest = std::string_view(name).substr(backupName.size());
        TPending item;
        item.Path = it->path();
        if (rest.substr(0, PendingMark.size()) == PendingMark) {
            item.Aside = false;
        } else if (rest.substr(0, AsideMark.size()) == AsideMark) {
            item.Aside = true;
        } else {
            continue;
        }
        std::uint64_t node = 0;
        std::error_code kindError;
        if (!RecordedNode(rest.substr(PendingMark.size()), node) ||
            !fs::is_regular_file(it->symlink_status(kindError)) || kindError) {
            continue;
        }
        // A second name of the archive itself (a hard link), or a name made while the archive
        // was the file it records: the archive was not replaced since. A pending backup that is
        // no longer the file it records (the folder was copied file by file, which gives every
        // file a new identity) tells it by its bytes alone: the archive's mean no change. Its
        // recorded node then names nothing, and the archive's copy may have got that number
        // anew from a file deleted during the copy.
        const TFileIdentity own = IdentityOf(TextOf(item.Path));
        const bool ofTheArchive = archive.Node != 0 && own == archive;
        const bool stillTheRecorded = item.Aside || own.Node == node;
        item.Replaced = !ofTheArchive && (stillTheRecorded ? node != archive.Node
                                                           : !SameContent(TextOf(item.Path), file));
        // The caller holds the archive's own lock, which a second name of it shares.
        if (!ofTheArchive && backup::LockedByAnother(TextOf(item.Path))) {
            continue;
        }
        item.Made = fs::last_write_time(item.Path, kindError);
        pending.push_back(std::move(item));
    }
    if (pending.empty()) {
        return;
    }
    // Of the pending backups whose change took place, the latest becomes the backup.
    const TPending* newest = nullptr;
    for (const TPending& item : pending) {
        if (!item.Aside && item.Replaced && (newest == nullptr || item.Made > newest->Made)) {
            newest = &item;
        }
    }
    for (const TPending& item : pending) {
        std::error_code stepError;
        if (&item == newest) {
            backup::RenameOver(item.Path, PathOf(backup), stepError);
        } else if (item.Aside && !item.Replaced && newest == nullptr &&
                   !fs::exists(fs::symlink_status(PathOf(backup), stepError))) {
            backup::RenameOver(item.Path, PathOf(backup), stepError); // the change never happened
        } else {
            fs::remove(item.Path, stepError);
        }
    }
    SyncFolderOf(backup);
}

void RemoveStaleBackupLinks(const std::string& path) {
    SettleBackup(path);
}

std::string LinkForBackup(const std::string& path) {
    const std::string file = ReplacedFileOf(path);
    const std::string backup = file + std::string(BackupSuffix);
    const std::string link = PendingName(backup, PendingMark, IdentityOf(file).Node);
    std::error_code ec;
    backup::HardLink(PathOf(file), PathOf(link), ec);
    if (ec && !CopyWithOwner(file, link)) {
        return {};
    }
    // Durable before the file is replaced: a rename over the file that outlives a power cut
    // while this name does not would leave the old file with no name at all.
    SyncFolderOf(link);
    return link;
}

bool PutBackupInPlace(const std::string& link, const std::string& path) {
    const std::string backup = BackupPathOf(path);
    std::error_code ec;
    backup::RenameOver(PathOf(link), PathOf(backup), ec);
    if (ec) {
        fs::remove(PathOf(link), ec);
        return false;
    }
    SyncFolderOf(backup);
    return true;
}

std::string SetBackupAside(const std::string& path) {
    const std::string file = ReplacedFileOf(path);
    const std::string backup = file + std::string(BackupSuffix);
    std::error_code ec;
    // Only a file: a folder or a link of that name is no backup, and not this program's.
    if (!fs::is_regular_file(fs::symlink_status(PathOf(backup), ec)) || ec) {
        return {};
    }
    const std::string aside = PendingName(backup, AsideMark, IdentityOf(file).Node);
    backup::RenameOver(PathOf(backup), PathOf(aside), ec);
    if (ec) {
        return {}; // another user's file in a sticky folder: no backup of this program's
    }
    // Durable before the file is replaced, or a power cut could bring the old backup back
    // beside the new file.
    SyncFolderOf(aside);
    return aside;
}

void DropBackupSetAside(const std::string& aside) {
    std::error_code ec;
    fs::remove(PathOf(aside), ec);
    SyncFolderOf(aside);
}

void PutBackBackupSetAside(const std::string& aside, const std::string& path) {
    std::error_code ec;
    backup::RenameOver(PathOf(aside), PathOf(BackupPathOf(path)), ec);
    SyncFolderOf(aside);
}

bool HasBackup(const std::string& path) {
    std::error_code ec;
    return fs::is_regular_file(fs::symlink_status(PathOf(BackupPathOf(path)), ec)) && !ec;
}

EBackupUse BackupUseOf(const std::string& path) {
    TBinaryFile file;
    TFileIdentity identity;
    if (path.empty() || OpenBackup(path, file, identity) != EBackupKind::Acceptable) {
        return EBackupUse::None;
    }
    // Not std::filesystem's times: on Windows its library keeps whole seconds only, and an undo
    // within the second of the change would not be told from the change.
    const std::optional<TFileStatus> archive = StatusOf(ReplacedFileOf(path));
    if (!archive) {
        return EBackupUse::None;
    }
    const std::optional<TFileStatus> backup = StatusOf(BackupPathOf(path));
    // A backup that was written after the archive is the version that an undo set aside.
    return backup && backup->WrittenAfter(*archive) ? EBackupUse::Redo : EBackupUse::Undo;
}

bool SwapWithBackup(const std::string& path) {
    return SwapWithBackupFile(path, IdentityOf(BackupPathOf(path)));
}

bool SwapWithBackupFile(const std::string& path, const TFileIdentity& identity) {
    const std::string file = ReplacedFileOf(path);
    const std::string backup = file + std::string(BackupSuffix);
    switch (backup::ExchangeWithBackup(file, backup, identity)) {
    case backup::EExchange::Done:
        return true;
    case backup::EExchange::Failed:
        return false;
    case backup::EExchange::Unsupported:
        break;
    }
    // Without an exchange: the file gets a pending backup name (durable), the backup takes the
    // file's name (the name is never missing), and the pending name becomes the backup. A kill
    // between the two renames leaves the file replaced and its pending name, which
    // SettleBackup makes the backup: nothing is lost. A file that another program holds open
    // (on Windows) keeps both renames from being done, and its pending name from going again:
    // nothing is begun then.
    if (backup::HeldAgainstRename(file) || backup::HeldAgainstRename(backup)) {
        errno = 0; // refused, as a rewrite is then: no call of the system failed
        return false;
    }
    const std::string pending = PendingName(backup, PendingMark, IdentityOf(file).Node);
    std::error_code ec;
    backup::HardLink(PathOf(file), PathOf(pending), ec);
    if (ec) {
        return false;
    }
    SyncFolderOf(pending);
    if (IdentityOf(backup) != identity) {
        fs::remove(PathOf(pending), ec);
        return false;
    }
    backup::RenameOver(PathOf(backup), PathOf(file), ec);
    if (ec) {
        fs::remove(PathOf(pending), ec);
        return false;
    }
    backup::RenameOver(PathOf(pending), PathOf(backup), ec);
    SyncFolderOf(file);
    return !ec;
}

} // namespace qv
