/*
 * Opens an archive with a fresh engine, selects every line of its list, extracts into a temporary
 * folder and pairs each directory slot with the file of its name. The folder vanishes on return,
 * so contents are read back first; a failed open returns early with just the messages.
 */
#include "tests/support/ArchiveReader.h"

#include "archive/AggArchive.h"
#include "archive/AggLines.h"
#include "platform/Paths.h"

#include <filesystem>

namespace qvtest {

namespace {

class TCollectingBox final : public qv::IMessageBox {
public:
    explicit TCollectingBox(std::string& into) : Into(into) {}
    void Show(const std::string& text) override { Into += text + "\n"; }

private:
    std::string& Into;
};

} // namespace

TStoredArchive ReadStoredArchive(const std::string& path) {
    TStoredArchive stored;
    qv::TQuietLog log;
    TCollectingBox box(stored.Messages);
    qv::TAggLineList lines;
    qv::TAggArchive archive(lines, log, box);
    if (!archive.OpenArchive(path)) {
        return stored;
    }
    stored.Loaded = true;
    TTempFolder out;
    for (int i = 0; i < lines.Count(); ++i) {
        lines.SetSelected(i, true);
    }
    archive.OpenAndExtractSelected(out.Prefix());
    for (const qv::TOCArray& slot : archive.EntArray) {
        TStoredEntry entry{slot.Name, slot.Record, {}};
        // A name such as ../x.wav would lead out of the folder, so it is tested before the disk is
        // touched.
        if (qv::IsPlainFileName(slot.Name) && std::filesystem::exists(out.File(slot.Name))) {
            entry.Content = ReadBytes(out.File(slot.Name));
        }
        stored.Entries.push_back(std::move(entry));
    }
    return stored;
}

} // namespace qvtest
