// Takes away a work folder that a command is done with: the named files in it, its mark, and
// the folder itself when nothing else is left in it. At once, or, for a front end that takes
// input again as soon as a command stops (a cancel of a replace of many entries leaves as many
// work files), on a thread of its own. The folder's handle, and so its lock, goes with the
// removal: another process waits for the folder as long as it lasts, and this one waits for it
// (Wait) before it uses a work folder again.
#pragma once

#include "archive/CancelFlag.h"
#include "platform/FolderHandle.h"

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace qv {

class TWorkFolderRemoval {
public:
    TWorkFolderRemoval() = default;
    TWorkFolderRemoval(const TWorkFolderRemoval&) = delete;
    TWorkFolderRemoval& operator=(const TWorkFolderRemoval&) = delete;
    ~TWorkFolderRemoval() { Wait(); }

    // On a thread of its own instead of at once.
    bool InBackground = false;

    // Removes names and mark from folder, then the folder at path when it is empty.
    void Remove(TFolderHandle folder, std::vector<std::string> names, const std::string& mark,
                std::string path);
    // Returns once the removal under way has ended, or false as soon as cancel is asked.
    bool Wait(const TCancelFlag* cancel = nullptr);

private:
    std::thread Worker;
    std::atomic<bool> Finished{true};
};

} // namespace qv
