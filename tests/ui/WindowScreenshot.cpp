// qvsound-screenshot ARCHIVE WAVFOLDER OUT.png: the real window with the archive open, the WAV
// files of the folder listed, a few lines selected and the details read, saved as a picture.
#include "ui/QVSound.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPixmap>
#include <QPushButton>
#include <QTest>

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: qvsound-screenshot ARCHIVE WAVFOLDER OUT.png\n");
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
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 1500) {
        QTest::qWait(50);
    }
    form.AggListBox->setFocus();
    QTest::qWait(200);
    const bool saved = form.grab().save(QFile::decodeName(argv[3]));
    Form1 = nullptr;
    return saved ? 0 : 1;
}
