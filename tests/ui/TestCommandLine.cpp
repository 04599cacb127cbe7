// qvsound [FILE...]: the paths of the command line opened as the Open command opens them.
#include "tests/support/ArchiveBuilder.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/CommandLine.h"

#include <QCommandLineParser>
#include <QFile>
#include <QTest>

#include <filesystem>

using namespace qvuitest;

// Opens mixed archive and WAV paths through the window's OpenPaths and checks the lists, the
// recent files and the messages that result. These tests write their files to temporary folders
// before they make the window. The data-driven test needs no window: it checks which paths
// qvui::FileOperands takes from a raw argv once a QCommandLineParser has parsed the same
// arguments.
class TestCommandLine : public QObject {
    Q_OBJECT

private slots:
    void ArchiveAndWavFilesFromTwoFolders();
    void OnlyTheFirstArchive();
    void MissingArchiveLeavesTheWavFiles();
    void OperandsAsGivenBytes_data();
    void OperandsAsGivenBytes();

private:
    // One folder for the whole run, as QTest calls all slots on one object: files of earlier tests
    // stay, so each test uses names of its own.
    TCurrentFolder Here;
};

namespace {

// Entries are added in the order given, unsorted. The seed also sets the size, 41 bytes for the
// first entry and 42 for the second, so no two are alike.
void WriteArchive(const std::string& path, const std::vector<std::string>& names) {
    qvtest::TArchiveBuilder builder;
    unsigned seed = 1;
    for (const std::string& name : names) {
        builder.Add(name, qvtest::PatternBytes(40 + seed, seed));
        ++seed;
    }
    builder.WriteTo(path);
}

} // namespace

void TestCommandLine::ArchiveAndWavFilesFromTwoFolders() {
    qvtest::TTempFolder first;
    qvtest::TTempFolder second;
    WriteArchive(Here.Folder.File("VOICE.AGG"), {"b.wav", "a.wav"});
    WriteFile(first.File("b.wav"), "bee");
    WriteFile(second.File("A.wav"), "ay");
    TWindow window;
    // Relative to the current folder, given after the WAV files and in capitals: still the
    // archive, opened first.
    window->OpenPaths({first.File("b.wav"), "./VOICE.AGG", second.File("A.wav")});

    const std::string archive = Here.Folder.File("VOICE.AGG");
    QCOMPARE(window->Archive().AggFileName, archive);
    QCOMPARE(Lines(*window->AggListBox), QStringList({"b.wav", "a.wav"}));
    QCOMPARE(Lines(*window->WavListBox), QStringList({"A.wav", "b.wav"}));
    QCOMPARE(window->WavLines().FilePath(0), second.File("A.wav"));
    QCOMPARE(window->WavLines().FilePath(1), first.File("b.wav"));
    // The WAV files were opened after the archive, so their folder pattern is on top and the
    // archive second. Both the pattern and DirPart take the folder of the first WAV path given.
    QCOMPARE(window->RecentFiles[0], first.Prefix() + "*.wav");
    QCOMPARE(window->RecentFiles[1], archive);
    QCOMPARE(window->Session().DirPart, first.Path().string());
    QVERIFY(window.Messages->Texts.empty() && window.Errors->Texts.empty());
    QVERIFY(!window->Busy() && window->centralWidget()->isEnabled());
}

void TestCommandLine::OnlyTheFirstArchive() {
    WriteArchive(Here.Folder.File("1.agg"), {"one.wav"});
    WriteArchive(Here.Folder.File("2.agg"), {"two.wav"});
    TWindow window;
    window->OpenPaths({Here.Folder.File("1.agg"), Here.Folder.File("2.agg")});
    QCOMPARE(Lines(*window->AggListBox), QStringList({"one.wav"}));
    QCOMPARE(window->RecentFiles[0], Here.Folder.File("1.agg"));
    QCOMPARE(window->RecentFiles[1], std::string());
    QCOMPARE(window->WavListBox->count(), 0);
}

void TestCommandLine::MissingArchiveLeavesTheWavFiles() {
    WriteFile(Here.Folder.File("new.wav"), "new");
    TWindow window;
    // The missing archive is reported through Errors, and OpenPaths still goes on to the WAV file.
    window->OpenPaths({Here.Folder.File("gone.agg"), Here.Folder.File("new.wav")});
    QCOMPARE(window.Errors->Texts,
             std::vector<std::string>({"File not found: " + Here.Folder.File("gone.agg")}));
    QCOMPARE(window->AggListBox->count(), 0);
    QCOMPARE(Lines(*window->WavListBox), QStringList({"new.wav"}));
    QCOMPARE(window->RecentFiles[0], Here.Folder.Prefix() + "*.wav");
}

void TestCommandLine::OperandsAsGivenBytes_data() {
    QTest::addColumn<std::vector<std::string>>("arguments");
    QTest::addColumn<std::vector<std::string>>("operands");
    using TList = std::vector<std::string>;
    QTest::newRow("none") << TList{"qvsound"} << TList{};
    QTest::newRow("archive and WAV files")
        << TList{"qvsound", "a.agg", "/x/b.wav", "c.wav"} << TList{"a.agg", "/x/b.wav", "c.wav"};
#ifndef Q_OS_WIN // there the arguments are the ANSI code page's, turned into UTF-8 paths
    QTest::newRow("not valid in the locale")
        << TList{"qvsound", "\xE9t\xE9.wav", "s\xFF.agg"} << TList{"\xE9t\xE9.wav", "s\xFF.agg"};
#endif
    // Only the first -- ends the options; the second is itself an operand.
    QTest::newRow("after --, names that look like options")
        << TList{"qvsound", "a.wav", "--", "-b.wav", "--"} << TList{"a.wav", "-b.wav", "--"};
    // The program's name is left out by its position, not by comparing text, or this operand would
    // be lost too.
    QTest::newRow("a name equal to the program's")
        << TList{"qvsound", "qvsound"} << TList{"qvsound"};
}

void TestCommandLine::OperandsAsGivenBytes() {
    QFETCH(std::vector<std::string>, arguments);
    QFETCH(std::vector<std::string>, operands);
    // These pointers reach into the strings of arguments, which must stay unchanged until
    // FileOperands returns. No null pointer ends the array, so the count has to be right.
    std::vector<char*> argv;
    QStringList texts;
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
        texts << QString::fromLocal8Bit(argument.c_str());
    }
    QCommandLineParser parser;
    qvui::DeclareOptions(parser);
    // Unlike process(), parse() returns false on a bad option instead of ending the test program.
    QVERIFY(parser.parse(texts));
    // Paths as the system writes them (on Windows with its own separators).
    for (std::string& operand : operands) {
        operand = std::filesystem::path(operand).make_preferred().string();
    }
    QCOMPARE(qvui::FileOperands(parser, static_cast<int>(argv.size()), argv.data()), operands);
}

QTEST_MAIN(TestCommandLine)
#include "TestCommandLine.moc"
