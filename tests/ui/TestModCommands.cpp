// Archive > Compare with, Export changes, Apply mod and Remove mod in the real window: the
// statuses of a comparison and its filter, a mod exported, applied and taken off again giving
// the archive back byte for byte, and the conflicts of a mod as one message.
#include "tests/support/ArchiveBuilder.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/LinesModel.h"

#include <QLineEdit>
#include <QTest>

using namespace qvuitest;
using qvui::TLinesModel;

// Runs the four mod commands on small archives built for each test and checks the list, the event
// log and the files on disk. WriteArchives makes an old and a new archive that differ by one entry
// of each kind, and Compare sets the old one against the open one. It also installs the choosers
// that answer for the user, so a test calls it before it exports or applies a mod. The tests then
// follow a mod from the comparison through export to applying and removing it, or to its refusal.
class TestModCommands : public QObject {
    Q_OBJECT

private slots:
    void CompareMarksTheLinesAndLogsTheOthers();
    void ExportApplyAndRemoveGiveTheArchiveBack();
    void ConflictsComeAsOneMessage();

private:
    // The old archive, and the new one: a.wav changed, b.wav gone, c.wav renamed to c2.wav,
    // d.wav added.
    void WriteArchives() {
        qvtest::TArchiveBuilder old;
        old.Add("a.wav", qvtest::PatternBytes(100, 1)).TimeStamp = 100;
        old.Add("b.wav", qvtest::PatternBytes(9001, 2)).TimeStamp = 200;
        old.Add("c.wav", qvtest::PatternBytes(30, 3)).TimeStamp = 300;
        old.Add("e.wav", qvtest::PatternBytes(40, 5)).TimeStamp = 500;
        old.WriteTo(Old);
        qvtest::TArchiveBuilder now;
        // The second argument of PatternBytes picks the content. Here a.wav gets another size and
        // another pattern, while c2.wav repeats the 30 bytes of c.wav, which is what makes it a
        // rename and not an addition.
        now.Add("a.wav", qvtest::PatternBytes(120, 9)).TimeStamp = 100;
        now.Add("c2.wav", qvtest::PatternBytes(30, 3)).TimeStamp = 300;
        now.Add("d.wav", qvtest::PatternBytes(50, 4)).TimeStamp = 400;
        now.Add("e.wav", qvtest::PatternBytes(40, 5)).TimeStamp = 500;
        now.WriteTo(New);
    }
    static QString Status(TWindow& window, int line) {
        // The status is read from the model, so it can be had whether or not the list shows that
        // column.
        return window->AggListBox->Model().index(line, TLinesModel::StatusColumn).data().toString();
    }
    void Compare(TWindow& window) {
        // Both choosers stay installed after the comparison. The later commands get the same mod
        // folder from them, so what Export writes is what Apply reads.
        window->ModCommands().ChooseArchive = [this](const std::string&) { return Old; };
        window->ModCommands().ChooseFolder = [this](const std::string&, const QString&) {
            return Mod;
        };
        window->ModCommands().Compare1->trigger();
    }

    TCurrentFolder Here;
    // This has to be declared before the three paths below, because members are initialised in
    // this order and the paths are built from the folder.
    qvtest::TTempFolder Folder;
    std::string Old = Folder.File("old.agg");
    std::string New = Folder.File("new.agg");
    std::string Mod = Folder.File("mod");
};

void TestModCommands::CompareMarksTheLinesAndLogsTheOthers() {
    WriteArchives();
    TWindow window;
    window.Open({New}, qvui::AggFilter);
    QVERIFY(window->AggListBox->isColumnHidden(TLinesModel::StatusColumn));
    Compare(window);
    QVERIFY(window.Messages->Texts.empty());
    QCOMPARE(Status(window, 0), QString("changed"));
    QCOMPARE(Status(window, 1), QString("renamed"));
    QCOMPARE(Status(window, 2), QString("added"));
    // e.wav is the same in both archives, so its status is empty.
    QCOMPARE(Status(window, 3), QString());
    QVERIFY(!window->AggListBox->isColumnHidden(TLinesModel::StatusColumn));
    // b.wav has no line in the open archive that could carry a status, so only the log can name
    // it.
    QVERIFY(window->REdit->toPlainText().contains(
        QString::fromStdString("Only in " + Old + ": b.wav")));
    // The filter shows only the changed lines.
    window->AggFilter->setText(QStringLiteral("changed"));
    // No name contains this word, so the filter must be looking at the status too.
    QCOMPARE(Lines(*window->AggListBox), QStringList({"a.wav"}));
    window->AggFilter->setText(QStringLiteral("e"));
    // Every line matches for its own reason: a.wav by "changed", c2.wav by "renamed", d.wav by
    // "added" and e.wav by its name.
    QCOMPARE(Lines(*window->AggListBox), QStringList({"a.wav", "c2.wav", "d.wav", "e.wav"}));
}

void TestModCommands::ExportApplyAndRemoveGiveTheArchiveBack() {
    WriteArchives();
    const std::string target = Folder.File("target.agg");
    // The mod is applied to a copy, since the old archive is still needed for the comparison.
    std::filesystem::copy_file(Old, target);
    const std::string before = ReadFile(target);
    TWindow window;
    window.Open({New}, qvui::AggFilter);
    Compare(window);
    window->ModCommands().ExportChanges1->trigger();
    QCOMPARE(window.Messages->Texts, std::vector<std::string>());
    QVERIFY(std::filesystem::exists(Mod + "/mod.txt"));
    // The new archive has no b.wav, so this content comes from the old one.
    QVERIFY(std::filesystem::exists(Mod + "/base/b.wav"));

    window.Open({target}, qvui::AggFilter);
    window->ModCommands().ApplyMod1->trigger();
    QCOMPARE(window.Messages->Texts, std::vector<std::string>());
    QCOMPARE(Lines(*window->AggListBox), QStringList({"a.wav", "c2.wav", "d.wav", "e.wav"}));
    // Apply leaves the archive as it was beside the changed one.
    QCOMPARE(ReadFile(target + ".bak"), before);

    window->ModCommands().RemoveMod1->trigger();
    QCOMPARE(window.Messages->Texts, std::vector<std::string>());
    QCOMPARE(Lines(*window->AggListBox), QStringList({"a.wav", "b.wav", "c.wav", "e.wav"}));
    // The whole file is compared, so order, time stamps and contents must all be back, not just
    // the names.
    QCOMPARE(ReadFile(target), before);
}

void TestModCommands::ConflictsComeAsOneMessage() {
    WriteArchives();
    TWindow window;
    window.Open({New}, qvui::AggFilter);
    Compare(window);
    window->ModCommands().ExportChanges1->trigger();
    // Another version: a.wav and b.wav are not the mod's base.
    qvtest::TArchiveBuilder other;
    // The sizes are those of the old archive and only the patterns differ, so a check by size
    // alone would miss both conflicts. c.wav does match the base.
    other.Add("a.wav", qvtest::PatternBytes(100, 7));
    other.Add("b.wav", qvtest::PatternBytes(9001, 8));
    other.Add("c.wav", qvtest::PatternBytes(30, 3));
    const std::string target = Folder.File("other.agg");
    other.WriteTo(target);
    const std::string before = ReadFile(target);
    window.Open({target}, qvui::AggFilter);
    window->ModCommands().ApplyMod1->trigger();
    QCOMPARE(window.Messages->Texts,
             std::vector<std::string>({"2 entries conflict with the mod: a.wav, b.wav. Every one "
                                       "is named in the event log."}));
    const QString log = window->REdit->toPlainText();
    QVERIFY(log.contains(QStringLiteral("Conflict a.wav")));
    QVERIFY(log.contains(QStringLiteral("Conflict b.wav")));
    // One conflict stops the whole mod: even the rename of c.wav, which would have fitted, isn't
    // carried out.
    QCOMPARE(ReadFile(target), before);
}

QTEST_MAIN(TestModCommands)
#include "TestModCommands.moc"
