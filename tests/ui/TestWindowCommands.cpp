// Extract To, the messages of a load with many damaged entries and of an archive that is gone,
// the progress bar, and recent paths that no longer exist.
#include "tests/support/ArchiveBuilder.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/MissingItemStyle.h"

#include <QProgressBar>
#include <QTest>

using namespace qvuitest;

// Runs the window's commands through its buttons and menu items and checks what the user is told,
// what the log keeps and what changes on disk. Answers are queued before the click, in
// Folders->Choices and Questions->Answers; with nothing queued, a folder choice counts as
// cancelled and a question as answered No. Messages, Errors and Questions gather their texts over
// the life of a window, so later checks in a test count the earlier ones too. Refusals are
// expected to leave files untouched, and many alike are summed up in one message with the single
// names in the log.
class TestWindowCommands : public QObject {
    Q_OBJECT

private slots:
    void ExtractToAChosenFolder();
    void ExtractToCancelled();
    void ExtractWhenTheArchiveIsGoneOrChanged();
    void ProgressShowsOnlyWhenWorkStarts_data();
    void ProgressShowsOnlyWhenWorkStarts();
    void ManyDamagedEntriesInOneMessage_data();
    void ManyDamagedEntriesInOneMessage();
    void MissingRecentPathGreyedAndRemoved();
    void RefusedNamesOfAnAddOrReplaceInOneMessage_data();
    void RefusedNamesOfAnAddOrReplaceInOneMessage();

private:
    // Writes s.agg into the folder and returns its path. The sizes and pattern seeds differ from
    // entry to entry, so data taken from the wrong entry would not compare equal.
    std::string ThreeEntries(const qvtest::TTempFolder& folder) {
        qvtest::TArchiveBuilder builder;
        builder.Add("a.wav", qvtest::PatternBytes(100, 1));
        builder.Add("b.wav", qvtest::PatternBytes(9001, 2));
        builder.Add("c.wav", qvtest::PatternBytes(3, 3));
        builder.WriteTo(folder.File("s.agg"));
        return folder.File("s.agg");
    }
    // Qt Test runs all the methods on one object of this class, so this current folder is shared
    // by them and lasts until the program ends.
    TCurrentFolder Here;
};

void TestWindowCommands::ExtractToAChosenFolder() {
    qvtest::TTempFolder folder;
    qvtest::TTempFolder target;
    TWindow window;
    window.Open({ThreeEntries(folder)}, qvui::AggFilter);
    window->AggLines().SetSelected(1, true);
    window->AggLines().SetSelected(2, true);
    // Has to be queued before the click, because the command asks for the folder while the click
    // is being handled.
    window.Folders->Choices.push_back(target.Path().string());
    QTest::mouseClick(window->ExtractToBtn, Qt::LeftButton);

    // The folder choice is offered once and starts at the archive's own folder, not at the current
    // one.
    QCOMPARE(window.Folders->Starts, std::vector<std::string>({folder.Path().string()}));
    QCOMPARE(ReadFile(target.File("b.wav")), Text(qvtest::PatternBytes(9001, 2)));
    QCOMPARE(ReadFile(target.File("c.wav")), Text(qvtest::PatternBytes(3, 3)));
    QVERIFY(!std::filesystem::exists(target.File("a.wav")));
    // The chosen folder replaces the archive's folder as the destination; nothing is extracted to
    // both.
    QVERIFY(!std::filesystem::exists(folder.File("b.wav")));
    QCOMPARE(window->REdit->toPlainText(), QString("Creating b.wav\nDone\nCreating c.wav\nDone"));
    QVERIFY(window.Messages->Texts.empty());
    QCOMPARE(window->ExtractToBtn->text(), QString("Extract T&o..."));
}

void TestWindowCommands::ExtractToCancelled() {
    qvtest::TTempFolder folder;
    TWindow window;
    window.Open({ThreeEntries(folder)}, qvui::AggFilter);
    window->SelAllBtn1->click();
    window->ExtractToBtn->click(); // no folder chosen
    // The folder was asked for, so the empty log below comes from the cancelled choice and not
    // from a command that never ran.
    QCOMPARE(window.Folders->Starts.size(), std::size_t(1));
    QCOMPARE(window->EventLog().LineCount(), 0);
    QVERIFY(window.Messages->Texts.empty());
}

void TestWindowCommands::ExtractWhenTheArchiveIsGoneOrChanged() {
    qvtest::TTempFolder folder;
    const std::string archive = ThreeEntries(folder);
    TWindow window;
    window.Open({archive}, qvui::AggFilter);
    window->SelAllBtn1->click();
    // Removed only after loading: the window still lists the entries and keeps them selected, so
    // extraction gets as far as opening the archive again.
    std::filesystem::remove(archive);
    window->ExtractBtn->click();
    // Without a queued choice Extract To would count as cancelled, and the second "Cannot open"
    // could not be told apart from a missing one.
    window.Folders->Choices.push_back(folder.Path().string());
    window->ExtractToBtn->click();
    QCOMPARE(window.Messages->Texts,
             std::vector<std::string>({"Cannot open " + archive, "Cannot open " + archive}));
    // Another file in its place is a change.
    window.Messages->Texts.clear();
    WriteFile(archive, "another file altogether");
    window->ExtractBtn->click();
    QCOMPARE(window.Messages->Texts,
             std::vector<std::string>({"Archive changed on disk " + archive}));
    // All three attempts were refused before the first entry, as not even a "Creating" line was
    // logged.
    QCOMPARE(window->EventLog().LineCount(), 0);
}

void TestWindowCommands::ProgressShowsOnlyWhenWorkStarts_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("openArchive");
    QTest::addColumn<QString>("message");
    QTest::newRow("replace, nothing selected")
        << "ReplaceBtn" << true << "No .wav replacements selcted.";
    QTest::newRow("add, nothing selected")
        << "NewBtn" << true << "No .wav files to add are selcted.";
    QTest::newRow("add, no archive") << "NewBtn" << false << "No .agg file is selected.";
}

void TestWindowCommands::ProgressShowsOnlyWhenWorkStarts() {
    QFETCH(QString, button);
    QFETCH(bool, openArchive);
    QFETCH(QString, message);
    qvtest::TTempFolder folder;
    TWindow window;
    // A child widget's isVisible() is false while its window is hidden, so without this the checks
    // on the bar and Cancel would pass whatever the commands did.
    window->show();
    if (openArchive) {
        window.Open({ThreeEntries(folder)}, qvui::AggFilter);
    }
    WriteFile(folder.File("a.wav"), "new a");
    window.Open({folder.File("a.wav")}, qvui::WavFilter);
    if (!openArchive) {
        // With files selected, the missing archive is the only ground left for refusal. In the
        // rows with an archive the selection stays empty, because that is what they test.
        window->SelAllBtn2->click();
    }
    // Neither the bar nor Cancel while the refusal or the question is up.
    bool shown = false;
    // Called while a message or question is up, and it keeps a true value once seen, so a bar that
    // shows briefly and is hidden again before the command returns is still caught.
    const auto look = [&] {
        shown =
            shown || window->Progress->isVisible() || window->EditCommands().CancelBtn->isVisible();
    };
    window.Messages->WhileShown = look;
    window.Questions->WhileAsked = look;
    // The data row holds the button's object name; findChild gives null if no button bears it, so
    // renaming one in the window means changing the rows too.
    window->findChild<QPushButton*>(button)->click();
    QCOMPARE(window.Messages->Texts, std::vector<std::string>({message.toStdString()}));
    // Second half, for the rows with an archive: a removal that is declined must not show progress
    // either.
    if (openArchive) {
        window->AggLines().SetSelected(0, true);
        window->EditCommands().Remove1->trigger(); // answered No
        QCOMPARE(window.Questions->Questions.size(), std::size_t(1));
    }
    QVERIFY(!shown);
    QCOMPARE(window->EventLog().LineCount(), 0);
    QVERIFY(!window->Progress->isVisible());
}

void TestWindowCommands::ManyDamagedEntriesInOneMessage_data() {
    QTest::addColumn<int>("damaged");
    QTest::addColumn<QString>("message");
    // A single damaged entry is told in the message alone and leaves the log empty; from two on,
    // the message sums up and the log names each.
    QTest::newRow("one, as it always was") << 1 << "Damaged entry d0.wav";
    QTest::newRow("three") << 3
                           << "3 entries are damaged or unsafe: d0.wav, d1.wav, d2.wav. "
                              "Every one is named in the event log.";
    // Five names are spelled out and the rest counted: 40 - 5 = 35. With three, all fit and no
    // "more" is added.
    QTest::newRow("many") << 40
                          << "40 entries are damaged or unsafe: d0.wav, d1.wav, d2.wav, d3.wav, "
                             "d4.wav and 35 more. Every one is named in the event log.";
}

void TestWindowCommands::ManyDamagedEntriesInOneMessage() {
    QFETCH(int, damaged);
    QFETCH(QString, message);
    qvtest::TTempFolder folder;
    qvtest::TArchiveBuilder builder;
    builder.Add("whole.wav", qvtest::PatternBytes(20));
    for (int i = 0; i < damaged; ++i) {
        // Add returns the entry it has just made, so its offset can be spoiled before WriteTo puts
        // it in the file. Name and size stay good, and only the place of the data is impossible.
        builder.Add("d" + std::to_string(i) + ".wav", qvtest::PatternBytes(20)).DataOffset =
            0x7ffff000; // far past the end of the file
    }
    builder.WriteTo(folder.File("s.agg"));
    TWindow window;
    window.Open({folder.File("s.agg")}, qvui::AggFilter);

    QCOMPARE(window.Messages->Texts, std::vector<std::string>({message.toStdString()}));
    // Damaged entries are listed along with the whole one: 41 lines in the row with 40.
    QCOMPARE(window->AggLines().Count(), damaged + 1);
    const QStringList log = window->REdit->toPlainText().split('\n', Qt::SkipEmptyParts);
    if (damaged > 1) {
        QCOMPARE(log.size(), damaged);
        for (int i = 0; i < damaged; ++i) {
            QCOMPARE(log[i], QString("Damaged entry d%1.wav").arg(i));
        }
    } else {
        QVERIFY(log.isEmpty());
    }
}

void TestWindowCommands::MissingRecentPathGreyedAndRemoved() {
    TCurrentFolder here;
    qvtest::TTempFolder folder;
    qvtest::TArchiveBuilder builder;
    builder.Add("a.wav", qvtest::PatternBytes(3));
    builder.WriteTo(folder.File("kept.agg"));
    builder.WriteTo(folder.File("gone.agg"));
    WriteFile(folder.File("x.wav"), "x");
    {
        // The first window lives in a scope of its own, so it is closed and destroyed before the
        // second one starts and takes up the recent paths. The newest path comes first: kept.agg
        // is fn0, gone.agg fn1, and the folder of x.wav fn2.
        TWindow first;
        first.Open({folder.File("x.wav")}, qvui::WavFilter);
        first.Open({folder.File("gone.agg")}, qvui::AggFilter);
        first.Open({folder.File("kept.agg")}, qvui::AggFilter);
        first->close();
    }
    // Deleted only now, since the path has to be opened successfully to get into the recent list.
    std::filesystem::remove(folder.File("gone.agg"));
    TWindow window;
    // Opening the menu is what brings the items up to date, hence the repeated calls before the
    // later triggers.
    window.DropDownFileMenu();
    QVERIFY(!qvui::IsMissing(*window->fn0) && qvui::IsMissing(*window->fn1) &&
            !qvui::IsMissing(*window->fn2));
    QVERIFY(window->fn1->isEnabled()); // greyed, yet it can be chosen

    // Answered No, the item opens as it always did and reports the path.
    window->fn1->trigger();
    QCOMPARE(window.Questions->Questions,
             std::vector<std::string>({folder.File("gone.agg") +
                                       " no longer exists. Remove it from the recent files?"}));
    // The one error comes from the attempt to open the missing file; declining the removal does
    // not skip that attempt, and the path keeps its place in the list.
    QCOMPARE(window.Errors->Texts.size(), std::size_t(1));
    QCOMPARE(window->RecentFiles[1], folder.File("gone.agg"));

    // Answered Yes, it leaves the list and the entries after it move up.
    window.DropDownFileMenu();
    window.Questions->Answers.push_back(true);
    window->fn1->trigger();
    QCOMPARE(window->RecentFiles[0], folder.File("kept.agg"));
    // Sound files are remembered as their folder with a *.wav mask, not by single name. This entry
    // was at index 2 and has moved up, which leaves index 2 empty and its menu item hidden.
    QCOMPARE(window->RecentFiles[1], folder.Prefix() + "*.wav");
    QCOMPARE(window->RecentFiles[2], std::string());
    QVERIFY(window->fn0->isVisible() && window->fn1->isVisible() && !window->fn2->isVisible());
    QVERIFY(!qvui::IsMissing(*window->fn1));
    // Still the one error from the declined round: a path that is removed is not opened as well.
    QCOMPARE(window.Errors->Texts.size(), std::size_t(1));
    QCOMPARE(window->AggLines().Count(), 0);
    // A path that is there asks nothing.
    window.DropDownFileMenu();
    window->fn0->trigger();
    // Both questions were about gone.agg, so opening kept.agg has added none.
    QCOMPARE(window.Questions->Questions.size(), std::size_t(2));
    QCOMPARE(Lines(*window->AggListBox), QStringList({"a.wav"}));
}

void TestWindowCommands::RefusedNamesOfAnAddOrReplaceInOneMessage_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QString>("report");
    QTest::addColumn<QString>("several");
    // The archive holds s0.wav to s7.wav in both rows. Files with the prefix "s" therefore clash
    // with entries when added, while those with "x" match no entry to replace.
    QTest::newRow("add of names in the archive") << "NewBtn"
                                                 << "s"
                                                 << " is already in agg file"
                                                 << "8 files are already in agg file: ";
    QTest::newRow("replace of names of no entry") << "ReplaceBtn"
                                                  << "x"
                                                  << " is not found in agg file"
                                                  << "8 files are not found in agg file: ";
}

// Eight files that the command refuses, one by one: one message at the end, each name in the
// log, and the work folder never filled for nothing.
void TestWindowCommands::RefusedNamesOfAnAddOrReplaceInOneMessage() {
    QFETCH(QString, button);
    QFETCH(QString, prefix);
    QFETCH(QString, report);
    QFETCH(QString, several);
    qvtest::TTempFolder folder;
    qvtest::TTempFolder wavs;
    qvtest::TArchiveBuilder builder;
    std::vector<std::string> files;
    for (int i = 0; i < 8; ++i) {
        builder.Add("s" + std::to_string(i) + ".wav", qvtest::PatternBytes(20));
        files.push_back(wavs.File(prefix.toStdString() + std::to_string(i) + ".wav"));
        WriteFile(files.back(), "w");
    }
    // WriteTo also hands back the bytes it wrote, kept here to show at the end that a command with
    // every file refused does not rewrite the archive.
    const qvtest::TBytes before = builder.WriteTo(folder.File("s.agg")).Bytes;
    TWindow window;
    window.Open({folder.File("s.agg")}, qvui::AggFilter);
    window.Open(files, qvui::WavFilter);
    window->SelAllBtn2->click();
    window->findChild<QPushButton*>(button)->click();

    // Five of the eight names are spelled out, and 8 - 5 = 3 are counted as "more".
    const QString first = prefix + "0.wav, " + prefix + "1.wav, " + prefix + "2.wav, " + prefix +
                          "3.wav, " + prefix + "4.wav and 3 more.";
    QCOMPARE(window.Messages->Texts,
             std::vector<std::string>(
                 {(several + first + " Every one is named in the event log.").toStdString()}));
    const QStringList log = window->REdit->toPlainText().split('\n', Qt::SkipEmptyParts);
    QCOMPARE(log.size(), 8);
    for (int i = 0; i < 8; ++i) {
        // The log has one line for each file in list order, worded like a single refusal: "s0.wav
        // is already in agg file" in the first row.
        QCOMPARE(log[i], prefix + QString::number(i) + ".wav" + report);
    }
    QCOMPARE(qvtest::ReadBytes(folder.File("s.agg")), before);
    QVERIFY(!std::filesystem::exists(folder.File("QVtmp")));
}

QTEST_MAIN(TestWindowCommands)
#include "TestWindowCommands.moc"
