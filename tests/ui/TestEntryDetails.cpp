// The columns beside the names (size, time stamp, sound format), sorting and filtering the view
// while the commands keep the line order.
#include "tests/support/ArchiveBuilder.h"
#include "tests/support/ArchiveReader.h"
#include "tests/support/WavFixtures.h"
#include "tests/ui/UiTestSupport.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QScrollBar>
#include <QSortFilterProxyModel>
#include <QTest>

using namespace qvuitest;
using qvui::TLinesModel;

class TestEntryDetails : public QObject {
    Q_OBJECT

private slots:
    void ColumnsOfEntriesAndFiles();
    void ColumnsFitTheirTexts();
    void SortingTheViewKeepsTheLineOrder();
    void FilterAndSelectAll_data();
    void FilterAndSelectAll();
    void RewriteUnderAFilterKeepsEveryEntry();
    void DetailsFollowAReplace();

private:
    // The fixture sounds, an entry that is no sound, and one without a time stamp.
    std::string WriteFixtureArchive(const qvtest::TTempFolder& folder);
    // A WAV file of each fixture sound; their paths.
    std::vector<std::string> WriteFixtureSounds(const qvtest::TTempFolder& folder);
    QString Cell(qvui::TListView& list, int line, int column) {
        return list.Model().data(list.Model().index(line, column), Qt::DisplayRole).toString();
    }
    TCurrentFolder Here;
};

std::string TestEntryDetails::WriteFixtureArchive(const qvtest::TTempFolder& folder) {
    qvtest::TArchiveBuilder builder;
    std::int32_t stamp = 1700000000;
    for (const qvtest::TWavKind& kind : qvtest::WavKinds()) {
        builder.Add(kind.Label + ".wav", qvtest::MakeSound(kind)).TimeStamp = stamp;
        stamp -= 86400;
    }
    const std::string text = "not a sound at all";
    builder.Add("notes.wav", qvtest::TBytes(text.begin(), text.end())).TimeStamp = 0;
    const std::string path = folder.File("sounds.agg");
    builder.WriteTo(path);
    return path;
}

std::vector<std::string> TestEntryDetails::WriteFixtureSounds(const qvtest::TTempFolder& folder) {
    std::vector<std::string> wavs;
    for (const qvtest::TWavKind& kind : qvtest::WavKinds()) {
        wavs.push_back(qvtest::WriteSound(folder, kind));
    }
    return wavs;
}

void TestEntryDetails::ColumnsOfEntriesAndFiles() {
    qvtest::TTempFolder folder;
    const std::string archive = WriteFixtureArchive(folder);
    qvtest::TTempFolder sounds;
    const std::vector<std::string> wavs = WriteFixtureSounds(sounds);
    TWindow window;
    window.Open({archive}, qvui::AggFilter);
    // The names are there as soon as the open returns; sizes and stamps come from the table.
    const std::vector<qvtest::TWavKind>& kinds = qvtest::WavKinds();
    const int count = static_cast<int>(kinds.size());
    QCOMPARE(window->AggLines().Count(), count + 1);
    QCOMPARE(Cell(*window->AggListBox, 0, TLinesModel::SizeColumn),
             QLocale().toString(static_cast<qint64>(qvtest::MakeSound(kinds[0]).size())));
    QTRY_VERIFY(window->AggListBox->Model().Details(count).HasFormat);
    for (int line = 0; line < count; ++line) {
        const qvtest::TWavKind& kind = kinds[static_cast<std::size_t>(line)];
        QCOMPARE(Cell(*window->AggListBox, line, TLinesModel::NameColumn),
                 QString::fromStdString(kind.Label + ".wav"));
        QCOMPARE(Cell(*window->AggListBox, line, TLinesModel::SizeColumn),
                 QLocale().toString(static_cast<qint64>(qvtest::MakeSound(kind).size())));
        QCOMPARE(Cell(*window->AggListBox, line, TLinesModel::FormatColumn),
                 QString::fromStdString(kind.Describe));
        QVERIFY(!Cell(*window->AggListBox, line, TLinesModel::TimeColumn).isEmpty());
    }
    QCOMPARE(Cell(*window->AggListBox, count, TLinesModel::FormatColumn), QString("not WAV"));
    QCOMPARE(Cell(*window->AggListBox, count, TLinesModel::TimeColumn), QString());
    QCOMPARE(Cell(*window->AggListBox, count, TLinesModel::SizeColumn), QString("18"));
    // Local time, in the user's short format.
    QCOMPARE(Cell(*window->AggListBox, 0, TLinesModel::TimeColumn),
             QLocale().toString(QDateTime::fromSecsSinceEpoch(1700000000), QLocale::ShortFormat));

    // The WAV list shows the same of each file.
    window.Open(wavs, qvui::WavFilter);
    qvui::TListView& wavList = *window->WavListBox;
    QCOMPARE(window->WavLines().Count(), count);
    QTRY_VERIFY(wavList.Model().Details(count - 1).HasFormat);
    for (int line = 0; line < count; ++line) {
        const std::string name = window->WavLines().Text(line);
        const qvtest::TWavKind& kind = qvtest::WavKind(name.substr(0, name.size() - 4));
        QCOMPARE(Cell(wavList, line, TLinesModel::FormatColumn),
                 QString::fromStdString(kind.Describe));
        QVERIFY(!Cell(wavList, line, TLinesModel::TimeColumn).isEmpty());
    }
}

// Right edges of the shown columns in the list's viewport, left to right.
static std::vector<int> RightEdges(qvui::TListView& list) {
    std::vector<int> edges;
    for (int column = 0; column < TLinesModel::ColumnCount; ++column) {
        if (list.isColumnHidden(column)) {
            continue; // the status, before any comparison
        }
        edges.push_back(list.header()->sectionViewportPosition(column) +
                        list.header()->sectionSize(column));
    }
    return edges;
}

// No cell of the details columns is narrower than its text (none is elided).
static void VerifyDetailsWhole(qvui::TListView& list) {
    for (int row = 0; row < list.model()->rowCount(); ++row) {
        for (int column :
             {TLinesModel::SizeColumn, TLinesModel::TimeColumn, TLinesModel::FormatColumn}) {
            const QModelIndex cell = list.model()->index(row, column);
            QVERIFY2(list.sizeHintForIndex(cell).width() <= list.header()->sectionSize(column),
                     qPrintable(cell.data().toString()));
        }
    }
}

void TestEntryDetails::ColumnsFitTheirTexts() {
    qvtest::TTempFolder folder;
    const std::string archive = WriteFixtureArchive(folder);
    qvtest::TTempFolder sounds;
    const std::vector<std::string> wavs = WriteFixtureSounds(sounds);
    TWindow window;
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.operator->()));
    window.Open({archive}, qvui::AggFilter);
    window.Open(wavs, qvui::WavFilter);
    for (qvui::TListView* list : {window->AggListBox, window->WavListBox}) {
        QTRY_VERIFY(list->Model().Details(list->Model().LineCount() - 1).HasFormat);
    }
    QApplication::processEvents(); // the widths follow the last details
    for (qvui::TListView* list : {window->AggListBox, window->WavListBox}) {
        QHeaderView& header = *list->header();
        // The view lays out its scroll range after the widths change, on a timer of its own: a
        // busy machine may not have run it yet.
        QTRY_COMPARE(RightEdges(*list).back(),
                     list->viewport()->width() + list->horizontalScrollBar()->maximum());
        // At the designed size the pane is narrower than the columns: every text of the details
        // is whole, and each column is either in the viewport or wholly a scroll away, never
        // cut at its edge; the name keeps at least its least width.
        VerifyDetailsWhole(*list);
        QVERIFY(header.sectionSize(TLinesModel::NameColumn) >= list->NameMinimum());
        const int room = list->viewport()->width();
        for (int column = 0; column < TLinesModel::ColumnCount; ++column) {
            const int left = header.sectionViewportPosition(column);
            QVERIFY2(left + header.sectionSize(column) <= room || left >= room,
                     qPrintable(QString::number(column)));
        }
        QVERIFY(header.sectionViewportPosition(TLinesModel::FormatColumn) >= room);
        QCOMPARE(RightEdges(*list).back(), room + list->horizontalScrollBar()->maximum());
    }

    // Wide enough for every column, the name takes what the details leave.
    qvui::TListView& list = *window->AggListBox;
    const int details = RightEdges(list).back() - list.header()->sectionSize(0);
    const int shortBy = details + list.NameMinimum() - list.viewport()->width();
    window->resize(window->width() + shortBy * 539 / 193 + 200, window->height());
    QTRY_COMPARE(list.horizontalScrollBar()->maximum(), 0);
    const std::vector<int> edges = RightEdges(list);
    QVERIFY(std::is_sorted(edges.begin(), edges.end()));
    QCOMPARE(edges.back(), list.viewport()->width());
    QVERIFY(list.header()->sectionSize(TLinesModel::NameColumn) > list.NameMinimum());
    VerifyDetailsWhole(list);
    // More width goes to the name alone.
    const int before = list.header()->sectionSize(TLinesModel::NameColumn);
    const int viewport = list.viewport()->width();
    window->resize(window->width() + 300, window->height());
    QTRY_VERIFY(list.viewport()->width() > viewport);
    QCOMPARE(list.header()->sectionSize(TLinesModel::NameColumn) - before,
             list.viewport()->width() - viewport);
    QCOMPARE(RightEdges(list).back(), list.viewport()->width());
}

void TestEntryDetails::SortingTheViewKeepsTheLineOrder() {
    qvtest::TTempFolder folder;
    const std::string archive = WriteFixtureArchive(folder);
    TWindow window;
    window->show();
    window.Open({archive}, qvui::AggFilter);
    const QStringList lineOrder = Lines(*window->AggListBox);
    qvui::TListView& list = *window->AggListBox;
    // A click on the heading sorts the view by size.
    QHeaderView* header = list.header();
    QTest::mouseClick(
        header->viewport(), Qt::LeftButton, {},
        QPoint(header->sectionViewportPosition(TLinesModel::SizeColumn) + 5, header->height() / 2));
    QCOMPARE(header->sortIndicatorSection(), static_cast<int>(TLinesModel::SizeColumn));
    std::vector<qint64> shownSizes;
    for (int row = 0; row < list.model()->rowCount(); ++row) {
        shownSizes.push_back(list.model()
                                 ->index(row, TLinesModel::SizeColumn)
                                 .data(TLinesModel::SortRole)
                                 .toLongLong());
    }
    QVERIFY(std::is_sorted(shownSizes.begin(), shownSizes.end()));
    QCOMPARE(list.model()->index(0, 0).data().toString(), QString("notes.wav"));
    // The commands see the lines as before: the first line shown selected is the last entry.
    QCOMPARE(Lines(list), lineOrder);
    list.selectionModel()->select(list.model()->index(0, 0),
                                  QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    QVERIFY(window->AggLines().Selected(window->AggLines().Count() - 1));
    QCOMPARE(window->AggLines().SelectedCount(), 1);
    window->ExtractBtn->click();
    QCOMPARE(window->REdit->toPlainText(), QString("Creating notes.wav\nDone"));
    QCOMPARE(ReadFile(folder.File("notes.wav")), std::string("not a sound at all"));
}

void TestEntryDetails::FilterAndSelectAll_data() {
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("shown");
    QTest::newRow("none") << ""
                          << QStringList({"Beep.wav", "beeper.wav", "music.wav", "BEEP2.WAV"});
    QTest::newRow("case ignored") << "beep" << QStringList({"Beep.wav", "beeper.wav", "BEEP2.WAV"});
    QTest::newRow("inside the name") << "SIC" << QStringList({"music.wav"});
    QTest::newRow("nothing") << "zzz" << QStringList();
}

void TestEntryDetails::FilterAndSelectAll() {
    QFETCH(QString, filter);
    QFETCH(QStringList, shown);
    qvtest::TTempFolder folder;
    qvtest::TArchiveBuilder builder;
    for (const char* name : {"Beep.wav", "beeper.wav", "music.wav", "BEEP2.WAV"}) {
        builder.Add(name, qvtest::PatternBytes(5));
        WriteFile(folder.File(name), name);
    }
    builder.WriteTo(folder.File("s.agg"));
    TWindow window;
    window->show();
    window.Open({folder.File("s.agg")}, qvui::AggFilter);
    window.Open({folder.File("music.wav"), folder.File("Beep.wav")}, qvui::WavFilter);
    window->AggListBox->selectAll(); // a selection from before the filter
    QTest::keyClicks(window->AggFilter, filter);
    QCOMPARE(Lines(*window->AggListBox), shown);
    // Lines the filter hides are no longer selected; Select All selects the shown ones.
    QCOMPARE(window->AggLines().SelectedCount(), static_cast<int>(shown.size()));
    window->DeselBtn1->click();
    window->SelAllBtn1->click();
    QCOMPARE(SelectedLines(*window->AggListBox), shown);
    QStringList selected;
    for (int line = 0; line < window->AggLines().Count(); ++line) {
        if (window->AggLines().Selected(line)) {
            selected << QString::fromStdString(window->AggLines().Text(line));
        }
    }
    QCOMPARE(selected, shown);

    // The WAV list has a filter of its own.
    QTest::keyClicks(window->WavFilter, "MUS");
    QCOMPARE(Lines(*window->WavListBox), QStringList({"music.wav"}));
    window->SelAllBtn2->click();
    QCOMPARE(window->WavLines().SelectedCount(), 1);
    window->WavFilter->clear();
    QCOMPARE(Lines(*window->WavListBox), QStringList({"Beep.wav", "music.wav"}));
    QCOMPARE(SelectedLines(*window->WavListBox), QStringList({"music.wav"}));
}

void TestEntryDetails::RewriteUnderAFilterKeepsEveryEntry() {
    qvtest::TTempFolder folder;
    qvtest::TArchiveBuilder builder;
    for (const char* name : {"a.wav", "b.wav", "c.wav"}) {
        builder.Add(name, qvtest::PatternBytes(50));
    }
    builder.WriteTo(folder.File("s.agg"));
    qvtest::TTempFolder sounds;
    WriteFile(sounds.File("b.wav"), "new b");
    TWindow window;
    window->show();
    window.Open({folder.File("s.agg")}, qvui::AggFilter);
    window.Open({sounds.File("b.wav")}, qvui::WavFilter);
    QTest::keyClicks(window->AggFilter, "b");
    window->SelAllBtn2->click();
    window->ReplaceBtn->click();

    // The replace selects every entry, the hidden ones too, and rewrites them all.
    QVERIFY(window.Messages->Texts.empty());
    const qvtest::TStoredArchive stored = qvtest::ReadStoredArchive(folder.File("s.agg"));
    QVERIFY(stored.Loaded);
    QCOMPARE(stored.Entries.size(), std::size_t(3));
    QCOMPARE(stored.Entries[0].Content, qvtest::PatternBytes(50));
    QCOMPARE(Text(stored.Entries[1].Content), std::string("new b"));
    QCOMPARE(stored.Entries[2].Content, qvtest::PatternBytes(50));
    QCOMPARE(Lines(*window->AggListBox), QStringList({"b.wav"}));
    QCOMPARE(window->AggLines().Count(), 3);
    // What the command selected stays selected where it is shown, and only there.
    QCOMPARE(window->AggLines().SelectedCount(), 1);
    QVERIFY(window->AggLines().Selected(1));
}

void TestEntryDetails::DetailsFollowAReplace() {
    qvtest::TTempFolder folder;
    const std::string archive = WriteFixtureArchive(folder);
    const qvtest::TWavKind& first = qvtest::WavKinds().front();
    const qvtest::TWavKind& other = qvtest::WavKind("pcm16-stereo-44100");
    qvtest::TTempFolder sounds;
    const std::string wav = qvtest::WriteSound(sounds, other, first.Label + ".wav");
    TWindow window;
    window.Open({archive}, qvui::AggFilter);
    window.Open({wav}, qvui::WavFilter);
    window->SelAllBtn1->click(); // a command while the formats are read
    QTRY_VERIFY(window->AggListBox->Model().Details(window->AggLines().Count() - 1).HasFormat);
    QCOMPARE(Cell(*window->AggListBox, 0, TLinesModel::FormatColumn),
             QString::fromStdString(first.Describe));

    window->SelAllBtn2->click();
    window->ReplaceBtn->click();
    // The changed format was asked about (answered Replace): it is in the log and is not told
    // again at the end.
    QCOMPARE(window.FormatQuestion->Asked.size(), std::size_t(1));
    QCOMPARE(window.Messages->Texts, std::vector<std::string>{});
    QVERIFY(window->REdit->toPlainText().startsWith("Format differs "));
    QTRY_COMPARE(Cell(*window->AggListBox, 0, TLinesModel::FormatColumn),
                 QString::fromStdString(other.Describe));
    QCOMPARE(Cell(*window->AggListBox, 0, TLinesModel::SizeColumn),
             QLocale().toString(static_cast<qint64>(qvtest::MakeSound(other).size())));
    for (int line = 1; line < window->AggLines().Count(); ++line) {
        QTRY_VERIFY(window->AggListBox->Model().Details(line).HasFormat);
    }
}

QTEST_MAIN(TestEntryDetails)
#include "TestEntryDetails.moc"
