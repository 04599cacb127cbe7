// Commands off the GUI thread: while a command's work runs the window paints, its lists and log
// scroll and Cancel and Ctrl+Q are taken at any moment, while every other input starts nothing;
// and a command on a damaged archive of many entries shows one message.
#include "tests/support/ArchiveBuilder.h"
#include "tests/support/ArchiveReader.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/ListView.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <QWheelEvent>

#include <filesystem>

using namespace qvuitest;
using qvtest::PatternBytes;
using qvtest::ReadBytes;

class TestCommandThread : public QObject {
    Q_OBJECT

private slots:
    void init();
    void WindowLivesWhileAReplaceRunsAndCancelStopsIt();
    void CtrlQDuringACommandCancelsAndQuits_data();
    void CtrlQDuringACommandCancelsAndQuits();
    void DamagedArchiveGivesOneMessagePerCommand();

private:
    // n entries e0000.wav and on of 3,000 bytes each, and one WAV file for e0001.wav.
    std::string WriteArchive(int n);
    // Runs check on the GUI thread once the command's work has logged its line-th line and
    // goes on: the work runs on meanwhile.
    void WhileWorking(int line, std::function<void()> check);

    TCurrentFolder Here;
    std::unique_ptr<qvtest::TTempFolder> Folder;
    std::unique_ptr<TWindow> Window;
};

void TestCommandThread::init() {
    Folder = std::make_unique<qvtest::TTempFolder>();
    Window = std::make_unique<TWindow>();
    Window->Form->show();
    Window->Form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(Window->Form.get()));
}

std::string TestCommandThread::WriteArchive(int n) {
    qvtest::TArchiveBuilder builder;
    for (int i = 0; i < n; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "e%04d.wav", i);
        builder.Add(name, PatternBytes(3000, static_cast<std::uint8_t>(i)));
    }
    const std::string path = Folder->File("s.agg");
    builder.WriteTo(path);
    std::filesystem::create_directories(Folder->File("w"));
    qvtest::WriteBytes(Folder->File("w/e0001.wav"), PatternBytes(5000, 7));
    return path;
}

void TestCommandThread::WhileWorking(int line, std::function<void()> check) {
    int seen = 0;
    (*Window)->EventLog().LineAdded = [this, line, seen, check](const std::string&) mutable {
        if (seen++ == line) {
            // Runs once this line's wait is over, while the work goes on.
            QTimer::singleShot(0, Window->Form.get(), check);
            (*Window)->EventLog().LineAdded = nullptr; // the last use of this lambda
        }
    };
}

void TestCommandThread::WindowLivesWhileAReplaceRunsAndCancelStopsIt() {
    const std::string archive = WriteArchive(3000);
    const qvtest::TBytes before = ReadBytes(archive);
    Window->Open({archive}, qvui::AggFilter);
    Window->Open({Folder->File("w/e0001.wav")}, qvui::WavFilter);
    (*Window)->SelAllBtn2->click();
    (*Window)->AggListBox->scrollToTop();

    bool checked = false;
    const std::size_t dialogRuns = Window->Dialog->Runs.size();
    WhileWorking(200, [&] {
        TForm1& form = *Window->Form;
        QVERIFY(form.Busy());
        // The list scrolls by the wheel and the log's lines and the progress bar come in.
        QScrollBar* bar = form.AggListBox->verticalScrollBar();
        const int top = bar->value();
        const QPoint at = form.AggListBox->viewport()->rect().center();
        QWheelEvent wheel(at, form.AggListBox->viewport()->mapToGlobal(at), QPoint(),
                          QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(form.AggListBox->viewport(), &wheel);
        QVERIFY(bar->value() > top);
        QTRY_VERIFY(form.Progress->isVisible() && form.Progress->value() > 0);
        QVERIFY(form.EventLog().LineCount() > 0);
        // Clicks and keys of the window start nothing.
        QVERIFY(!form.ExtractBtn->isEnabled());
        QTest::mouseClick(
            form.AggListBox->viewport(), Qt::LeftButton, {},
            form.AggListBox->visualRect(form.AggListBox->model()->index(0, 0)).center());
        QTest::keyClick(form.AggListBox, Qt::Key_Delete);
        QTest::keyClick(form.AggListBox, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(&form, Qt::Key_O, Qt::ControlModifier);
        QVERIFY(Window->Questions->Questions.empty());
        QCOMPARE(Window->Dialog->Runs.size(), dialogRuns);
        QVERIFY(form.Busy());
        QTest::mouseClick(form.EditCommands().CancelBtn, Qt::LeftButton);
        checked = true;
    });
    (*Window)->ReplaceBtn->click();

    QVERIFY(checked);
    QVERIFY(!(*Window)->Busy());
    QVERIFY((*Window)->REdit->toPlainText().contains("Cancelled"));
    QCOMPARE(ReadBytes(archive), before);
    QCOMPARE((*Window)->AggLines().Count(), 3000);
    QCOMPARE(Window->Messages->Texts, std::vector<std::string>{});
    // The window takes input again at once, while the work files that the cancelled command
    // made go on a thread of their own; a replace started now waits for them, then goes through
    // and leaves no work folder.
    (*Window)->DeselBtn1->click();
    QCOMPARE((*Window)->AggLines().SelectedCount(), 0);
    (*Window)->ReplaceBtn->click();
    QCOMPARE(Window->Messages->Texts, std::vector<std::string>{});
    const qvtest::TStoredArchive stored = qvtest::ReadStoredArchive(archive);
    QVERIFY(stored.Loaded);
    QCOMPARE(stored.Entries.size(), std::size_t(3000));
    QCOMPARE(stored.Entries[1].Content, PatternBytes(5000, 7));
    QVERIFY(!std::filesystem::exists(Folder->File("QVtmp")));
    QVERIFY(!std::filesystem::exists(Folder->File("w/QVtmp")));
}

void TestCommandThread::CtrlQDuringACommandCancelsAndQuits_data() {
    QTest::addColumn<bool>("yes");
    QTest::newRow("yes: cancelled, the window closes") << true;
    QTest::newRow("no: the command goes on") << false;
}

void TestCommandThread::CtrlQDuringACommandCancelsAndQuits() {
    QFETCH(bool, yes);
    const std::string archive = WriteArchive(2000);
    const qvtest::TBytes before = ReadBytes(archive);
    Window->Open({archive}, qvui::AggFilter);
    Window->Open({Folder->File("w/e0001.wav")}, qvui::WavFilter);
    (*Window)->SelAllBtn2->click();
    (*Window)->REdit->clear();

    Window->Questions->Answers = {yes};
    // The user takes a while to answer: the work waits where it stands meanwhile (or, were it
    // to go on, rewrites the archive before the answer), so that Yes still finds the archive as
    // it was.
    bool heldWhileAsked = false;
    Window->Questions->WhileAsked = [&] {
        const auto size = std::filesystem::file_size(archive);
        QTRY_VERIFY((*Window)->CommandHold().Waiting() ||
                    std::filesystem::file_size(archive) != size);
        heldWhileAsked = ReadBytes(archive) == before;
    };
    WhileWorking(100, [&] { QTest::keyClick(Window->Form.get(), Qt::Key_Q, Qt::ControlModifier); });
    (*Window)->ReplaceBtn->click();

    QCOMPARE(Window->Questions->Questions,
             std::vector<std::string>{"A command is running. Cancel it and quit?"});
    QVERIFY(heldWhileAsked);
    QCOMPARE((*Window)->REdit->toPlainText().contains("Cancelled"), yes);
    QCOMPARE(ReadBytes(archive) == before, yes);
    QTRY_COMPARE((*Window)->isVisible(), !yes);
}

// A truncated archive of 1,200 entries: the load, Verify, Extract and Extract To each show one
// message, and the event log names every entry the message counts.
void TestCommandThread::DamagedArchiveGivesOneMessagePerCommand() {
    const std::string archive = WriteArchive(1200);
    std::filesystem::resize_file(archive, std::filesystem::file_size(archive) / 2);
    Window->Folders->Choices = {Folder->File("out")};
    std::filesystem::create_directories(Folder->File("out"));
    // The lines in the pane while the box is up: the names it points to are there.
    int linesShown = 0;
    Window->Messages->WhileShown = [&] {
        linesShown = static_cast<int>((*Window)->REdit->toPlainText().count(QLatin1Char('\n'))) + 1;
    };
    const auto oneMessage = [&](const std::function<void()>& command) {
        Window->Messages->Texts.clear();
        (*Window)->REdit->clear();
        linesShown = 0;
        command();
        return Window->Messages->Texts;
    };
    const std::vector<std::string> loaded =
        oneMessage([&] { Window->Open({archive}, qvui::AggFilter); });
    QCOMPARE(loaded.size(), std::size_t(1));
    QVERIFY2(QString::fromStdString(loaded[0]).contains("entries are damaged"), loaded[0].c_str());
    (*Window)->SelAllBtn1->click();
    for (const auto& command : std::vector<std::function<void()>>{
             [&] { (*Window)->Verify1->trigger(); }, [&] { (*Window)->ExtractBtn->click(); },
             [&] { (*Window)->ExtractToBtn->click(); }}) {
        const std::vector<std::string> messages = oneMessage(command);
        QCOMPARE(messages.size(), std::size_t(1));
        QVERIFY2(
            QString::fromStdString(messages[0]).contains("Every one is named in the event log"),
            messages[0].c_str());
        QVERIFY2(linesShown > 500, qPrintable(QString::number(linesShown)));
        QVERIFY((*Window)->EventLog().LineCount() > 500);
    }
    Window->Messages->WhileShown = nullptr;
}

QTEST_MAIN(TestCommandThread)
#include "TestCommandThread.moc"
