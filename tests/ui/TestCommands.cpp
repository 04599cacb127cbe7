// Extract, Replace and Add through their buttons: the files they leave and the log they write.
#include "platform/Folders.h"
#include "platform/Paths.h"
#include "tests/support/ArchiveBuilder.h"
#include "tests/ui/UiTestSupport.h"

#include <QLabel>
#include <QTest>

#include <map>

using namespace qvuitest;
using qvtest::PatternBytes;
using qvtest::ReadBytes;
using qvtest::TBytes;

// Triggers Extract, Replace, Add and Verify in a window and checks the files, the log and the
// messages they leave. Before each test init makes new folders, a new window and the expected
// contents; OpenFixture writes those contents to s.agg and opens it. Tests that rewrite the
// archive read it back with EntriesOnDisk, which uses a second window so that the result comes
// from the file and not from the first window's table.
class TestCommands : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void ExtractSelected();
    void ReplaceThroughTheWorkFolder();
    void AddInNameOrder();
    void CommandsWithoutWhatTheyNeed();
    void VerifyReadsTheArchiveOnDisk();

private:
    // An archive "s.agg" of b.wav, d.wav and a large a.wav in one folder, WAV files in another.
    void OpenFixture();
    QStringList LogLines() const;
    // The entries of the archive on disk, as a fresh window extracts them.
    std::vector<std::pair<std::string, TBytes>> EntriesOnDisk();

    // Lasts for the whole run, while init makes the members below anew for each test.
    TCurrentFolder Here;
    std::unique_ptr<qvtest::TTempFolder> Archives;
    std::unique_ptr<qvtest::TTempFolder> Sounds;
    std::unique_ptr<TWindow> Window;
    std::map<std::string, TBytes> Content;
};

void TestCommands::init() {
    Archives = std::make_unique<qvtest::TTempFolder>();
    Sounds = std::make_unique<qvtest::TTempFolder>();
    Window = std::make_unique<TWindow>();
    // The sizes differ on purpose: a.wav is long enough to get a second header inside its data,
    // which the verify test damages.
    Content = {{"b.wav", PatternBytes(1500, 2)},
               {"d.wav", PatternBytes(20, 4)},
               {"a.wav", PatternBytes(9100, 1)}};
}

// The window goes first, while the folders holding the files it opened still exist.
void TestCommands::cleanup() {
    Window.reset();
    Sounds.reset();
    Archives.reset();
}

void TestCommands::OpenFixture() {
    qvtest::TArchiveBuilder builder;
    for (const char* name : {"b.wav", "d.wav", "a.wav"}) {
        builder.Add(name, Content[name]);
    }
    builder.WriteTo(Archives->File("s.agg"));
    Window->Open({Archives->File("s.agg")}, qvui::AggFilter);
}

// An empty pane gives a list of one empty string, not an empty list.
QStringList TestCommands::LogLines() const {
    return (*Window)->REdit->toPlainText().split('\n');
}

// Extract writes beside the archive, so the archive is copied to a folder of its own first;
// otherwise the extracted files would land in Archives. The result is in archive order. Names must
// be distinct, since each content is read back from the file of that name.
std::vector<std::pair<std::string, TBytes>> TestCommands::EntriesOnDisk() {
    qvtest::TTempFolder copy;
    std::filesystem::copy_file(Archives->File("s.agg"), copy.File("s.agg"));
    TWindow fresh;
    fresh.Open({copy.File("s.agg")}, qvui::AggFilter);
    fresh->SelAllBtn1->click();
    fresh->ExtractBtn->click();
    std::vector<std::pair<std::string, TBytes>> entries;
    for (int i = 0; i < fresh->AggLines().Count(); ++i) {
        const std::string name = fresh->AggLines().Text(i);
        entries.emplace_back(name, ReadBytes(copy.File(name)));
    }
    return entries;
}

void TestCommands::ExtractSelected() {
    OpenFixture();
    TForm1& form = *Window->Form;
    form.AggLines().SetSelected(0, true);
    form.AggLines().SetSelected(2, true);
    QTest::mouseClick(form.ExtractBtn, Qt::LeftButton);

    QCOMPARE(LogLines(), QStringList({"Creating b.wav", "Done", "Creating a.wav", "Done"}));
    QVERIFY(ReadBytes(Archives->File("b.wav")) == Content["b.wav"]);
    QVERIFY(ReadBytes(Archives->File("a.wav")) == Content["a.wav"]);
    QVERIFY(!qv::FileExists(Archives->File("d.wav")));
    QVERIFY(Window->Messages->Texts.empty());
}

void TestCommands::ReplaceThroughTheWorkFolder() {
    OpenFixture();
    // The new content is longer than the old, 12000 bytes against 9100, so the entry has to grow.
    const TBytes newA = PatternBytes(12000, 9);
    qvtest::WriteBytes(Sounds->File("a.wav"), newA);
    // c.wav is listed but neither selected nor in the archive; the log and the entries must show
    // no trace of it.
    qvtest::WriteBytes(Sounds->File("c.wav"), PatternBytes(5, 5));
    Window->Open({Sounds->File("c.wav"), Sounds->File("a.wav")}, qvui::WavFilter);
    TForm1& form = *Window->Form;
    form.WavLines().SetSelected(0, true); // a.wav

    QTest::mouseClick(form.ReplaceBtn, Qt::LeftButton);

    // The whole sequence is fixed: every entry is extracted, the selected one is replaced, then
    // the headers are written and all entries are packed in archive order.
    QCOMPARE(LogLines(), QStringList({"Creating b.wav", "Done", "Creating d.wav", "Done",
                                      "Creating a.wav", "Done", "Replacing a.wav", "Done",
                                      "Writing agg headers", "Done", "Packing b.wav", "Done",
                                      "Packing d.wav", "Done", "Packing a.wav", "Done"}));
    QVERIFY(Window->Messages->Texts.empty());
    // The work folder was made beside the WAV files opened last, and is gone again.
    QVERIFY(!qv::FolderExists(Sounds->File("QVtmp")));
    // Nothing was selected in this list before; after the replace all its entries are.
    QCOMPARE(SelectedLines(*form.AggListBox), QStringList({"b.wav", "d.wav", "a.wav"}));
    const auto entries = EntriesOnDisk();
    QCOMPARE(entries.size(), std::size_t(3));
    QVERIFY(entries[0] == std::make_pair(std::string("b.wav"), Content["b.wav"]));
    QVERIFY(entries[1] == std::make_pair(std::string("d.wav"), Content["d.wav"]));
    QVERIFY(entries[2] == std::make_pair(std::string("a.wav"), newA));
}

// The fixture's order b, d, a is not sorted, which shows how names merge. C.wav goes before d.wav,
// the first name after it when case is ignored; by byte value it would come before b.wav. No entry
// comes after e.wav, so it goes last.
void TestCommands::AddInNameOrder() {
    OpenFixture();
    qvtest::WriteBytes(Sounds->File("C.wav"), PatternBytes(30, 6));
    qvtest::WriteBytes(Sounds->File("e.wav"), PatternBytes(8500, 7));
    Window->Open({Sounds->File("e.wav"), Sounds->File("C.wav")}, qvui::WavFilter);
    TForm1& form = *Window->Form;
    // A fixed clock keeps the session's time the same in every run.
    form.Session().Clock = [] { return std::time_t(1000); };
    QTest::mouseClick(form.SelAllBtn2, Qt::LeftButton);

    QTest::mouseClick(form.NewBtn, Qt::LeftButton);

    QVERIFY(Window->Messages->Texts.empty());
    const QStringList log = LogLines();
    QVERIFY(log.contains("Adding C.wav") && log.contains("Adding e.wav"));
    // The first six lines are "Creating" and "Done" for the three old entries, so the adds start
    // at index 6. C.wav comes first although e.wav was opened first.
    QCOMPARE(log.mid(6, 4), QStringList({"Adding C.wav", "Done", "Adding e.wav", "Done"}));
    // Both files go in with one rewrite of the archive, not one each.
    QCOMPARE(log.count("Writing agg headers"), 1);
    // The new names merge into the archive's order; the list follows the table.
    QCOMPARE(Lines(*form.AggListBox), QStringList({"b.wav", "C.wav", "d.wav", "a.wav", "e.wav"}));
    QCOMPARE(form.Archive().EntCount(), 5);
    const auto entries = EntriesOnDisk();
    QCOMPARE(entries.size(), std::size_t(5));
    QVERIFY(entries[1].second == ReadBytes(Sounds->File("C.wav")));
    QVERIFY(entries[4].second == ReadBytes(Sounds->File("e.wav")));
    // a.wav has moved from index 2 to 3 and must keep its content.
    QVERIFY(entries[3].second == Content["a.wav"]);
}

void TestCommands::CommandsWithoutWhatTheyNeed() {
    TForm1& form = *Window->Form;
    form.ReplaceBtn->click();
    form.NewBtn->click();
    // Each says what is missing, and the window takes the next command.
    QCOMPARE(Window->Messages->Texts.size(), std::size_t(2));
    // A missing archive or selection is told as a message, not as an error.
    QVERIFY(Window->Errors->Texts.empty());
    QVERIFY(!form.Busy() && form.centralWidget()->isEnabled());
}

void TestCommands::VerifyReadsTheArchiveOnDisk() {
    TForm1& form = *Window->Form;
    form.Verify1->trigger(); // nothing opened yet
    QCOMPARE(Window->Messages->Texts, std::vector<std::string>{"Cannot open "});

    OpenFixture();
    const std::string path = Archives->File("s.agg");
    form.AggLines().SetSelected(1, true);
    // Clears the log of the first verify, as the comparison below takes the whole pane.
    form.ClearBtn->click();
    Window->Messages->Texts.clear();
    form.Verify1->trigger();
    // A verify that finds nothing damaged says so, in the log and on the status line, until
    // the selection changes.
    QCOMPARE(LogLines(), QStringList({QString::fromStdString("Verifying " + path), "Done",
                                      "Verified 3 entries, none damaged"}));
    QVERIFY(Window->Messages->Texts.empty());
    QCOMPARE(form.StatusLine->text(), QString("Verified 3 entries,\nnone damaged"));
    form.SelAllBtn1->click();
    QCOMPARE(form.StatusLine->text(), QString("3 of 3 entries,\n0 of 0 WAV files"));
    form.AggLines().SetSelected(0, false);
    form.AggLines().SetSelected(2, false);

    // The second header of a.wav, changed on disk after the open: the window's table still
    // holds the archive as loaded, and verify reads the file as it is now.
    TBytes bytes = ReadBytes(path);
    // EntArray[2] is a.wav. The offset counts from the start of its data: 8204 bytes to the second
    // header, then 4 more to a byte within it.
    const std::size_t second =
        static_cast<std::size_t>(form.Archive().EntArray[2].Record.DataOffset) + 8204 + 4;
    // Flipping every bit changes the byte whatever its value was.
    bytes[second] ^= 0xFF;
    qvtest::WriteBytes(path, bytes);
    form.ClearBtn->click();
    form.Verify1->trigger();
    // No "Done" follows when an entry is damaged.
    QCOMPARE(LogLines(), QStringList({QString::fromStdString("Verifying " + path)}));
    QCOMPARE(Window->Messages->Texts, std::vector<std::string>{"Damaged entry a.wav"});
    // The status line still counts the selection, and the selection itself is untouched: a verify
    // that finds damage puts no result there.
    QCOMPARE(form.StatusLine->text(), QString("1 of 3 entries,\n0 of 0 WAV files"));
    QCOMPARE(SelectedLines(*form.AggListBox), QStringList({"d.wav"}));
    QVERIFY(Window->Errors->Texts.empty());
}

QTEST_MAIN(TestCommands)
#include "TestCommands.moc"
