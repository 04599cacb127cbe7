// Remove, Rename, Play, New, Undo, Keep backup and Cancel in the window: through their keys and
// menu items, on real archives, with the questions and the player answered by the test.
#include "platform/Folders.h"
#include "tests/support/ArchiveBuilder.h"
#include "tests/support/ArchiveReader.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/ListView.h"

#include <QItemSelectionModel>
#include <QMenu>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

using namespace qvuitest;
using qvtest::PatternBytes;
using qvtest::ReadBytes;
using qvtest::TBytes;

class TestEditCommands : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void RemoveAsksOnceNamingTheCount();
    void RenameTakesTheNameAndRefusesWhatTheAddRefuses();
    void PlayGivesTheEntrysBytesAndSpaceStops();
    void PlayOfAWavFileAndASoundThatCannotPlay();
    void NewAsksBeforeReplacingAndLikeTakesTheLayout();
    void UndoPutsTheBackupBackAndKeepBackupIsRemembered();
    void UndoRefusingABackupKeepsTheList();
    void CancelAtEveryLineKeepsTheArchive_data();
    void CancelAtEveryLineKeepsTheArchive();

private:
    // "s.agg" holding a.wav, b.wav (two chunks) and c.wav, opened.
    void OpenFixture();
    std::vector<std::string> NamesOnDisk(const std::string& path) const;
    QStringList LogLines() const;
    void SelectAgg(std::initializer_list<int> lines);
    void SelectIn(qvui::TListView* list, std::initializer_list<int> lines);

    TCurrentFolder Here;
    std::unique_ptr<qvtest::TTempFolder> Folder;
    std::unique_ptr<TWindow> Window;
    TBytes Before;
};

void TestEditCommands::init() {
    Folder = std::make_unique<qvtest::TTempFolder>();
    Window = std::make_unique<TWindow>();
    Window->Form->show();
    Window->Form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(Window->Form.get()));
}

void TestEditCommands::cleanup() {
    // The setting goes back to its default for the next test.
    (*Window)->EditCommands().KeepBackup1->setChecked(true);
    Window.reset();
    Folder.reset();
}

void TestEditCommands::OpenFixture() {
    qvtest::TArchiveBuilder builder;
    builder.Words = {1, 2, 3, 4, 5, 6};
    builder.Add("a.wav", PatternBytes(900, 1)).TimeStamp = 11;
    builder.Add("b.wav", PatternBytes(20000, 2)).TimeStamp = 22;
    builder.Add("c.wav", PatternBytes(3000, 3)).TimeStamp = 33;
    builder.ChunkCapacities = {500};
    Before = builder.WriteTo(Folder->File("s.agg")).Bytes;
    Window->Open({Folder->File("s.agg")}, qvui::AggFilter);
}

std::vector<std::string> TestEditCommands::NamesOnDisk(const std::string& path) const {
    std::vector<std::string> names;
    for (const qvtest::TStoredEntry& e : qvtest::ReadStoredArchive(path).Entries) {
        names.push_back(e.Name);
    }
    return names;
}

QStringList TestEditCommands::LogLines() const {
    return (*Window)->REdit->toPlainText().split('\n');
}

void TestEditCommands::SelectAgg(std::initializer_list<int> lines) {
    SelectIn((*Window)->AggListBox, lines);
}

void TestEditCommands::SelectIn(qvui::TListView* list, std::initializer_list<int> lines) {
    list->clearSelection();
    for (int line : lines) {
        const QModelIndex shown = list->Proxy().mapFromSource(list->Model().index(line, 0));
        list->selectionModel()->select(shown,
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
        list->selectionModel()->setCurrentIndex(shown, QItemSelectionModel::NoUpdate);
    }
    list->setFocus();
}

void TestEditCommands::RemoveAsksOnceNamingTheCount() {
    OpenFixture();
    SelectAgg({0, 2});
    // No: nothing changes.
    Window->Questions->Answers = {false};
    QTest::keyClick((*Window)->AggListBox, Qt::Key_Delete);
    // Up to ten entries are named.
    QCOMPARE(Window->Questions->Questions,
             std::vector<std::string>{"Remove a.wav, c.wav from the archive?"});
    QCOMPARE(ReadBytes(Folder->File("s.agg")), Before);

    Window->Questions->Answers = {true};
    QTest::keyClick((*Window)->AggListBox, Qt::Key_Delete);
    QCOMPARE(NamesOnDisk(Folder->File("s.agg")), std::vector<std::string>{"b.wav"});
    QCOMPARE(Lines(*(*Window)->AggListBox), QStringList{"b.wav"});
    // What is selected afterwards is the line after the first removed one, not every line.
    QCOMPARE(SelectedLines(*(*Window)->AggListBox), QStringList{"b.wav"});
    QVERIFY(LogLines().contains("Removing a.wav"));
    QCOMPARE(Window->Messages->Texts, std::vector<std::string>{});
    QCOMPARE(ReadBytes(Folder->File("s.agg.bak")), Before);
}

void TestEditCommands::RenameTakesTheNameAndRefusesWhatTheAddRefuses() {
    OpenFixture();
    SelectAgg({1});
    Window->Names->Answers = {std::string("C.WAV"), std::string(80, 'x'), std::string("bee.wav")};
    for (int refusal = 0; refusal < 2; ++refusal) {
        QTest::keyClick((*Window)->AggListBox, Qt::Key_F2);
        QCOMPARE(ReadBytes(Folder->File("s.agg")), Before);
    }
    QCOMPARE(Window->Messages->Texts,
             (std::vector<std::string>{"C.WAV is already in agg file",
                                       "Name too long " + std::string(80, 'x')}));
    QTest::keyClick((*Window)->AggListBox, Qt::Key_F2);
    QCOMPARE(Window->Names->Asked, (std::vector<std::string>(3, "b.wav")));
    QCOMPARE(NamesOnDisk(Folder->File("s.agg")),
             (std::vector<std::string>{"a.wav", "bee.wav", "c.wav"}));
    QCOMPARE(Lines(*(*Window)->AggListBox), (QStringList{"a.wav", "bee.wav", "c.wav"}));
    const auto stored = qvtest::ReadStoredArchive(Folder->File("s.agg"));
    QCOMPARE(stored.Entries[1].Record.TimeStamp, 22);
    QCOMPARE(stored.Entries[1].Content, PatternBytes(20000, 2));
}

void TestEditCommands::PlayGivesTheEntrysBytesAndSpaceStops() {
    OpenFixture();
    SelectAgg({1});
    QTest::keyClick((*Window)->AggListBox, Qt::Key_Space);
    QCOMPARE(Window->Player->Name, std::string("b.wav"));
    const TBytes content = PatternBytes(20000, 2);
    QCOMPARE(Window->Player->Bytes,
             QByteArray(reinterpret_cast<const char*>(content.data()), 20000));
    QVERIFY(Window->Player->Playing());
    QTest::keyClick((*Window)->AggListBox, Qt::Key_Space);
    QVERIFY(!Window->Player->Playing());
    // Playing left no file behind.
    QCOMPARE(qvtest::ReadBytes(Folder->File("s.agg")), Before);
    QCOMPARE(std::distance(std::filesystem::directory_iterator(Folder->Path()),
                           std::filesystem::directory_iterator()),
             std::ptrdiff_t{1});
}

void TestEditCommands::PlayOfAWavFileAndASoundThatCannotPlay() {
    OpenFixture();
    WriteFile(Folder->File("w.wav"), "RIFF....WAVE");
    Window->Open({Folder->File("w.wav")}, qvui::WavFilter);
    SelectIn((*Window)->WavListBox, {0});
    QTest::keyClick((*Window)->WavListBox, Qt::Key_Space);
    QCOMPARE(Window->Player->Bytes, QByteArray("RIFF....WAVE"));
    QCOMPARE(Window->Player->Name, std::string("w.wav"));
    (*Window)->EditCommands().Stop1->trigger();
    QVERIFY(!Window->Player->Playing());

    Window->Player->CannotPlay = true;
    SelectAgg({2});
    (*Window)->EditCommands().Play1->trigger();
    QCOMPARE(Window->Messages->Texts,
             std::vector<std::string>{"Cannot play c.wav: not a sound this player knows"});
}

void TestEditCommands::NewAsksBeforeReplacingAndLikeTakesTheLayout() {
    OpenFixture();
    const std::string fresh = Folder->File("new.agg");
    Window->SaveDialog->Answers = {fresh};
    QTest::keySequence(Window->Form.get(), QKeySequence::New);
    QCOMPARE(NamesOnDisk(fresh), std::vector<std::string>{});
    QCOMPARE((*Window)->Archive().AggFileName, fresh);
    QCOMPARE((*Window)->AggListBox->count(), 0);
    TBytes created = ReadBytes(fresh);
    QCOMPARE(qv::GetLE32(created.data()), 0u);

    // The old archive again, and a new one like it over new.agg: asked first, no keeps it.
    Window->Open({Folder->File("s.agg")}, qvui::AggFilter);
    Window->SaveDialog->Answers = {fresh, fresh};
    Window->Questions->Answers = {false, true};
    (*Window)->EditCommands().NewLike1->trigger();
    QCOMPARE(Window->Questions->Questions,
             std::vector<std::string>{"new.agg already exists. Replace it?"});
    QCOMPARE(ReadBytes(fresh), created);
    QCOMPARE((*Window)->Archive().AggFileName, Folder->File("s.agg"));
    (*Window)->EditCommands().NewLike1->trigger();
    created = ReadBytes(fresh);
    QCOMPARE(qv::GetLE32(created.data()), 1u);        // header word 0 of s.agg
    QCOMPARE(qv::GetLE32(created.data() + 36), 500u); // its first chunk's capacity
    QCOMPARE(Window->Messages->Texts, std::vector<std::string>{});
}

void TestEditCommands::UndoPutsTheBackupBackAndKeepBackupIsRemembered() {
    OpenFixture();
    QAction* undo = (*Window)->EditCommands().Undo1;
    QVERIFY(!undo->isEnabled()); // no backup yet
    SelectAgg({0});
    Window->Questions->Answers = {true};
    QTest::keyClick((*Window)->AggListBox, Qt::Key_Delete);
    const TBytes removed = ReadBytes(Folder->File("s.agg"));
    QVERIFY(undo->isEnabled());
    QCOMPARE(undo->text(), QStringLiteral("&Undo"));
    QTest::keySequence(Window->Form.get(), QKeySequence::Undo);
    QCOMPARE(ReadBytes(Folder->File("s.agg")), Before);
    QCOMPARE(Lines(*(*Window)->AggListBox), (QStringList{"a.wav", "b.wav", "c.wav"}));
    QCOMPARE(undo->text(), QStringLiteral("&Redo"));
    undo->trigger();
    QCOMPARE(ReadBytes(Folder->File("s.agg")), removed);
    QCOMPARE(undo->text(), QStringLiteral("&Undo"));

    // Without the backup the next change keeps none, and the old one goes: Ctrl+Z then does
    // not go back two changes. A new window remembers the choice.
    (*Window)->EditCommands().KeepBackup1->setChecked(false);
    SelectAgg({0});
    Window->Questions->Answers = {true};
    QTest::keyClick((*Window)->AggListBox, Qt::Key_Delete);
    QVERIFY(!std::filesystem::exists(Folder->File("s.agg.bak")));
    QVERIFY(!undo->isEnabled());
    const TBytes twice = ReadBytes(Folder->File("s.agg"));
    QTest::keySequence(Window->Form.get(), QKeySequence::Undo);
    QCOMPARE(ReadBytes(Folder->File("s.agg")), twice);
    // The menu looks again when it opens: a backup that another program put there counts, one
    // that is no backup of the archive (a folder here) leaves the item greyed.
    QMenu* edit = (*Window)->EditCommands().Edit1;
    qvtest::WriteBytes(Folder->File("s.agg.bak"), Before);
    edit->popup({});
    QVERIFY(undo->isEnabled());
    edit->hide();
    std::filesystem::remove(Folder->File("s.agg.bak"));
    std::filesystem::create_directory(Folder->File("s.agg.bak"));
    edit->popup({});
    QVERIFY(!undo->isEnabled());
    edit->hide();
    std::filesystem::remove(Folder->File("s.agg.bak"));
    TWindow second;
    QVERIFY(!second->EditCommands().KeepBackup1->isChecked());
    QVERIFY(!second->Archive().KeepBackup);
    // The recent-files file beside the program is not where it went.
    QVERIFY(!std::filesystem::exists(Here.Folder.File("ViRedUviv.ini")) ||
            ReadFile(Here.Folder.File("ViRedUviv.ini")).find("Backup") == std::string::npos);
    QCOMPARE(Window->Messages->Texts, std::vector<std::string>{});
}

// A backup that is no archive: undo says so, and the AGG list still shows the archive, which
// the backup's names had taken for the time of the check.
void TestEditCommands::UndoRefusingABackupKeepsTheList() {
    OpenFixture();
    qvtest::WriteBytes(Folder->File("s.agg.bak"), TBytes(10, 0xEE));
    // The menu looks at the file when it opens; only undo reads it as an archive.
    QMenu* edit = (*Window)->EditCommands().Edit1;
    edit->popup({});
    edit->hide();
    (*Window)->EditCommands().Undo1->trigger();
    QCOMPARE(Window->Messages->Texts,
             std::vector<std::string>{"Not a backup " + Folder->File("s.agg.bak")});
    QCOMPARE(ReadBytes(Folder->File("s.agg")), Before);
    QCOMPARE(Lines(*(*Window)->AggListBox), (QStringList{"a.wav", "b.wav", "c.wav"}));
}

void TestEditCommands::CancelAtEveryLineKeepsTheArchive_data() {
    QTest::addColumn<int>("line");
    for (int line = 0; line < 12; ++line) {
        QTest::addRow("line %d", line) << line;
    }
}

// A replace of b.wav: the Cancel button is clicked right after the engine logs line number `line`
// (of "Creating" a, b, c, "Replacing", the headers, "Packing" a, b, c with their "Done"s).
void TestEditCommands::CancelAtEveryLineKeepsTheArchive() {
    QFETCH(int, line);
    OpenFixture();
    std::filesystem::create_directories(Folder->File("w"));
    qvtest::WriteBytes(Folder->File("w/b.wav"), PatternBytes(30000, 9));
    Window->Open({Folder->File("w/b.wav")}, qvui::WavFilter);
    (*Window)->SelAllBtn2->click();
    (*Window)->REdit->clear();

    QPushButton* cancel = (*Window)->EditCommands().CancelBtn;
    QVERIFY(!cancel->isVisible());
    bool clicked = false;
    bool visible = false;
    int seen = 0;
    (*Window)->EventLog().LineAdded = [&](const std::string&) {
        if (!clicked && seen++ == line) {
            clicked = true;
            visible = cancel->isVisible() && cancel->isEnabled();
            QTest::mouseClick(cancel, Qt::LeftButton);
        }
    };
    (*Window)->ReplaceBtn->click();
    (*Window)->EventLog().LineAdded = nullptr;
    QVERIFY(clicked);
    QVERIFY(visible);
    QVERIFY(!cancel->isVisible());
    QVERIFY(LogLines().contains("Cancelled"));
    QCOMPARE(ReadBytes(Folder->File("s.agg")), Before);
    QVERIFY(!std::filesystem::exists(Folder->File("s.agg.bak")));
    QTRY_VERIFY(!std::filesystem::exists(Folder->File("QVtmp")));
    QTRY_VERIFY(!std::filesystem::exists(Folder->File("w/QVtmp")));
    QCOMPARE(Lines(*(*Window)->AggListBox), (QStringList{"a.wav", "b.wav", "c.wav"}));
    QCOMPARE(Window->Messages->Texts, std::vector<std::string>{});
}

QTEST_MAIN(TestEditCommands)
#include "TestEditCommands.moc"
