/*
 * Maps the use that the archive's backup has to the item's text and enabled state; an empty path
 * skips the lookup and counts as no backup.
 */
#include "ui/UndoItem.h"

#include "platform/Backup.h"

#include <QAction>

namespace qvui {

void ShowUndoItem(QAction& item, const std::string& path) {
    const qv::EBackupUse use = path.empty() ? qv::EBackupUse::None : qv::BackupUseOf(path);
    item.setText(use == qv::EBackupUse::Redo ? QStringLiteral("&Redo") : QStringLiteral("&Undo"));
    item.setEnabled(use != qv::EBackupUse::None);
}

} // namespace qvui
