#include "archive/WorkFolderRemoval.h"

#include "platform/Folders.h"

#include <chrono>
#include <utility>

namespace qv {

namespace {
void RemoveNow(TFolderHandle& folder, const std::vector<std::string>& names,
               const std::string& mark, const std::string& path) {
    for (const std::string& name : names) {
        folder.Remove(name);
    }
    folder.RemoveMark(mark);
    RemoveFolderIfEmpty(path);
    // Removed first: one who waits for the folder finds it gone and makes a new one.
    folder.Close();
}
} // namespace

void TWorkFolderRemoval::Remove(TFolderHandle folder, std::vector<std::string> names,
                                const std::string& mark, std::string path) {
    Wait();
    if (!InBackground) {
        RemoveNow(folder, names, mark, path);
        return;
    }
    Finished = false;
    Worker = std::thread([this, folder = std::move(folder), names = std::move(names), mark,
                          path = std::move(path)]() mutable {
        RemoveNow(folder, names, mark, path);
        Finished = true;
    });
}

bool TWorkFolderRemoval::Wait(const TCancelFlag* cancel) {
    if (!Worker.joinable()) {
        return true;
    }
    // A command that waits for the folder of the one before can still be cancelled at once.
    while (!Finished) {
        if (cancel != nullptr && cancel->IsRequested()) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    Worker.join();
    return true;
}

} // namespace qv
