// Entries dragged out of the AGG list, files dropped on the window, and Delete in the WAV list.
#include "tests/support/ArchiveBuilder.h"
#include "tests/ui/UiTestSupport.h"

#include <QDir>
#include <QDropEvent>
#include <QMimeData>
#include <QTest>
#include <QUrl>

using namespace qvuitest;

// No real drag runs here. A drag out is played by asking the list's model for the data it would
// carry, and a drop by Drop, which sends the events to the window.
class TestDragAndDrop : public QObject {
    Q_OBJECT

private slots:
    void DragOutWritesTheEntriesAtTheDrop();
    void WavFilesAndFoldersDroppedOnTheWavList();
    void ArchiveDroppedAnywhereOpens_data();
    void ArchiveDroppedAnywhereOpens();
    void DeleteRemovesLinesNotFiles();

private:
    TCurrentFolder Here;
};

namespace {

// The caller owns the result. Drop keeps it in a unique_ptr that outlives the events, which hold
// just a pointer to it.
QMimeData* UrlsOf(const std::vector<std::string>& paths) {
    auto* data = new QMimeData;
    QList<QUrl> urls;
    for (const std::string& path : paths) {
        urls << QUrl::fromLocalFile(QString::fromStdString(path));
    }
    data->setUrls(urls);
    return data;
}

// Drops the files on the window at the middle of the control, as the platform delivers a drop.
bool Drop(TForm1& form, QWidget* control, const std::vector<std::string>& paths) {
    std::unique_ptr<QMimeData> data(UrlsOf(paths));
    // The events go to the form, so the position is in its coordinates, and the form has to find
    // out which control lies there.
    const QPointF at = control->mapTo(&form, control->rect().center());
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, data.get(), Qt::LeftButton, {});
    QApplication::sendEvent(&form, &enter);
    QDragMoveEvent move(at.toPoint(), Qt::CopyAction, data.get(), Qt::LeftButton, {});
    QApplication::sendEvent(&form, &move);
    // A drop is sent only after an accepted move, so a refusal while hovering counts as a refused
    // drop. Whether the enter event was accepted is not looked at.
    if (!move.isAccepted()) {
        return false;
    }
    QDropEvent drop(at, Qt::CopyAction, data.get(), Qt::LeftButton, {});
    QApplication::sendEvent(&form, &drop);
    return drop.isAccepted();
}

} // namespace

void TestDragAndDrop::DragOutWritesTheEntriesAtTheDrop() {
    qvtest::TTempFolder folder;
    qvtest::TArchiveBuilder builder;
    builder.Add("a.wav", qvtest::PatternBytes(100, 1));
    builder.Add("b.wav", qvtest::PatternBytes(9500, 2));
    builder.Add("c.wav", qvtest::PatternBytes(7, 3));
    builder.WriteTo(folder.File("s.agg"));
    TWindow window;
    window->show();
    window.Open({folder.File("s.agg")}, qvui::AggFilter);
    qvui::TListView& list = *window->AggListBox;
    // Rows 1 and 2 are selected and a.wav is left out, so the data must follow the selection and
    // not the whole list.
    list.selectionModel()->select(list.model()->index(1, 0),
                                  QItemSelectionModel::Select | QItemSelectionModel::Rows);
    list.selectionModel()->select(list.model()->index(2, 0),
                                  QItemSelectionModel::Select | QItemSelectionModel::Rows);

    // What a drag of the selected lines carries.
    std::unique_ptr<QMimeData> data(
        list.model()->mimeData(list.selectionModel()->selectedIndexes()));
    QVERIFY(data != nullptr);
    QVERIFY(data->hasFormat("text/uri-list"));
    // This check has to come before the first urls() call: asking whether the format is there
    // writes nothing, while asking for the URLs extracts the files.
    QCOMPARE(window->EventLog().LineCount(), 0); // nothing written before the drop asks
    const QList<QUrl> urls = data->urls();
    QCOMPARE(urls.size(), 2);
    QCOMPARE(QFileInfo(urls[0].toLocalFile()).fileName(), QString("b.wav"));
    QCOMPARE(QFileInfo(urls[1].toLocalFile()).fileName(), QString("c.wav"));
    QCOMPARE(ReadFile(urls[0].toLocalFile().toStdString()), Text(qvtest::PatternBytes(9500, 2)));
    QCOMPARE(ReadFile(urls[1].toLocalFile().toStdString()), Text(qvtest::PatternBytes(7, 3)));
    QCOMPARE(window->REdit->toPlainText(), QString("Creating b.wav\nDone\nCreating c.wav\nDone"));
    // Asked again, the drop gets the same files; written once.
    QCOMPARE(data->urls(), urls);
    QCOMPARE(QString::fromUtf8(data->data("text/uri-list")).count('\n'), 2);
    // Two entries at two log lines each make 4; a second extraction would have brought it to 8.
    QCOMPARE(window->EventLog().LineCount(), 4);
    // The files are the window's own, not written beside the archive.
    QVERIFY(!QFileInfo::exists(QString::fromStdString(folder.File("b.wav"))));
}

void TestDragAndDrop::WavFilesAndFoldersDroppedOnTheWavList() {
    qvtest::TTempFolder folder;
    std::filesystem::create_directory(folder.Path() / "more");
    // The subfolder holds two WAV files, one with its extension in capitals, and there is a text
    // file at both levels that must be skipped without a message.
    for (const char* name : {"b.wav", "notes.txt", "more/A.wav", "more/c.WAV", "more/d.txt"}) {
        WriteFile(folder.File(name), name);
    }
    TWindow window;
    window->show();
    // The dropped folder is searched, and its WAV files join the one dropped by itself in a single
    // list, ordered by name across both folders.
    QVERIFY(Drop(*window.Form, window->WavListBox,
                 {folder.File("b.wav"), folder.File("notes.txt"), folder.File("more")}));
    QCOMPARE(Lines(*window->WavListBox), QStringList({"A.wav", "b.wav", "c.WAV"}));
    QCOMPARE(window->WavLines().FilePath(0), folder.File("more/A.wav"));
    // The folder remembered is that of b.wav, the first path dropped, not the subfolder.
    QCOMPARE(window->RecentFiles[0], folder.Prefix() + "*.wav");
    // Dropped again: nothing listed twice. On the AGG list, WAV files are not taken.
    QVERIFY(Drop(*window.Form, window->WavListBox, {folder.File("b.wav")}));
    QCOMPARE(window->WavLines().Count(), 3);
    // The control under the drop decides: the file just accepted over the WAV list is refused
    // here.
    QVERIFY(!Drop(*window.Form, window->AggListBox, {folder.File("b.wav")}));
    QCOMPARE(window->WavLines().Count(), 3);
    // A sound file to be converted is taken alone too.
    WriteFile(folder.File("horn.FLAC"), "flac");
    QVERIFY(Drop(*window.Form, window->WavListBox, {folder.File("horn.FLAC")}));
    QCOMPARE(Lines(*window->WavListBox), QStringList({"A.wav", "b.wav", "c.WAV", "horn.FLAC"}));
    QVERIFY(window.Messages->Texts.empty() && window.Errors->Texts.empty());
}

void TestDragAndDrop::ArchiveDroppedAnywhereOpens_data() {
    // The values are object names of controls, which the test looks up with findChild.
    QTest::addColumn<QString>("onto");
    QTest::newRow("AGG list") << "AggListBox";
    QTest::newRow("WAV list") << "WavListBox";
    QTest::newRow("event log") << "REdit";
    QTest::newRow("button") << "ReplaceBtn";
}

// An archive wins over a WAV file dropped with it, even onto the WAV list: x.wav comes first among
// the paths and is still left out.
void TestDragAndDrop::ArchiveDroppedAnywhereOpens() {
    QFETCH(QString, onto);
    qvtest::TTempFolder folder;
    qvtest::TArchiveBuilder builder;
    builder.Add("dropped.wav", qvtest::PatternBytes(10));
    builder.WriteTo(folder.File("s.agg"));
    WriteFile(folder.File("x.wav"), "x");
    TWindow window;
    window->show();
    QVERIFY(Drop(*window.Form, window->findChild<QWidget*>(onto),
                 {folder.File("x.wav"), folder.File("s.agg")}));
    QCOMPARE(Lines(*window->AggListBox), QStringList({"dropped.wav"}));
    QCOMPARE(window->RecentFiles[0], folder.File("s.agg"));
    QCOMPARE(window->WavLines().Count(), 0);
    QVERIFY(window.Dialog->Runs.empty()); // opened as Open does, without the dialog
    // The next Open shows the dialog again.
    window.Dialog->Choices.push_back({});
    // The empty choice queued above answers this dialog. Runs going from 0 to 1 shows that the
    // drop bypassed the dialog for itself alone.
    window->Open1->trigger();
    QCOMPARE(window.Dialog->Runs.size(), std::size_t(1));
}

void TestDragAndDrop::DeleteRemovesLinesNotFiles() {
    qvtest::TTempFolder folder;
    for (const char* name : {"a.wav", "b.wav", "c.wav", "d.wav"}) {
        WriteFile(folder.File(name), name);
    }
    TWindow window;
    window->show();
    window.Open(
        {folder.File("a.wav"), folder.File("b.wav"), folder.File("c.wav"), folder.File("d.wav")},
        qvui::WavFilter);
    window->WavLines().SetSelected(1, true);
    window->WavLines().SetSelected(3, true);
    QCoreApplication::processEvents();
    window->WavListBox->setFocus();
    QTest::keyClick(window->WavListBox, Qt::Key_Delete);
    QCOMPARE(Lines(*window->WavListBox), QStringList({"a.wav", "c.wav"}));
    QCOMPARE(window->WavLines().SelectedCount(), 0);
    // The paths move up with their lines: c.wav was at 2 and is now at 1.
    QCOMPARE(window->WavLines().FilePath(1), folder.File("c.wav"));
    for (const char* name : {"b.wav", "d.wav"}) {
        QVERIFY(std::filesystem::exists(folder.File(name)));
    }
    // A removed line comes back when its file is opened again.
    window.Open({folder.File("b.wav")}, qvui::WavFilter);
    // Opening adds to the list here, and b.wav returns to its place by name between the other two.
    QCOMPARE(Lines(*window->WavListBox), QStringList({"a.wav", "b.wav", "c.wav"}));
    // Delete in the AGG list removes nothing.
    qvtest::TArchiveBuilder builder;
    builder.Add("e.wav", qvtest::PatternBytes(3));
    builder.WriteTo(folder.File("s.agg"));
    window.Open({folder.File("s.agg")}, qvui::AggFilter);
    // Selects the entry first, so that Delete has a line it could remove.
    window->SelAllBtn1->click();
    QTest::keyClick(window->AggListBox, Qt::Key_Delete);
    QCOMPARE(window->AggLines().Count(), 1);
}

QTEST_MAIN(TestDragAndDrop)
#include "TestDragAndDrop.moc"
