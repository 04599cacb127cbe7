// The Open command: archives and WAV files through the dialog, and what it leaves behind.
#include "platform/Folders.h"
#include "platform/Paths.h"
#include "tests/support/ArchiveBuilder.h"
#include "tests/ui/UiTestSupport.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QFileDialog>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QTimer>

using namespace qvuitest;

// Opens archives and WAV files through the window's dialog and checks the two lists, the session's
// folders and the recent paths afterwards. Most tests queue an answer with window.Open, which
// names the chosen files and the filter, and then read the window's state; the filter decides
// whether a file is taken as an archive or as a WAV file. ArchiveOf builds the archives in a
// temporary folder that must outlive the window's use of them. The last test runs the real file
// dialog instead, driven by a timer from inside its own event loop.
class TestOpenCommand : public QObject {
    Q_OBJECT

private slots:
    void ArchiveNamesInDirectoryOrder();
    void OnlyTheFirstOfSeveralArchives();
    void WavFilesTwice();
    void WavFilterTakesAnyFile();
    void ArchiveThenWavFromAnotherFolder();
    void CancelChangesNothing();
    void DamagedArchiveAfterAGoodOne();
    void NamesAreBytes();
    void CompleterPopupGoesWithTheDialog();

private:
    TCurrentFolder Here;
};

namespace {

std::string ArchiveOf(const qvtest::TTempFolder& folder, const std::string& file,
                      const std::vector<std::string>& names,
                      std::vector<std::int32_t> chunkSplits = {}) {
    qvtest::TArchiveBuilder builder;
    unsigned seed = 1;
    for (const std::string& name : names) {
        // Size and pattern follow from the position: the first entry has 50 + 7 = 57 bytes, the
        // second 64. Entries with the same name therefore still differ in content.
        builder.Add(name, qvtest::PatternBytes(50 + seed * 7, seed));
        ++seed;
    }
    builder.ChunkSplits = std::move(chunkSplits);
    const std::string path = folder.File(file);
    builder.WriteTo(path);
    return path;
}

} // namespace

void TestOpenCommand::ArchiveNamesInDirectoryOrder() {
    qvtest::TTempFolder folder;
    const std::string path =
        ArchiveOf(folder, "voice.agg", {"zz.wav", "Beep.wav", "a.wav", "Beep.wav"},
                  {30, 17}); // chunks that cut a record and a name
    TWindow window;
    window.Open({path}, qvui::AggFilter);

    // The order is that of the archive, unsorted, and both entries named Beep.wav are kept.
    QCOMPARE(Lines(*window->AggListBox), QStringList({"zz.wav", "Beep.wav", "a.wav", "Beep.wav"}));
    QCOMPARE(SelectedLines(*window->AggListBox), QStringList());
    QCOMPARE(window->Archive().AggFileName, path);
    QCOMPARE(window->Session().DirPart, folder.Path().string());
    QCOMPARE(window->RecentFiles[0], path);
    QVERIFY(window.Messages->Texts.empty() && window.Errors->Texts.empty());
}

void TestOpenCommand::OnlyTheFirstOfSeveralArchives() {
    qvtest::TTempFolder folder;
    const std::string first = ArchiveOf(folder, "1.agg", {"one.wav"});
    const std::string second = ArchiveOf(folder, "2.agg", {"two.wav"});
    TWindow window;
    window.Open({first, second}, qvui::AggFilter);
    QCOMPARE(Lines(*window->AggListBox), QStringList({"one.wav"}));
    QCOMPARE(window->RecentFiles[0], first);
    // The second archive is dropped altogether; it doesn't even appear among the recent paths.
    QCOMPARE(window->RecentFiles[1], std::string());
}

void TestOpenCommand::WavFilesTwice() {
    qvtest::TTempFolder folder;
    for (const char* name : {"b.wav", "A.wav", "C.wav", "a.wav"}) {
        WriteFile(folder.File(name), name);
    }
    TWindow window;
    window.Open({folder.File("b.wav"), folder.File("A.wav"), folder.File("C.wav")},
                qvui::WavFilter);
    qvtest::TTempFolder other;
    WriteFile(other.File("b.wav"), "other b");
    // The list now holds A, b, b and C, with the later b.wav behind the first. The next call puts
    // a.wav after A.wav and adds nothing for the b.wav it already has from that folder.
    window.Open({other.File("b.wav")}, qvui::WavFilter);
    window.Open({folder.File("a.wav"), folder.File("b.wav")}, qvui::WavFilter);

    // Case-insensitive order; equal names stand side by side, the later one after. A file
    // opened again from the same folder is listed once.
    QCOMPARE(Lines(*window->WavListBox),
             QStringList({"A.wav", "a.wav", "b.wav", "b.wav", "C.wav"}));
    // Equal names can be told apart only by their paths, so these two lines also prove the order
    // of the pair.
    QCOMPARE(window->WavLines().FilePath(2), folder.File("b.wav"));
    QCOMPARE(window->WavLines().FilePath(3), other.File("b.wav"));
    QCOMPARE(window->Session().WavDir, folder.Prefix());
    QCOMPARE(window->Session().DirPart, folder.Path().string());
    // Opening from the first folder again brings its pattern back to the front, ahead of the
    // folder opened in between.
    QCOMPARE(window->RecentFiles[0], folder.Prefix() + "*.wav");
    QCOMPARE(window->RecentFiles[1], other.Prefix() + "*.wav");
    QCOMPARE(window->WavLines().FilePath(1), folder.File("a.wav"));
    QCOMPARE(window->AggListBox->count(), 0);
}

void TestOpenCommand::WavFilterTakesAnyFile() {
    qvtest::TTempFolder folder;
    const std::string path = ArchiveOf(folder, "x.agg", {"in.wav"});
    TWindow window;
    // The path is a real archive, but the WAV filter is chosen, so it goes into the WAV list and
    // no archive is opened.
    window.Open({path}, qvui::WavFilter);
    QCOMPARE(Lines(*window->WavListBox), QStringList({"x.agg"}));
    QCOMPARE(window->AggListBox->count(), 0);
    QCOMPARE(window->Archive().AggFileName, std::string());
}

void TestOpenCommand::ArchiveThenWavFromAnotherFolder() {
    qvtest::TTempFolder archives;
    qvtest::TTempFolder sounds;
    const std::string path = ArchiveOf(archives, "voice.agg", {"a.wav"});
    WriteFile(sounds.File("new.wav"), "new");
    TWindow window;
    window.Open({path}, qvui::AggFilter);
    window.Open({sounds.File("new.wav")}, qvui::WavFilter);

    // The session's folder follows the latest open, while the archive keeps its full path and so
    // doesn't depend on that folder.
    QCOMPARE(window->Session().DirPart, sounds.Path().string());
    QCOMPARE(window->Archive().AggFileName, path);
    QCOMPARE(Lines(*window->AggListBox), QStringList({"a.wav"}));
    QCOMPARE(window->RecentFiles[0], sounds.Prefix() + "*.wav");
    QCOMPARE(window->RecentFiles[1], path);
}

void TestOpenCommand::CancelChangesNothing() {
    qvtest::TTempFolder folder;
    const std::string path = ArchiveOf(folder, "voice.agg", {"a.wav"});
    TWindow window;
    window.Open({path}, qvui::AggFilter);
    // A copy is taken, so that the comparison below sees any change to the window's own list.
    const qvui::TRecentFiles recent = window->RecentFiles;

    window->Open1->trigger(); // nothing queued: the user cancels
    // One run comes from window.Open and one from the menu, which shows that the dialog did appear
    // before it was cancelled.
    QCOMPARE(window.Dialog->Runs.size(), std::size_t(2));
    QCOMPARE(Lines(*window->AggListBox), QStringList({"a.wav"}));
    QCOMPARE(window->Archive().AggFileName, path);
    QVERIFY(window->RecentFiles == recent);
    QVERIFY(window.Messages->Texts.empty() && window.Errors->Texts.empty());
}

void TestOpenCommand::DamagedArchiveAfterAGoodOne() {
    qvtest::TTempFolder folder;
    const std::string good = ArchiveOf(folder, "good.agg", {"a.wav"});
    const std::string damaged = folder.File("damaged.agg");
    WriteFile(damaged, std::string(40, '\xFF'));
    TWindow window;
    window.Open({good}, qvui::AggFilter);
    window.Open({damaged}, qvui::AggFilter);

    QCOMPARE(window.Messages->Texts, std::vector<std::string>({"Damaged agg file " + damaged}));
    // Recorded like any other path.
    QCOMPARE(window->RecentFiles[0], damaged);
    // No command pairs a table with another file: the list and the table agree.
    QCOMPARE(window->AggListBox->count(), window->Archive().EntCount());
}

void TestOpenCommand::NamesAreBytes() {
#ifdef Q_OS_WIN
    // Skipping leaves the function, so nothing below it runs on Windows.
    QSKIP("Linux only: on Windows names are the ANSI code page's, not the file system's bytes");
#endif
    qvtest::TTempFolder folder;
    // The first name isn't valid UTF-8 and the second is. Both must pass through unchanged, which
    // fails if a name is converted to text and back on the way.
    const std::string latin1 = "\xE9t\xE9.wav"; // no UTF-8
    const std::string utf8 = "\xC3\xA9t\xC3\xA9.wav";
    const std::string path = ArchiveOf(folder, "bytes.agg", {latin1, utf8});
    TWindow window;
    window.Open({path}, qvui::AggFilter);

    QCOMPARE(window->AggLines().Count(), 2);
    QCOMPARE(window->AggLines().Text(0), latin1);
    QCOMPARE(window->AggLines().Text(1), utf8);
    // Only the shown name is decoded; Text above still gives the raw bytes.
    QCOMPARE(window->AggListBox->Model().ShownName(1), QString::fromUtf8("\xC3\xA9t\xC3\xA9.wav"));

    // The name reaches the file system as the same bytes.
    window->SelAllBtn1->click();
    window->ExtractBtn->click();
    QVERIFY(qv::FileExists(folder.File(latin1)));
    QVERIFY(qv::FileExists(folder.File(utf8)));
}

// The file name's completer shows its popup while a name is typed; the popup goes when the
// dialog does, and takes no click of the window's.
void TestOpenCommand::CompleterPopupGoesWithTheDialog() {
    qvtest::TTempFolder folder;
    // The names share their beginning, so typing "st" leaves the completer something to offer.
    for (const char* name : {"step one.wav", "step two.wav"}) {
        WriteFile(folder.File(name), "w");
    }
    qvui::TFileOpenDialog dialog(nullptr);
    dialog.SetFilterIndex(qvui::WavFilter);
    dialog.SetInitialDir(folder.Path().string());
    // The pointer turns null if the popup is destroyed, so the checks after the dialog can tell a
    // hidden popup from a deleted one.
    QPointer<QAbstractItemView> popup;
    // Run blocks until the dialog closes, so the steps are scheduled beforehand and are carried
    // out by the dialog's own event loop.
    QTimer::singleShot(0, [&] {
        auto* shown = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (shown == nullptr) {
            return;
        }
        // This is the object name that Qt's own file dialog gives its name field; a native dialog
        // has no such child.
        auto* name = shown->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (name != nullptr && name->completer() != nullptr) {
            popup = name->completer()->popup();
            (void)QTest::qWaitForWindowActive(shown);
            name->setFocus();
            QTest::qWait(300); // the folder's names are read on a thread of the dialog's own
            QTest::keyClicks(name, "st");
            // The wait ends as soon as the popup shows, and after 100 times 20 ms, two seconds, at
            // the latest.
            for (int i = 0; i < 100 && !popup->isVisible(); ++i) {
                QTest::qWait(20);
            }
        }
        // The state is noted before the dialog is rejected, and checked after. A failing check
        // leaves the function at once, and if it came first the dialog would stay open and Run
        // would never return.
        const bool showing = popup && popup->isVisible();
        shown->reject();
        QVERIFY2(showing, "the completer shows no popup");
    });
    // Rejecting counts as cancelling, so Run returns false.
    QVERIFY(!dialog.Run());
    QVERIFY(popup);
    QVERIFY(!popup->isVisible());
}

QTEST_MAIN(TestOpenCommand)
#include "TestOpenCommand.moc"
