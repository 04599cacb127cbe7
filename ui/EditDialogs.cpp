#include "ui/EditDialogs.h"

#include "Version.h"

#include <QFileDialog>
#include <QInputDialog>

namespace qvui {

namespace {
const QString Title = QStringLiteral(QV_PROGRAM_TITLE);

QString Shown(const std::string& bytes) {
    return QString::fromLocal8Bit(bytes.data(), static_cast<qsizetype>(bytes.size()));
}
} // namespace

std::optional<std::string> TNameInputBox::AskName(const std::string& current) {
    bool given = false;
    const QString name = QInputDialog::getText(Parent, Title, QStringLiteral("New name:"),
                                               QLineEdit::Normal, Shown(current), &given);
    if (!given) {
        return std::nullopt;
    }
    return name.toLocal8Bit().toStdString();
}

std::optional<std::string> TNewArchiveDialog::ChooseNewArchive() {
    const QString path = QFileDialog::getSaveFileName(Parent, QString(), QString(),
                                                      QStringLiteral("Aggregate file (*.agg)"),
                                                      nullptr, QFileDialog::DontConfirmOverwrite);
    if (path.isEmpty()) {
        return std::nullopt;
    }
    return QFile::encodeName(path).toStdString();
}

} // namespace qvui
