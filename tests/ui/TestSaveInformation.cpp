// Save: the entry list beside the archive and the event log after the archive's path.
#include "platform/Folders.h"
#include "platform/Paths.h"
#include "tests/support/ArchiveBuilder.h"
#include "tests/ui/UiTestSupport.h"

#include <QTest>

using namespace qvuitest;

// Builds small archives in temporary folders, opens them in a window, triggers Save and compares
// what lands on disk byte for byte. With an archive open, the list goes to AggList.txt in the
// archive's folder, and the log to the archive's full path with "Events.log" appended. The log's
// text has to be in the pane before Save, so the tests extract, type or add lines first. Messages
// and Errors collect what the window tells the user, which lets a test check that Save stayed
// silent or complained exactly once.
class TestSaveInformation : public QObject {
    Q_OBJECT

private slots:
    void ListAndLogByteForByte();
    void NamesAsBytesInBothFiles();
    void WhatIsEmptyIsNotWritten_data();
    void WhatIsEmptyIsNotWritten();
    void NoArchiveOpened();
    void FileThatCannotBeCreated_data();
    void FileThatCannotBeCreated();
};

namespace {

// Adds the names in the given order, doubles included, with ten bytes of data for each. An empty
// vector still gives an archive file that can be opened. The returned path ends in voice.agg, so
// its log is voice.aggEvents.log.
std::string Archive(const qvtest::TTempFolder& folder, const std::vector<std::string>& names) {
    qvtest::TArchiveBuilder builder;
    for (const std::string& name : names) {
        builder.Add(name, qvtest::PatternBytes(10));
    }
    const std::string path = folder.File("voice.agg");
    builder.WriteTo(path);
    return path;
}

// Types a new line at the end of the log, as the user would.
void TypeIntoLog(TForm1& form, const QString& text) {
    form.show();
    form.REdit->setFocus();
    form.REdit->moveCursor(QTextCursor::End);
    // Return is pressed only after existing text; in an empty log it would leave a blank first
    // line that Save would write out too.
    if (!form.REdit->toPlainText().isEmpty()) {
        QTest::keyClick(form.REdit, Qt::Key_Return);
    }
    QTest::keyClicks(form.REdit, text);
}

} // namespace

void TestSaveInformation::ListAndLogByteForByte() {
    TCurrentFolder here;
    qvtest::TTempFolder folder;
    // Neither sorted nor free of doubles, so a list that was reordered or stripped of repeats
    // would fail the comparison.
    const std::string path = Archive(folder, {"b.wav", "a.wav", "b.wav"});
    TWindow window;
    window.Open({path}, qvui::AggFilter);
    // The first b.wav and a.wav: both entries of one name would be refused as a double.
    window->AggLines().SetSelected(1, true);
    // Row 0 is selected after row 1, yet the expected log has b.wav first: extraction goes by row,
    // not by the order of selection.
    window->AggLines().SetSelected(0, true);
    window->ExtractBtn->click();
    TypeIntoLog(*window.Form, "typed");

    window->Save1->trigger();
    window->SaveBtn->click(); // again: both files replaced, nothing appended

    QCOMPARE(ReadFile(folder.File("AggList.txt")), std::string("b.wav\r\na.wav\r\nb.wav\r\n"));
    QCOMPARE(ReadFile(path + "Events.log"),
             std::string("Creating b.wav\r\nDone\r\nCreating a.wav\r\nDone\r\ntyped\r\n"));
    QVERIFY(window.Messages->Texts.empty() && window.Errors->Texts.empty());
    QVERIFY(!qv::FileExists(here.Folder.File("Events.log")));
}

// A name that is not in the locale's encoding goes to both files as the bytes it is.
void TestSaveInformation::NamesAsBytesInBothFiles() {
#ifdef Q_OS_WIN
    QSKIP("Linux only: on Windows names are the ANSI code page's, not the file system's bytes");
#endif
    TCurrentFolder here;
    qvtest::TTempFolder folder;
    // 0xE9 opens a three-byte sequence in UTF-8, but a plain letter or dot follows it here, so the
    // name is not valid UTF-8 and any round trip through decoded text would alter it.
    const std::string name = "\xE9t\xE9.wav";
    // Among others, so that its lines reach the pane within a later block of the log's.
    std::vector<std::string> names;
    for (int i = 0; i < 40; ++i) {
        // Entry 25 comes after 25 others with two log lines each, so its own are the 51st and 52nd
        // of the log.
        names.push_back(i == 25 ? name : "s" + std::to_string(100 + i) + ".wav");
    }
    const std::string path = Archive(folder, names);
    TWindow window;
    window.Open({path}, qvui::AggFilter);
    window->SelAllBtn1->click();
    window->ExtractBtn->click();
    window->Save1->trigger();

    std::string list;
    std::string log;
    for (const std::string& each : names) {
        list += each + "\r\n";
        log += "Creating " + each + "\r\nDone\r\n";
    }
    QCOMPARE(ReadFile(folder.File("AggList.txt")), list);
    QCOMPARE(ReadFile(path + "Events.log"), log);
    // Forty entries at two lines each, "Creating" and "Done".
    QCOMPARE(window->EventLog().LineCount(), 80);
}

void TestSaveInformation::WhatIsEmptyIsNotWritten_data() {
    QTest::addColumn<bool>("entries");
    QTest::addColumn<bool>("logLines");
    QTest::addColumn<bool>("clearLog");
    QTest::addColumn<bool>("listWritten");
    QTest::addColumn<bool>("logWritten");
    QTest::newRow("both empty") << false << false << false << false << false;
    QTest::newRow("archive without entries") << false << true << false << false << true;
    // Clear All empties the log alone: the entry list is still written.
    QTest::newRow("after Clear All") << true << true << true << true << false;
}

void TestSaveInformation::WhatIsEmptyIsNotWritten() {
    QFETCH(bool, entries);
    QFETCH(bool, logLines);
    QFETCH(bool, clearLog);
    QFETCH(bool, listWritten);
    QFETCH(bool, logWritten);
    TCurrentFolder here;
    qvtest::TTempFolder folder;
    const std::string path =
        Archive(folder, entries ? std::vector<std::string>{"a.wav"} : std::vector<std::string>{});
    TWindow window;
    window.Open({path}, qvui::AggFilter);
    if (logLines) {
        // Put straight into the log, since an archive without entries has nothing to extract that
        // would produce a line.
        window->EventLog().AddLine("Writing agg headers");
    }
    if (clearLog) {
        window->ClearBtn->click();
    }
    window->Save1->trigger();
    QCOMPARE(qv::FileExists(folder.File("AggList.txt")), listWritten);
    QCOMPARE(qv::FileExists(path + "Events.log"), logWritten);
    if (logWritten) {
        QCOMPARE(ReadFile(path + "Events.log"), std::string("Writing agg headers\r\n"));
    }
    QVERIFY(window.Messages->Texts.empty() && window.Errors->Texts.empty());
}

// With no archive path to put in front, the log is plain Events.log in the current folder. The
// entry list is empty, so AggList.txt must not appear there.
void TestSaveInformation::NoArchiveOpened() {
    TCurrentFolder here;
    TWindow window;
    TypeIntoLog(*window.Form, "note");
    window->Save1->trigger();
    QCOMPARE(ReadFile(here.Folder.File("Events.log")), std::string("note\r\n"));
    QVERIFY(!qv::FileExists(here.Folder.File("AggList.txt")));
}

void TestSaveInformation::FileThatCannotBeCreated_data() {
    QTest::addColumn<QString>("blocked");
    QTest::addColumn<bool>("listWritten");
    // The list is written first, and its failure ends Save: the log is expected to be absent in
    // this row as well, although it has a line to write and nothing blocks it.
    QTest::newRow("list file") << "AggList.txt" << false;
    QTest::newRow("log file") << "voice.aggEvents.log" << true;
}

void TestSaveInformation::FileThatCannotBeCreated() {
    QFETCH(QString, blocked);
    QFETCH(bool, listWritten);
    TCurrentFolder here;
    qvtest::TTempFolder folder;
    const std::string path = Archive(folder, {"a.wav"});
    // A folder of that name: no file can take its place, not even for the superuser.
    const std::string target = folder.File(blocked.toStdString());
    std::filesystem::create_directory(target);
    TWindow window;
    window.Open({path}, qvui::AggFilter);
    // Without a line the log would be skipped as empty, and the "log file" row would never reach
    // its blocked path.
    window->EventLog().AddLine("Done");

    window->Save1->trigger();

    QCOMPARE(window.Errors->Texts, std::vector<std::string>({"Cannot create file " + target}));
    // In the "list file" row a folder bears this very name, so the check depends on FileExists
    // being false for folders.
    QCOMPARE(qv::FileExists(folder.File("AggList.txt")), listWritten);
    QVERIFY(!qv::FileExists(path + "Events.log"));
    // Nothing left behind by the attempt.
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) {
        files += entry.is_regular_file() ? 1 : 0;
    }
    // The archive counts as one file and a written list as the second. The blocking folder is not
    // a regular file, so a higher count means that a partial or temporary file was left.
    QCOMPARE(files, listWritten ? 2 : 1);
}

QTEST_MAIN(TestSaveInformation)
#include "TestSaveInformation.moc"
