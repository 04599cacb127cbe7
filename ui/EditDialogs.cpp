/*
 * Shows the two modal dialogs of the edit commands and turns their answers into the engine's byte
 * strings. Cancelling either gives nullopt, which the callers take as a quiet end of the command.
 * Names are converted with the locale's encoding in both directions, paths by PathText and
 * EnginePath.
 */
#include "ui/EditDialogs.h"
#include "ui/PathText.h"

#include "Version.h"

#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QTimer>

namespace qvui {

namespace {
const QString Title = QStringLiteral(QV_PROGRAM_TITLE);

QString Shown(const std::string& bytes) {
    return QString::fromLocal8Bit(bytes.data(), static_cast<qsizetype>(bytes.size()));
}
} // namespace

std::optional<std::string> TNameInputBox::AskName(const std::string& current) {
    QInputDialog dialog(Parent);
    dialog.setWindowTitle(Title);
    dialog.setLabelText(QStringLiteral("New name:"));
    dialog.setTextValue(Shown(current));
    // The name without its extension is selected, so that typing keeps ".wav".
    if (auto* edit = dialog.findChild<QLineEdit*>()) {
        const QString text = edit->text();
        const qsizetype dot = text.lastIndexOf(QLatin1Char('.'));
        // "a.b.wav" selects 3 characters; ".wav" and "name" are selected whole.
        const int base = static_cast<int>(dot > 0 ? dot : text.size());
        // Runs once exec has started its event loop, since showing the dialog may set a selection
        // of its own.
        QTimer::singleShot(0, edit, [edit, base] { edit->setSelection(0, base); });
    }
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    return dialog.textValue().toLocal8Bit().toStdString();
}

std::optional<std::string> TNewArchiveDialog::ChooseNewArchive(const std::string& folder) {
    const QString path = QFileDialog::getSaveFileName(Parent, QString(), PathText(folder),
                                                      QStringLiteral("Aggregate file (*.agg)"),
                                                      nullptr, QFileDialog::DontConfirmOverwrite);
    if (path.isEmpty()) {
        return std::nullopt;
    }
    return EnginePath(path);
}

} // namespace qvui
