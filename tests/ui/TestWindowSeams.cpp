// The real open dialog and boxes behind the seams, answered while they are up.
#include "tests/ui/UiTestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <functional>

using namespace qvuitest;

class TestWindowSeams : public QObject {
    Q_OBJECT

private slots:
    void FileDialogChoosesSeveralFiles();
    void FileDialogCancelled();
    void Boxes_data();
    void Boxes();
};

namespace {

// Runs the action on the modal window of that kind once it is up.
template <class TWindowKind> void WhenUp(std::function<void(TWindowKind&)> action) {
    QTimer::singleShot(0, [action] {
        auto* window = qobject_cast<TWindowKind*>(QApplication::activeModalWidget());
        QVERIFY(window != nullptr);
        action(*window);
    });
}

} // namespace

void TestWindowSeams::FileDialogChoosesSeveralFiles() {
    TCurrentFolder here;
    qvtest::TTempFolder sounds;
    WriteFile(sounds.File("a.wav"), "a");
    WriteFile(sounds.File("b.wav"), "b");
    qvui::TFileOpenDialog dialog(nullptr);
    dialog.SetFilterIndex(qvui::WavFilter);
    dialog.SetInitialDir(sounds.Prefix());

    QString filterShown;
    QString folderShown;
    WhenUp<QFileDialog>([&](QFileDialog& up) {
        filterShown = up.selectedNameFilter();
        folderShown = up.directory().absolutePath();
        QCOMPARE(up.fileMode(), QFileDialog::ExistingFiles);
        QCOMPARE(up.nameFilters(), QStringList({"Aggregate file (*.agg)", "wav file (*.wav)",
                                                "Sound files (*.flac *.ogg *.oga *.opus *.mp3)"}));
        up.selectFile("\"a.wav\" \"b.wav\"");
        static_cast<QDialog&>(up).accept(); // as the Open button does
    });
    QVERIFY(dialog.Run());

    QCOMPARE(filterShown, QString("wav file (*.wav)"));
    QCOMPARE(folderShown, QString::fromStdString(sounds.Path().string()));
    std::vector<std::string> files = dialog.Files();
    std::sort(files.begin(), files.end());
    QCOMPARE(files, std::vector<std::string>({sounds.File("a.wav"), sounds.File("b.wav")}));
    QCOMPARE(dialog.FileName(), dialog.Files().front());
    QCOMPARE(dialog.FilterIndex(), qvui::WavFilter);
    // Confirming moves the current folder to the chosen files.
    QCOMPARE(std::filesystem::current_path(), sounds.Path());
}

void TestWindowSeams::FileDialogCancelled() {
    TCurrentFolder here;
    qvui::TFileOpenDialog dialog(nullptr);
    WhenUp<QFileDialog>([](QFileDialog& up) { up.reject(); });
    QVERIFY(!dialog.Run());
    QVERIFY(dialog.Files().empty());
    QCOMPARE(dialog.FilterIndex(), qvui::AggFilter);
    QCOMPARE(std::filesystem::current_path(), here.Folder.Path());
}

void TestWindowSeams::Boxes_data() {
    QTest::addColumn<bool>("errorBox");
    QTest::addColumn<int>("icon");
    QTest::newRow("message box") << false << int(QMessageBox::NoIcon);
    QTest::newRow("error box") << true << int(QMessageBox::Critical);
}

void TestWindowSeams::Boxes() {
    QFETCH(bool, errorBox);
    QFETCH(int, icon);
    QString title;
    QString text;
    QStringList buttons;
    int iconShown = -1;
    WhenUp<QMessageBox>([&](QMessageBox& up) {
        title = up.windowTitle();
        text = up.text();
        iconShown = int(up.icon());
        for (const QAbstractButton* button : up.buttons()) {
            buttons << button->text();
        }
        up.accept();
    });
    if (errorBox) {
        qvui::TCriticalErrorBox(nullptr).Show("Cannot create file /x/AggList.txt");
    } else {
        qvui::TPlainMessageBox(nullptr).Show("Cannot create file /x/AggList.txt");
    }
    QCOMPARE(title, QApplication::applicationName());
    QCOMPARE(text, QString("Cannot create file /x/AggList.txt"));
    QCOMPARE(buttons, QStringList({"OK"}));
    QCOMPARE(iconShown, icon);
}

QTEST_MAIN(TestWindowSeams)
#include "TestWindowSeams.moc"
