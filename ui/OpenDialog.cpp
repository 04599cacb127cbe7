#include "ui/OpenDialog.h"
#include "ui/PathText.h"

#include "platform/Paths.h"
#include "workflows/SoundFileNames.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QStringList>

namespace qvui {

namespace {

// The sound files that are converted on their way in: "Sound files (*.flac *.ogg ...)".
QString SoundFilesFilter() {
    QStringList patterns;
    for (const char* extension : qv::SoundFileExtensions()) {
        patterns.push_back(QStringLiteral("*.") + QLatin1String(extension));
    }
    return QStringLiteral("Sound files (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
}

// The order must match the filter constants, which count from 1 while the list counts from 0.
const QStringList& NameFilters() {
    static const QStringList filters{QStringLiteral("Aggregate file (*.agg)"),
                                     QStringLiteral("wav file (*.wav)"), SoundFilesFilter()};
    return filters;
}

QString Decoded(const std::string& path) {
    return PathText(path);
}

std::string Encoded(const QString& path) {
    return EnginePath(path);
}

} // namespace

TFileOpenDialog::TFileOpenDialog(QWidget* parent) : Dialog(std::make_unique<QFileDialog>(parent)) {
    Dialog->setObjectName(QStringLiteral("OpenDialog1"));
    Dialog->setFileMode(QFileDialog::ExistingFiles);
    Dialog->setAcceptMode(QFileDialog::AcceptOpen);
    Dialog->setNameFilters(NameFilters());
    Dialog->setSizeGripEnabled(true);
}

// Defined here because the header only declares QFileDialog, and the unique pointer needs the full
// type to delete it.
TFileOpenDialog::~TFileOpenDialog() = default;

bool TFileOpenDialog::Run() {
    const int index = (Filter >= 1 && Filter <= NameFilters().size()) ? Filter : AggFilter;
    Dialog->selectNameFilter(NameFilters().at(index - 1));
    if (!InitialDir.empty()) {
        Dialog->setDirectory(Decoded(InitialDir));
    } else if (!Name.empty()) {
        Dialog->setDirectory(Decoded(qv::FolderOf(Name)));
        Dialog->selectFile(Decoded(qv::FileNameOf(Name)));
    }
    const int result = Dialog->exec();
    // A completion popup of the file name is a window of its own: it would stay after the
    // dialog and take the next click.
    for (QCompleter* completer : Dialog->findChildren<QCompleter*>()) {
        if (completer->popup() != nullptr) {
            completer->popup()->hide();
        }
    }
    if (result != QDialog::Accepted || Dialog->selectedFiles().isEmpty()) {
        return false;
    }
    // A preset folder serves until a choice is made, however many runs are cancelled.
    InitialDir.clear();
    Chosen.clear();
    for (const QString& file : Dialog->selectedFiles()) {
        Chosen.push_back(Encoded(QDir::toNativeSeparators(file)));
    }
    Name = Chosen.front();
    Filter = static_cast<int>(NameFilters().indexOf(Dialog->selectedNameFilter())) + 1;
    if (Filter < 1) {
        Filter = AggFilter;
    }
    QDir::setCurrent(Decoded(qv::FolderOf(Name)));
    return true;
}

} // namespace qvui
