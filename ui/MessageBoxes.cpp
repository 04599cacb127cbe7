/*
 * Shows the program's messages, questions and errors as modal boxes titled with the application's
 * name, each call returning once the user has answered.
 */
#include "ui/MessageBoxes.h"

#include <QApplication>
#include <QMessageBox>
#include <QString>

namespace qvui {

namespace {
// Decodes from the locale's encoding, with the length passed so that a zero byte does not end the
// text early.
QString Local(const std::string& text) {
    return QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size()));
}
} // namespace

void TPlainMessageBox::Show(const std::string& text) {
    QMessageBox box(QMessageBox::NoIcon, QApplication::applicationName(), Local(text),
                    QMessageBox::Ok, Parent);
    box.exec();
}

// Closing the box with Escape also counts as No, so only an explicit Yes returns true.
bool TYesNoBox::Ask(const std::string& question) {
    // No is the default: Enter after a Delete never takes entries by accident.
    return QMessageBox::question(Parent, QApplication::applicationName(), Local(question),
                                 QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No) == QMessageBox::Yes;
}

void TCriticalErrorBox::Show(const std::string& message) {
    QMessageBox::critical(Parent, QApplication::applicationName(), Local(message));
}

} // namespace qvui
