// Edit > Fast rewrite (no work folder): replace, add, remove and rename write the same archive
// on both roads; checked, they make no work folder and log as qvagg does, unchecked they log the
// work folder's lines; the setting is remembered.
#include "tests/support/ArchiveBuilder.h"
#include "tests/support/ArchiveReader.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/ListView.h"

#include <QItemSelectionModel>
#include <QSortFilterProxyModel>
#include <QTest>

#include <filesystem>

using namespace qvuitest;
using qvtest::PatternBytes;
using qvtest::ReadBytes;

// Runs the same edit on identical fresh archives with the option off and then on, and compares the
// outcomes. RunCommand builds the files and the window, sets the option, performs one command and
// hands back a TRun. The other two tests check that the option carries over to a new window, and
// that remove and rename act on the selected line when two entries share a name. The option
// outlives the window that set it, so cleanup resets it after each data row.
class TestFastRewrite : public QObject {
    Q_OBJECT

private slots:
    void cleanup();
    void BothRoadsWriteTheSameArchive_data();
    void BothRoadsWriteTheSameArchive();
    void TheSettingIsRemembered();
    void ANameHeldTwiceTakesTheSelectedLine_data();
    void ANameHeldTwiceTakesTheSelectedLine();

private:
    // Holds copies of everything compared, because the folder and window of a run are gone once
    // RunCommand returns.
    struct TRun {
        qvtest::TBytes Archive;
        QStringList Log;
        std::vector<std::string> Messages;
        bool WorkFolderSeen = false;
    };
    TRun RunCommand(const QString& command, bool fast);
};

// A short-lived window is enough to reset the option, since a later window starts from the stored
// value. Qt Test calls this after a failed row too.
void TestFastRewrite::cleanup() {
    TWindow window;
    window->EditCommands().FastRewrite1->setChecked(false);
}

namespace {

// Selects the AGG-list line alone and removes it (answering yes) or renames it to newName.
void RemoveOrRename(TWindow& window, int line, const QString& command, const std::string& newName) {
    // The row is taken from the view's model, so it equals the archive line only while the list is
    // neither sorted nor filtered.
    const QModelIndex index = window->AggListBox->model()->index(line, 0);
    window->AggListBox->setCurrentIndex(index);
    window->AggListBox->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect |
                                                            QItemSelectionModel::Rows);
    if (command == "remove") {
        // The answer has to be queued before the trigger, because the question comes up while the
        // command runs.
        window.Questions->Answers = {true};
        window->EditCommands().Remove1->trigger();
    } else {
        window.Names->Answers = {newName};
        window->EditCommands().Rename1->trigger();
    }
}

} // namespace

TestFastRewrite::TRun TestFastRewrite::RunCommand(const QString& command, bool fast) {
    TCurrentFolder here;
    qvtest::TTempFolder folder;
    qvtest::TArchiveBuilder builder;
    builder.Add("a.wav", PatternBytes(900, 1)).TimeStamp = 11;
    builder.Add("b.wav", PatternBytes(20000, 2)).TimeStamp = 22;
    builder.Add("c.wav", PatternBytes(3000, 3)).TimeStamp = 33;
    builder.WriteTo(folder.File("s.agg"));
    std::filesystem::create_directories(folder.File("w"));
    // One file shares its name with an entry and the other does not, so replace and add each meet
    // both cases.
    qvtest::WriteBytes(folder.File("w/b.wav"), PatternBytes(12000, 4));
    qvtest::WriteBytes(folder.File("w/bb.wav"), PatternBytes(700, 5));

    TWindow window;
    window->show();
    window->EditCommands().FastRewrite1->setChecked(fast);
    // A constant clock keeps the time of the run out of the archive bytes, which are later
    // compared whole.
    window->Session().Clock = [] { return std::time_t(1000); };
    window.Open({folder.File("s.agg")}, qvui::AggFilter);
    window.Open({folder.File("w/b.wav"), folder.File("w/bb.wav")}, qvui::WavFilter);
    window->SelAllBtn2->click();
    // Drops the lines logged by opening, so that the log holds the command's lines alone.
    window->REdit->clear();
    TRun run;
    // Looks for the folder at each logged line, while the command is still running; one sighting
    // is enough to keep the flag true.
    window->EventLog().LineAdded = [&](const std::string&) {
        run.WorkFolderSeen = run.WorkFolderSeen || std::filesystem::exists(folder.File("w/QVtmp"));
    };
    if (command == "replace") {
        window->ReplaceBtn->click();
    } else if (command == "add") {
        window->NewBtn->click();
    } else {
        RemoveOrRename(window, 1, command, "bee.wav");
    }
    // The hook refers to run, which is declared after window and so would be destroyed before it.
    window->EventLog().LineAdded = nullptr;
    run.Archive = ReadBytes(folder.File("s.agg"));
    run.Log = window->REdit->toPlainText().split('\n', Qt::SkipEmptyParts);
    run.Messages = window.Messages->Texts;
    return run;
}

void TestFastRewrite::BothRoadsWriteTheSameArchive_data() {
    QTest::addColumn<QString>("command");
    for (const char* command : {"replace", "add", "remove", "rename"}) {
        QTest::newRow(command) << command;
    }
}

void TestFastRewrite::BothRoadsWriteTheSameArchive() {
    QFETCH(QString, command);
    const TRun slow = RunCommand(command, false);
    const TRun fast = RunCommand(command, true);
    QVERIFY(slow.Archive == fast.Archive);
    QCOMPARE(slow.Messages, fast.Messages);
    // Also shows that the probe looks in the right place; without it, the false expected of the
    // fast run would prove little.
    QVERIFY(slow.WorkFolderSeen);
    QVERIFY(!fast.WorkFolderSeen);
    // The work folder's road extracts every entry first ("Creating "); the direct road does not.
    QVERIFY(slow.Log.filter(QRegularExpression("^Creating ")).size() >= 2);
    QCOMPARE(fast.Log.filter(QRegularExpression("^Creating ")).size(), 0);
    // Rules out an empty log, which would pass the check for no "Creating" lines as well.
    QVERIFY(!fast.Log.filter(QRegularExpression("^Packing ")).isEmpty());
}

void TestFastRewrite::TheSettingIsRemembered() {
    {
        TWindow window;
        QVERIFY(!window->EditCommands().FastRewrite1->isChecked()); // the default
        QVERIFY(window->Session().Road == qv::ERoad::WorkFolder);
        window->EditCommands().FastRewrite1->trigger();
    }
    // The first window is already destroyed, so the value must come from the stored setting.
    TWindow again;
    QVERIFY(again->EditCommands().FastRewrite1->isChecked());
    QVERIFY(again->Session().Road == qv::ERoad::Direct);
}

void TestFastRewrite::ANameHeldTwiceTakesTheSelectedLine_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<QStringList>("left"); // name/size of each entry after the command
    QTest::newRow("remove") << "remove" << QStringList({"a.wav/900", "b.wav/20"});
    QTest::newRow("rename") << "rename" << QStringList({"a.wav/900", "b.wav/20", "c.wav/3000"});
}

// Straight from the archive each entry is read from its own place: Remove and Rename take the
// selected line, not the first entry of its name.
void TestFastRewrite::ANameHeldTwiceTakesTheSelectedLine() {
    QFETCH(QString, command);
    QFETCH(QStringList, left);
    TCurrentFolder here;
    qvtest::TTempFolder folder;
    qvtest::TArchiveBuilder builder;
    builder.Add("a.wav", PatternBytes(900, 1));
    builder.Add("b.wav", PatternBytes(20, 2));
    builder.Add("a.wav", PatternBytes(3000, 3));
    builder.WriteTo(folder.File("s.agg"));
    TWindow window;
    window->show();
    window->EditCommands().FastRewrite1->setChecked(true);
    window.Open({folder.File("s.agg")}, qvui::AggFilter);
    RemoveOrRename(window, 2, command, "c.wav");
    QCOMPARE(window.Messages->Texts, std::vector<std::string>{});
    QStringList entries;
    for (const qvtest::TStoredEntry& entry :
         qvtest::ReadStoredArchive(folder.File("s.agg")).Entries) {
        entries << QString::fromStdString(entry.Name) + "/" +
                       QString::number(entry.Record.DataSize);
    }
    QCOMPARE(entries, left);
}

QTEST_MAIN(TestFastRewrite)
#include "TestFastRewrite.moc"
