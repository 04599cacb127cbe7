// Edit > Undo says what it will do with the archive's backup: "&Undo" while the backup is the
// older version, "&Redo" once an undo set the newer one aside as the backup, and it is greyed
// when there is no backup that undo would put back (platform/Backup.h).
#pragma once

#include <string>

class QAction;

namespace qvui {

// Sets the item's text and whether it is enabled for the archive at path (empty: none open).
void ShowUndoItem(QAction& item, const std::string& path);

} // namespace qvui
