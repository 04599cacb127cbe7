/*
 * Asks for a folder, turning paths between bytes and QString with Qt's file name coding.
 */
#include "ui/FolderDialog.h"

#include <QFile>
#include <QFileDialog>

namespace qvui {

bool TExistingFolderDialog::Run(const std::string& start, std::string& folder) {
    const QString chosen = QFileDialog::getExistingDirectory(
        Parent, QStringLiteral("Extract To"),
        QFile::decodeName(QByteArray(start.data(), static_cast<qsizetype>(start.size()))));
    // Cancelling gives an empty string; folder then keeps its old value.
    if (chosen.isEmpty()) {
        return false;
    }
    folder = QFile::encodeName(chosen).toStdString();
    return true;
}

} // namespace qvui
