// The real open dialog and boxes behind the seams, answered while they are up.
#include "tests/ui/UiTestSupport.h"
#include "ui/FormatQuestionBox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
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
    void FormatQuestion_data();
    void FormatQuestion();
};

namespace {

// Runs the action on the modal window of that kind once it is up, looking for it every few
// milliseconds while the call that shows it runs; made before that call. When none comes up
// within a few seconds, or the action leaves it open (a check that failed returns from it
// early), the modal window is rejected, so that the test fails at once instead of waiting in
// the dialog for its timeout; when none came up by the end of the scope, the test fails too.
template <class TWindowKind> class TWhenUp {
public:
    explicit TWhenUp(std::function<void(TWindowKind&)> action) {
        // The first look as soon as the call that shows it runs its event loop, then every
        // few milliseconds.
        Timer.setInterval(0);
        QObject::connect(&Timer, &QTimer::timeout, [this, action, until = QDeadlineTimer(5000)] {
            Timer.setInterval(10);
            auto* window = qobject_cast<TWindowKind*>(QApplication::activeModalWidget());
            if (window == nullptr && !until.hasExpired()) {
                return;
            }
            Timer.stop();
            if (window == nullptr) {
                QTest::qFail("the modal window did not come up", __FILE__, __LINE__);
            } else {
                action(*window);
                if (QApplication::activeModalWidget() != window) {
                    return;
                }
                QTest::qFail("the modal window was left open", __FILE__, __LINE__);
            }
            if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                dialog->reject();
            }
        });
        Timer.start();
    }
    TWhenUp(const TWhenUp&) = delete;
    TWhenUp& operator=(const TWhenUp&) = delete;
    ~TWhenUp() {
        if (Timer.isActive()) {
            QTest::qFail("the modal window never came up", __FILE__, __LINE__);
        }
    }

private:
    QTimer Timer;
};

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
    const TWhenUp<QFileDialog> answer([&](QFileDialog& up) {
        filterShown = up.selectedNameFilter();
        folderShown = up.directory().absolutePath();
        QCOMPARE(up.fileMode(), QFileDialog::ExistingFiles);
        QCOMPARE(up.nameFilters(), QStringList({"Aggregate file (*.agg)", "wav file (*.wav)",
                                                "Sound files (*.flac *.ogg *.oga *.opus *.mp3)"}));
        up.selectFile("\"a.wav\" \"b.wav\"");
        // As the Open button does. The dialog lists the folder on a thread of its own and takes
        // only names it has listed: under load that may take a moment.
        QTRY_VERIFY_WITH_TIMEOUT((static_cast<QDialog&>(up).accept(), !up.isVisible()), 5000);
    });
    QVERIFY(dialog.Run());

    QCOMPARE(filterShown, QString("wav file (*.wav)"));
    QCOMPARE(QDir::toNativeSeparators(folderShown), QString::fromStdString(sounds.Path().string()));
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
    const TWhenUp<QFileDialog> answer([](QFileDialog& up) { up.reject(); });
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
    const TWhenUp<QMessageBox> answer([&](QMessageBox& up) {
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

void TestWindowSeams::FormatQuestion_data() {
    QTest::addColumn<int>("files");
    QTest::addColumn<QString>("pressed"); // a button's text, or a key
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("text");
    const QString one = "1 file differs in sound format from the entry it replaces:\n"
                        "door.wav: PCM 16-bit mono 22050 Hz 1.00 s -> "
                        "PCM 16-bit stereo 44100 Hz 1.00 s\n"
                        "Convert it to its entry's format?";
    const QString two = "2 files differ in sound format from the entries they replace:\n"
                        "door.wav: PCM 16-bit mono 22050 Hz 1.00 s -> "
                        "PCM 16-bit stereo 44100 Hz 1.00 s\n"
                        "horn.wav: PCM 16-bit mono 22050 Hz 1.00 s -> "
                        "PCM 16-bit stereo 44100 Hz 1.00 s\n"
                        "Convert them to their entries' formats?";
    QTest::newRow("one file, Enter: Convert, the default")
        << 1 << "Enter" << int(qv::EFormatAnswer::Convert) << one;
    QTest::newRow("two files, Escape: Don't replace")
        << 2 << "Escape" << int(qv::EFormatAnswer::Refuse) << two;
    QTest::newRow("Replace as they are")
        << 1 << "Replace" << int(qv::EFormatAnswer::Replace) << one;
}

void TestWindowSeams::FormatQuestion() {
    QFETCH(int, files);
    QFETCH(QString, pressed);
    QFETCH(int, answer);
    QFETCH(QString, text);
    qv::TSoundFormat entry;
    entry.IsWav = true;
    entry.FormatTag = 1;
    entry.Channels = 1;
    entry.SampleRate = 22050;
    entry.BitsPerSample = 16;
    entry.Seconds = 1;
    qv::TSoundFormat file = entry;
    file.Channels = 2;
    file.SampleRate = 44100;
    std::vector<qv::TFormatChange> changes;
    for (const char* name : {"door.wav", "horn.wav"}) {
        if (static_cast<int>(changes.size()) < files) {
            changes.push_back({name, static_cast<int>(changes.size()), entry, file});
        }
    }
    QString shown;
    QStringList buttons;
    const TWhenUp<QMessageBox> answering([&](QMessageBox& up) {
        shown = up.text();
        for (const QAbstractButton* button : up.buttons()) {
            buttons << button->text();
        }
        if (pressed == "Enter" || pressed == "Escape") {
            QTest::keyClick(&up, pressed == "Enter" ? Qt::Key_Return : Qt::Key_Escape);
            return;
        }
        for (QAbstractButton* button : up.buttons()) {
            if (button->text() == pressed) {
                button->click();
            }
        }
    });
    QCOMPARE(int(qvui::TFormatQuestionBox(nullptr).AnswerFormatChanges(changes)), answer);
    QCOMPARE(shown, text);
    buttons.sort();
    QCOMPARE(buttons, QStringList({"Convert", "Don't replace", "Replace"}));
}

QTEST_MAIN(TestWindowSeams)
#include "TestWindowSeams.moc"
