// qvsound-screenshot ARCHIVE WAVFOLDER OUT.png [STRIP.png]: the real window with the archive
// open, the WAV files of the folder listed, a few lines selected, the details read and the
// waveform of the current entry drawn, saved as a picture (and the waveform strip alone).
#include "ui/QVSound.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QItemSelectionModel>
#include <QPixmap>
#include <QPushButton>
#include <QTest>

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    if (argc != 4 && argc != 5) {
        std::fprintf(stderr, "usage: qvsound-screenshot ARCHIVE WAVFOLDER OUT.png [STRIP.png]\n");
        return 2;
    }
    TForm1 form;
    Form1 = &form;
    form.show();
    if (!QTest::qWaitForWindowExposed(&form)) {
        return 1;
    }
    form.OpenArchivePath(argv[1]);
    std::vector<std::string> wavs;
    const QDir folder(QFile::decodeName(argv[2]));
    for (const QString& name : folder.entryList({QStringLiteral("*.wav")}, QDir::Files)) {
        wavs.push_back(QFile::encodeName(folder.filePath(name)).toStdString());
    }
    form.Session().AddWavFiles(wavs);
    form.AggLines().SetSelected(1, true);
    form.AggLines().SetSelected(2, true);
    form.AggLines().SetSelected(5, true);
    form.WavLines().SetSelected(0, true);
    form.ExtractBtn->click(); // a few lines in the event log
    // The waveform of entry 2, read by the strip's worker meanwhile.
    form.AggListBox->selectionModel()->setCurrentIndex(form.AggListBox->model()->index(2, 0),
                                                       QItemSelectionModel::NoUpdate);
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 1500) {
        QTest::qWait(50);
    }
    form.AggListBox->setFocus();
    QTest::qWait(200);
    bool saved = form.grab().save(QFile::decodeName(argv[3]));
    if (argc == 5) {
        saved = form.Waveform->grab().save(QFile::decodeName(argv[4])) && saved;
    }
    Form1 = nullptr;
    return saved ? 0 : 1;
}
