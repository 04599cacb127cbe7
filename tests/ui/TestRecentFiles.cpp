// The recent-files list: the settings file across runs of the window, the File menu's items
// and what choosing one does.
#include "tests/support/ArchiveBuilder.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/MenuAccelerators.h"

#include <QTest>

using namespace qvuitest;

class TestRecentFiles : public QObject {
    Q_OBJECT

private slots:
    void NoSettingsFile();
    void SettingsFileAsRead_data();
    void SettingsFileAsRead();
    void OpenFillsTheGap();
    void SevenOpensAcrossTwoRuns();
    void ArchiveItemOpensWithoutTheDialog();
    void WavFolderItemPresetsTheDialog();
    void VanishedRecentArchive();
    void PathWithAmpersand();
    void SettingsFileOfTheStartFolder();
    void SettingsFileThatCannotBeWritten();
    void Accelerators_data();
    void Accelerators();
};

namespace {

std::string Archive(const qvtest::TTempFolder& folder, const std::string& file,
                    const std::string& entry) {
    qvtest::TArchiveBuilder builder;
    builder.Add(entry, qvtest::PatternBytes(10));
    const std::string path = folder.File(file);
    builder.WriteTo(path);
    return path;
}

// The recent items the File menu shows, as their captions.
QStringList ShownItems(TWindow& window) {
    // The menu is dropped down before the items are read, as for a user who looks at them. Tests
    // about to trigger an item call this function for that step alone and ignore the result.
    window.DropDownFileMenu();
    QStringList shown;
    for (const QAction* item :
         {window->fn0, window->fn1, window->fn2, window->fn3, window->fn4, window->fn5}) {
        // A hidden item leaves no placeholder, so a gap in the list shows only as a jump in the
        // digits, as from &1 to &3.
        if (item->isVisible()) {
            shown << item->text();
        }
    }
    return shown;
}

// number counts from 1, while fn0 to fn5 and RecentFiles count from 0: Item(3, p) is what fn2
// shows. The path goes in with the last arg, so a %1 inside it stays text.
QString Item(int number, const std::string& path) {
    return QString("&%1 %2").arg(number).arg(qvui::AsCaptionText(QString::fromStdString(path)));
}

const char* IniName = "ViRedUviv.ini";

} // namespace

void TestRecentFiles::NoSettingsFile() {
    // The folder is made current before the window exists, because the window settles the path of
    // its settings file when it is built.
    TCurrentFolder here;
    TWindow window;
    QCOMPARE(ShownItems(window), QStringList());
    QCOMPARE(window->IniFileName, here.Folder.File(IniName));
    window->Exit1->trigger();
    QVERIFY(!window->isVisible());
    QVERIFY(std::filesystem::exists(here.Folder.File(IniName)));
    QCOMPARE(ReadFile(here.Folder.File(IniName)), std::string());
}

void TestRecentFiles::SettingsFileAsRead_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QByteArray>("written");
    // Six lines are kept and the rest dropped, so /p7 and /p8 are gone from the file after one
    // run.
    QTest::newRow("eight lines")
        << QByteArray("/p1\r\n/p2\r\n/p3\r\n/p4\r\n/p5\r\n/p6\r\n/p7\r\n/p8\r\n")
        << QStringList({"&1 /p1", "&2 /p2", "&3 /p3", "&4 /p4", "&5 /p5", "&6 /p6"})
        << QByteArray("/p1\r\n/p2\r\n/p3\r\n/p4\r\n/p5\r\n/p6\r\n");
    // The empty second line keeps its place, so /C stays third and gets &3. Writing stops at the
    // first empty place, which leaves /A as the one line in the file. The last line counts
    // although no line end follows it.
    QTest::newRow("a gap, LF ends, no last line end")
        << QByteArray("/A\n\n/C\r\n/D\n/E\n/F")
        << QStringList({"&1 /A", "&3 /C", "&4 /D", "&5 /E", "&6 /F"}) << QByteArray("/A\r\n");
    // One slash, 300 letters and the four characters of .agg make 305, more than a line buffer of
    // 256 characters would hold.
    const QByteArray longPath = "/" + QByteArray(300, 'x') + ".agg";
    QTest::newRow("a line of 305 characters")
        << QByteArray(longPath + "\n/b.agg\n") << QStringList({"&1 " + longPath, "&2 /b.agg"})
        << QByteArray(longPath + "\r\n/b.agg\r\n");
    QTest::newRow("empty file") << QByteArray() << QStringList() << QByteArray();
}

void TestRecentFiles::SettingsFileAsRead() {
    QFETCH(QByteArray, content);
    QFETCH(QStringList, shown);
    QFETCH(QByteArray, written);
    TCurrentFolder here;
    WriteFile(here.Folder.File(IniName), content.toStdString());
    TWindow window;
    QCOMPARE(ShownItems(window), shown);
    window->close(); // as by the title bar
    QCOMPARE(QByteArray::fromStdString(ReadFile(here.Folder.File(IniName))), written);
}

void TestRecentFiles::OpenFillsTheGap() {
    TCurrentFolder here;
    WriteFile(here.Folder.File(IniName), "/A\n\n/C\n/D\n/E\n/F\n");
    const std::string added = Archive(here.Folder, "new.agg", "n.wav");
    TWindow window;
    window.Open({added}, qvui::AggFilter);
    window->close();
    // Paths move down one place and /F falls off the end. The empty place is not moved down: the
    // third keeps its /C, which is also copied to the fourth, so /C stands twice. With the gap
    // gone, writing goes on to the sixth line.
    QCOMPARE(ReadFile(here.Folder.File(IniName)), added + "\r\n/A\r\n/C\r\n/C\r\n/D\r\n/E\r\n");
}

void TestRecentFiles::SevenOpensAcrossTwoRuns() {
    TCurrentFolder here;
    std::vector<std::string> paths;
    for (int i = 1; i <= 7; ++i) {
        paths.push_back(Archive(here.Folder, "a" + std::to_string(i) + ".agg", "x.wav"));
    }
    {
        // The block ends the first run: its window is closed, which writes the file, and destroyed
        // before the second window reads it.
        TWindow first;
        for (const std::string& path : paths) {
            first.Open({path}, qvui::AggFilter);
        }
        first->close();
    }
    TWindow second;
    // The newest comes first: a7 stands at 1 and a2 at 6, while a1, the oldest, has been pushed
    // out.
    QCOMPARE(ShownItems(second),
             QStringList({Item(1, paths[6]), Item(2, paths[5]), Item(3, paths[4]),
                          Item(4, paths[3]), Item(5, paths[2]), Item(6, paths[1])}));
    // The same archive again stands twice.
    second.Open({paths[6]}, qvui::AggFilter);
    QCOMPARE(ShownItems(second).mid(0, 2), QStringList({Item(1, paths[6]), Item(2, paths[6])}));
}

void TestRecentFiles::ArchiveItemOpensWithoutTheDialog() {
    TCurrentFolder here;
    const std::string p1 = Archive(here.Folder, "p1.agg", "one.wav");
    const std::string p2 = Archive(here.Folder, "p2.agg", "two.wav");
    const std::string p3 = Archive(here.Folder, "p3.agg", "three.wav");
    WriteFile(here.Folder.File(IniName), p1 + "\n" + p2 + "\n" + p3 + "\n");
    TWindow window;
    ShownItems(window);
    window->fn2->trigger();

    QVERIFY(window.Dialog->Runs.empty());
    QCOMPARE(Lines(*window->AggListBox), QStringList({"three.wav"}));
    // The opened path goes to the front and its old line is not taken out, so p3 stands at 1 and,
    // moved down from 3, at 4.
    QCOMPARE(ShownItems(window), QStringList({Item(1, p3), Item(2, p1), Item(3, p2), Item(4, p3)}));
    // The preset path served that one command.
    QVERIFY(window->UseOpenDialog);
    window->Open1->trigger();
    QCOMPARE(window.Dialog->Runs.size(), std::size_t(1));
    QCOMPARE(window.Dialog->Runs[0].FilterIndex, qvui::AggFilter);
    QCOMPARE(window.Dialog->Runs[0].FileName, p3);
}

void TestRecentFiles::WavFolderItemPresetsTheDialog() {
    TCurrentFolder here;
    qvtest::TTempFolder sounds;
    WriteFile(sounds.File("s.wav"), "s");
    const std::string archive = Archive(here.Folder, "p.agg", "x.wav");
    WriteFile(here.Folder.File(IniName), sounds.Prefix() + "*.wav\n" + archive + "\n");
    TWindow window;
    QCOMPARE(ShownItems(window),
             QStringList({Item(1, sounds.Prefix() + "*.wav"), Item(2, archive)}));

    window->fn0->trigger(); // and the user cancels
    QCOMPARE(window.Dialog->Runs.size(), std::size_t(1));
    QCOMPARE(window.Dialog->Runs[0].FilterIndex, qvui::WavFilter);
    QCOMPARE(window.Dialog->Runs[0].InitialDir, sounds.Prefix());
    QCOMPARE(window->RecentFiles[0], sounds.Prefix() + "*.wav");
    QCOMPARE(window->RecentFiles[1], archive);
    QCOMPARE(window->WavListBox->count(), 0);

    // The cancel kept the folder: a plain Open starts there too (and is cancelled again).
    window->Open1->trigger();
    QCOMPARE(window.Dialog->Runs.size(), std::size_t(2));
    QCOMPARE(window.Dialog->Runs[1].InitialDir, sounds.Prefix());

    // Chosen this time: the files come from that folder.
    window.Dialog->Choices.push_back({{sounds.File("s.wav")}, qvui::WavFilter});
    window->fn0->trigger();
    QCOMPARE(Lines(*window->WavListBox), QStringList({"s.wav"}));
    QCOMPARE(window.Dialog->Runs[2].InitialDir, sounds.Prefix());
}

void TestRecentFiles::VanishedRecentArchive() {
    TCurrentFolder here;
    const std::string kept = Archive(here.Folder, "kept.agg", "kept.wav");
    const std::string gone = Archive(here.Folder, "gone.agg", "gone.wav");
    {
        TWindow first;
        first.Open({gone}, qvui::AggFilter);
        first.Open({kept}, qvui::AggFilter);
        first->close();
    }
    std::filesystem::remove(gone);
    TWindow second;
    ShownItems(second);
    second->fn0->trigger(); // kept
    QCOMPARE(Lines(*second->AggListBox), QStringList({"kept.wav"}));
    const qvui::TRecentFiles before = second->RecentFiles;

    ShownItems(second);
    // Opening kept again has put it in front once more. The list is now kept, kept, gone, so gone
    // is reached by fn2 and not by fn1.
    second->fn2->trigger(); // gone

    QCOMPARE(second.Errors->Texts, std::vector<std::string>({"File not found: " + gone}));
    QVERIFY(second.Messages->Texts.empty());
    QCOMPARE(Lines(*second->AggListBox), QStringList({"kept.wav"}));
    QCOMPARE(second->Archive().AggFileName, kept);
    QVERIFY(second->RecentFiles == before);
    QVERIFY(second->UseOpenDialog);
    QVERIFY(!second->Busy() && second->centralWidget()->isEnabled());
    second->Open1->trigger();
    QCOMPARE(second.Dialog->Runs.size(), std::size_t(1));
}

void TestRecentFiles::PathWithAmpersand() {
    TCurrentFolder here;
    std::filesystem::create_directory(here.Folder.Path() / "Tom & Jerry");
    const std::string path = Archive(here.Folder, "Tom & Jerry/&cat.agg", "meow.wav");
    {
        TWindow first;
        first.Open({path}, qvui::AggFilter);
        first->close();
    }
    // The file holds the path with its ampersands as they are; escaping them is a matter for the
    // captions.
    QCOMPARE(ReadFile(here.Folder.File(IniName)), path + "\r\n");

    TWindow second;
    second->show();
    QCOMPARE(ShownItems(second), QStringList({Item(1, path)}));
    QVERIFY(second->fn0->text().startsWith("&1 "));
    // The item's digit chooses it from the open menu.
    second->File1->popup(QPoint(0, 0));
    QVERIFY(QTest::qWaitForWindowExposed(second->File1));
    QTest::keyClick(second->File1, Qt::Key_1);
    // The open may finish after the key event, so this check keeps the event loop running until
    // the list is filled or the wait times out.
    QTRY_COMPARE(Lines(*second->AggListBox), QStringList({"meow.wav"}));
    QCOMPARE(second->Archive().AggFileName, path);
    QVERIFY(second.Errors->Texts.empty());
}

void TestRecentFiles::SettingsFileOfTheStartFolder() {
    TCurrentFolder start;
    WriteFile(start.Folder.File(IniName), "/from-start.agg\n");
    TWindow window;
    {
        TCurrentFolder later; // as after the dialog changed the current folder
        WriteFile(later.Folder.File(IniName), "/from-later.agg\n");
        TWindow other;
        QCOMPARE(other->RecentFiles[0], std::string("/from-later.agg"));
        window->close();
        // The bare LF is still there, where a rewrite would have made it CR LF, as it does in the
        // start folder's file below.
        QCOMPARE(ReadFile(later.Folder.File(IniName)), std::string("/from-later.agg\n"));
    }
    QCOMPARE(ReadFile(start.Folder.File(IniName)), std::string("/from-start.agg\r\n"));
}

void TestRecentFiles::SettingsFileThatCannotBeWritten() {
    TCurrentFolder here;
    // A folder in the settings file's place: it can be neither read nor replaced.
    std::filesystem::create_directory(here.Folder.File(IniName));
    const std::string path = Archive(here.Folder, "p.agg", "x.wav");
    TWindow window;
    QCOMPARE(ShownItems(window), QStringList());
    window.Open({path}, qvui::AggFilter);
    window->close();
    QVERIFY(!window->isVisible());
    QVERIFY(window.Errors->Texts.empty() && window.Messages->Texts.empty());
    QVERIFY(std::filesystem::is_directory(here.Folder.File(IniName)));
}

void TestRecentFiles::Accelerators_data() {
    QTest::addColumn<QStringList>("captions");
    QTest::addColumn<QStringList>("marked");
    QTest::newRow("digits for the recent items")
        << QStringList({"&Open", "&Save", "E&xit", "1 /a.agg", "2 /b.agg"})
        << QStringList({"&Open", "&Save", "E&xit", "&1 /a.agg", "&2 /b.agg"});
    QTest::newRow("an accelerator already taken")
        << QStringList({"&Open", "&Other"}) << QStringList({"&Open", "O&ther"});
    // A doubled & is passed over as one piece: in the first caption the mark goes before the 1,
    // which gives three in a row. In the second the 1 is then taken and the space does not
    // qualify, so b gets the mark.
    QTest::newRow("an escaped & is text")
        << QStringList({"&&1 x", "1 &&b"}) << QStringList({"&&&1 x", "1 &&&b"});
    // The o is taken by Open, as case does not count, and neither hyphen nor space can serve, so
    // the caption comes back unmarked.
    QTest::newRow("nothing free") << QStringList({"&Open", "- o -"})
                                  << QStringList({"&Open", "- o -"});
}

void TestRecentFiles::Accelerators() {
    QFETCH(QStringList, captions);
    QFETCH(QStringList, marked);
    QCOMPARE(qvui::WithAccelerators(captions), marked);
}

// Makes the QApplication that the windows need and runs the private slots, with a slot ending in
// _data supplying the rows for its namesake. The moc include is needed because the Q_OBJECT class
// is defined in this source file.
QTEST_MAIN(TestRecentFiles)
#include "TestRecentFiles.moc"
