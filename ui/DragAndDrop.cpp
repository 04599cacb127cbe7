// Files dropped on the window, and entries dragged out of the AGG list.
#include "platform/Paths.h"
#include "ui/PathText.h"
#include "ui/QVSound.h"
#include "workflows/SoundFileNames.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QPointer>
#include <QTemporaryDir>
#include <QUrl>

#include <functional>
#include <string>
#include <vector>

namespace {

const QString UriList = QStringLiteral("text/uri-list");

std::string Encoded(const QString& path) {
    return qvui::EnginePath(path);
}

// URLs that aren't local files, such as web links, are passed over, so a drop of only those gives
// an empty list.
std::vector<QString> LocalFiles(const QMimeData& data) {
    std::vector<QString> files;
    for (const QUrl& url : data.urls()) {
        if (url.isLocalFile()) {
            files.push_back(QDir::cleanPath(url.toLocalFile()));
        }
    }
    return files;
}

// The ending alone is not enough: a folder called "old.agg" fails isFile and is handled like any
// other folder.
bool IsArchive(const QString& path) {
    return path.endsWith(QStringLiteral(".agg"), Qt::CaseInsensitive) && QFileInfo(path).isFile();
}

// A file the WAV list takes: a *.wav file, or a sound file to be converted (FLAC, Ogg, Opus,
// MP3).
bool IsListedSound(const QString& path) {
    return path.endsWith(QStringLiteral(".wav"), Qt::CaseInsensitive) ||
           qv::IsSoundFileName(Encoded(QFileInfo(path).fileName()));
}

// The WAV files among the paths: each file the WAV list takes, and the *.wav files of each
// folder.
std::vector<std::string> WavFilesOf(const std::vector<QString>& paths) {
    std::vector<std::string> files;
    for (const QString& path : paths) {
        const QFileInfo info(path);
        // A folder is read one level deep and for *.wav only, so a FLAC file inside it is left out
        // although the same file dropped by itself is taken. The names come sorted within each
        // folder, while the dropped paths keep their own order.
        if (info.isDir()) {
            const QDir folder(path);
            for (const QString& name :
                 folder.entryList({QStringLiteral("*.wav")}, QDir::Files, QDir::Name)) {
                files.push_back(Encoded(folder.filePath(name)));
            }
        } else if (info.isFile() && IsListedSound(path)) {
            files.push_back(Encoded(path));
        }
    }
    return files;
}

// File URLs of entries, written only when the drop asks for them.
class TExtractingMimeData final : public QMimeData {
public:
    explicit TExtractingMimeData(std::function<QList<QUrl>()> extract)
        : Extract(std::move(extract)) {}
    // The format is announced without extracting, so a drop target can look at it while the drag
    // is still moving.
    QStringList formats() const override { return {UriList}; }
    bool hasFormat(const QString& format) const override { return format == UriList; }

protected:
    QVariant retrieveData(const QString& format, QMetaType type) const override {
        if (format != UriList) {
            return QMimeData::retrieveData(format, type);
        }
        // The flag is set before Extract runs, so a second request arriving during the extraction
        // gets the still empty list instead of starting another one. Later requests reuse the
        // first result, even an empty one.
        if (!Extracted) {
            Extracted = true;
            Urls = Extract();
        }
        QVariantList urls;
        for (const QUrl& url : Urls) {
            urls.push_back(url);
        }
        return urls;
    }

private:
    std::function<QList<QUrl>()> Extract;
    mutable bool Extracted = false;
    mutable QList<QUrl> Urls;
};

} // namespace

void TForm1::OpenArchivePath(const std::string& path) {
    // Open1Click takes no argument, so the dialog's file name and filter and UseOpenDialog must be
    // set before the call.
    OpenDialog1->SetFilterIndex(qvui::AggFilter);
    OpenDialog1->SetFileName(path);
    UseOpenDialog = false;
    Open1Click();
}

bool TForm1::DropFiles(const QMimeData& mime, QWidget* target) {
    const std::vector<QString> paths = LocalFiles(mime);
    // The first archive wins wherever it was dropped, and the other paths are ignored: a.wav,
    // b.agg and c.agg together open b.agg only.
    for (const QString& path : paths) {
        if (IsArchive(path)) {
            OpenArchivePath(Encoded(path));
            return true;
        }
    }
    // The widget under the mouse may be an inner child of the list, such as its viewport, so
    // descendants count as the list.
    if (target == nullptr || (target != WavListBox && !WavListBox->isAncestorOf(target))) {
        return false;
    }
    const std::vector<std::string> files = WavFilesOf(paths);
    // A dropped folder without WAV files ends here; front() below needs at least one file.
    if (files.empty()) {
        return false;
    }
    // As after opening them: the work folder goes beside them.
    Edit->DirPart = qv::FolderOf(files.front());
    Edit->AddWavFiles(files);
    AddRecentFile(Edit->WavDir);
    return true;
}

void TForm1::dragEnterEvent(QDragEnterEvent* event) {
    // source() is null only for drags from another program, so entries dragged out of this window
    // are not taken back in. What the drag holds is judged later, in dragMoveEvent.
    if (!Busy() && event->mimeData()->hasUrls() && event->source() == nullptr) {
        event->acceptProposedAction();
    }
}

// Follows the rules of DropFiles so that the cursor tells whether a drop would be taken. Folders
// are not listed here, so one without WAV files still shows as accepted.
void TForm1::dragMoveEvent(QDragMoveEvent* event) {
    const std::vector<QString> paths = LocalFiles(*event->mimeData());
    QWidget* target = childAt(event->position().toPoint());
    const bool onWavList =
        target != nullptr && (target == WavListBox || WavListBox->isAncestorOf(target));
    bool taken = false;
    for (const QString& path : paths) {
        taken = taken || IsArchive(path) ||
                (onWavList && (QFileInfo(path).isDir() || IsListedSound(path)));
    }
    event->setAccepted(taken && !Busy());
}

void TForm1::dropEvent(QDropEvent* event) {
    if (Busy()) {
        return;
    }
    QWidget* target = childAt(event->position().toPoint());
    bool taken = false;
    // The result is read right after the call, so RunCommand has to finish the handler before it
    // returns.
    RunCommand([&] { taken = DropFiles(*event->mimeData(), target); });
    if (taken) {
        event->acceptProposedAction();
    }
}

// Nothing is extracted here: the lambda runs when the drop asks for the URLs. By then the form may
// be gone, hence the QPointer, and the caller's vector too, hence the copy of lines.
QMimeData* TForm1::DragOutData(const std::vector<int>& lines) {
    QPointer<TForm1> form(this);
    return new TExtractingMimeData([form, lines]() -> QList<QUrl> {
        QList<QUrl> urls;
        if (!form || form->Busy()) {
            return urls;
        }
        // One temporary folder serves all drops of the form. QTemporaryDir deletes it when
        // destroyed, so the extracted files last no longer than that.
        if (!form->DragFolder) {
            form->DragFolder = std::make_unique<QTemporaryDir>();
        }
        // Each drop gets a folder of its own, so that files of one drop never meet another's.
        static int drops = 0;
        const QString folder = form->DragFolder->filePath(QString::number(++drops));
        QDir().mkpath(folder);
        const std::string prefix = qv::FolderPrefix(Encoded(folder));
        // The extraction goes by the list's selection, so the dragged lines replace whatever was
        // selected, and stay selected afterwards.
        form->RunCommand([&] {
            form->AggList->Selection().DeselectAll();
            for (int line : lines) {
                form->AggList->SetSelected(line, true);
            }
            // Two log lines are expected for each entry: 3 entries give a range of 6.
            form->Log->BeginProgress(2 * static_cast<int>(lines.size()));
            form->Agg->ExtractSelectedIfUnchanged(prefix);
        });
        for (int line : lines) {
            const std::string path = prefix + form->AggList->Text(line);
            // An entry that was not written is left out, so the target never gets a URL to a file
            // that isn't there.
            if (QFileInfo::exists(qvui::PathText(path))) {
                urls.push_back(QUrl::fromLocalFile(qvui::PathText(path)));
            }
        }
        return urls;
    });
}
