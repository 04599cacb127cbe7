/*
 * Asks for a folder with Qt's own directory dialog; a cancel comes back as an empty path and
 * leaves the caller's folder untouched.
 */
#include "ui/FolderDialog.h"
#include "ui/PathText.h"

#include <QFile>
#include <QFileDialog>

namespace qvui {

bool TExistingFolderDialog::Run(const std::string& start, std::string& folder) {
    const QString chosen =
        QFileDialog::getExistingDirectory(Parent, QStringLiteral("Extract To"), PathText(start));
    if (chosen.isEmpty()) {
        return false;
    }
    folder = EnginePath(chosen);
    return true;
}

} // namespace qvui
