// The window at its designed size and larger, its caption and its status line.
#include "tests/support/ArchiveBuilder.h"
#include "tests/ui/UiTestSupport.h"

#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenuBar>
#include <QTest>

using namespace qvuitest;

// Builds the main window over scripted dialogs and checks what its user would see: pane geometry
// after resizing, the least size, the caption, the selection counts and the menu fonts. Each test
// makes its own TWindow, so no window state passes from one to the next. The resizing test takes
// its rows from the _data slot of the same name and compares widgets with designed coordinates
// written as literals. The caption and status tests build archives in a temporary folder and open
// them through TWindow::Open, which triggers the Open menu item.
class TestWindowLayout : public QObject {
    Q_OBJECT

private slots:
    // Fixed before any test runs, because the expected captions and counts group thousands with a
    // comma whatever the machine's own locale is.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void PanesGrowWithTheWindow_data();
    void PanesGrowWithTheWindow();
    void NeverSmallerThanDesigned();
    void CaptionNamesTheOpenArchive();
    void StatusLineCountsTheSelection();
    void EveryMenuInTheWindowsFont();

private:
    // QtTest runs every slot on one object, so this temporary current folder serves them all until
    // that object is destroyed.
    TCurrentFolder Here;
};

void TestWindowLayout::PanesGrowWithTheWindow_data() {
    QTest::addColumn<int>("wider");
    QTest::addColumn<int>("taller");
    QTest::newRow("designed") << 0 << 0;
    // 301 and 539 divide evenly by neither two nor three, so a layout that lost the remainder when
    // sharing out the width would fail the sum of the pane widths.
    QTest::newRow("wider") << 301 << 0;
    QTest::newRow("taller") << 0 << 250;
    QTest::newRow("both") << 539 << 97;
}

void TestWindowLayout::PanesGrowWithTheWindow() {
    QFETCH(int, wider);
    QFETCH(int, taller);
    TWindow window;
    window->show();
    QWidget* client = window->centralWidget();
    window->resize(window->size() + QSize(wider, taller));
    // A resize may reach the central widget only after events are handled, so this waits; the
    // geometries below are read once it has settled.
    QTRY_COMPARE(client->size(), QSize(TForm1::ClientWidth + wider, TForm1::ClientHeight + taller));

    const QRect agg = window->AggListBox->geometry();
    const QRect wav = window->WavListBox->geometry();
    const QRect log = window->REdit->geometry();
    // The panes take all the extra width between them and all the extra height.
    QCOMPARE(agg.width() + wav.width() + log.width(), 193 + 161 + 185 + wider);
    for (const QRect& pane : {agg, wav, log}) {
        QCOMPARE(pane.top(), 72);
        QCOMPARE(pane.height(), 353 + taller);
    }
    QCOMPARE(agg.left(), 24);
    // QRect::right() is the last pixel inside, hence the + 1. As designed the log pane starts at
    // 520 and is 185 wide, so it ends before 705, and the margin to its right must not change.
    QCOMPARE(client->width() - (log.right() + 1), TForm1::ClientWidth - 705);
    // The buttons between the lists keep their distances from them; those under a pane stay
    // under its middle, as far from the bottom as designed.
    for (QWidget* button :
         {window->ExtractBtn, window->ExtractToBtn, window->ReplaceBtn, window->NewBtn}) {
        // The designed list ends before 24 + 193 = 217 and the button starts at 240, a gap of 23;
        // the gap on the other side is 21.
        QCOMPARE(button->x() - (agg.right() + 1), 240 - 217);
        QCOMPARE(wav.left() - (button->geometry().right() + 1), 336 - 315);
    }
    const auto underMiddle = [&](QWidget* button, const QRect& pane, int designedLeft,
                                 int designedPaneLeft, int designedPaneWidth, int designedTop) {
        // Offsets between the two middles are doubled to stay in whole numbers. For left 72 in a
        // pane at 24 that is 193 wide, this gives 96 + button width - 193.
        const int designedOffset =
            2 * (designedLeft - designedPaneLeft) + button->width() - designedPaneWidth;
        // A pane that grows by an odd number of pixels has its middle on a half pixel; the
        // tolerance of 1 in doubled units allows just that half.
        QVERIFY2(std::abs(2 * (button->x() - pane.left()) + button->width() - pane.width() -
                          designedOffset) <= 1,
                 qPrintable(button->objectName()));
        // With 97 pixels of extra height, a button designed at 440 must stand at 537.
        QCOMPARE(client->height() - button->y(), TForm1::ClientHeight - designedTop);
    };
    underMiddle(window->SelAllBtn1, agg, 72, 24, 193, 440);
    underMiddle(window->DeselBtn1, agg, 72, 24, 193, 472);
    underMiddle(window->SelAllBtn2, wav, 376, 336, 161, 440);
    underMiddle(window->DeselBtn2, wav, 376, 336, 161, 472);
    underMiddle(window->ClearBtn, log, 568, 520, 185, 448);
    // The filters stand above their lists and are as wide as they grow.
    QCOMPARE(window->WavFilter->x(), wav.x());
    QCOMPARE(window->WavFilter->width(), wav.width());
    QVERIFY(window->AggFilter->geometry().bottom() < window->AggFileLabel->y());
    // Only direct children have their geometry in the client's own coordinates; deeper ones are
    // placed relative to their parents.
    for (QWidget* control : client->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        QVERIFY2(client->rect().contains(control->geometry()), qPrintable(control->objectName()));
    }
}

void TestWindowLayout::NeverSmallerThanDesigned() {
    TWindow window;
    window->show();
    window->resize(300, 200);
    QCoreApplication::processEvents();
    QVERIFY(window->centralWidget()->width() >= TForm1::ClientWidth);
    QVERIFY(window->centralWidget()->height() >= TForm1::ClientHeight);
    // Stricter than the two checks above: the pane must have exactly its designed place, not
    // merely enough room.
    QCOMPARE(window->AggListBox->geometry(), QRect(24, 72, 193, 353));
}

void TestWindowLayout::CaptionNamesTheOpenArchive() {
    qvtest::TTempFolder folder;
    // Returns the path it wrote, so that a call can stand directly in the list of files to open.
    const auto archive = [&](const char* name, int entries) {
        qvtest::TArchiveBuilder builder;
        for (int i = 0; i < entries; ++i) {
            builder.Add("s" + std::to_string(i) + ".wav", qvtest::PatternBytes(3));
        }
        builder.WriteTo(folder.File(name));
        return folder.File(name);
    };
    TWindow window;
    QCOMPARE(window->windowTitle(), QString("Quorvane Sound File Editor 1.02"));
    // Four digits are the fewest that show the thousands separator; the single entry below checks
    // the singular word.
    window.Open({archive("sounds.agg", 4000)}, qvui::AggFilter);
    QCOMPARE(window->windowTitle(),
             QString("Quorvane Sound File Editor 1.02 - sounds.agg (4,000 entries)"));
    window.Open({archive("one.agg", 1)}, qvui::AggFilter);
    QCOMPARE(window->windowTitle(), QString("Quorvane Sound File Editor 1.02 - one.agg (1 entry)"));
    // A damaged archive leaves nothing open.
    qvuitest::WriteFile(folder.File("bad.agg"), std::string(40, '\xFF'));
    window.Open({folder.File("bad.agg")}, qvui::AggFilter);
    QCOMPARE(window->windowTitle(), QString("Quorvane Sound File Editor 1.02"));
}

namespace {
// Whether every line of the label's text shows whole in it.
bool ShowsWhole(const QLabel& label) {
    const QFontMetrics metrics(label.font());
    const QStringList lines = label.text().split('\n');
    for (const QString& line : lines) {
        // Each line is measured alone, against the room left inside the label's frame and margins.
        if (metrics.horizontalAdvance(line) > label.contentsRect().width()) {
            return false;
        }
    }
    return static_cast<int>(lines.size()) * metrics.lineSpacing() <= label.contentsRect().height();
}
} // namespace

// At the designed size, with the widest counts that a large archive gives.
void TestWindowLayout::StatusLineCountsTheSelection() {
    qvtest::TTempFolder folder;
    qvtest::TArchiveBuilder builder;
    for (int i = 0; i < 100000; ++i) {
        builder.Add("s" + std::to_string(i) + ".wav", qvtest::PatternBytes(3));
    }
    builder.WriteTo(folder.File("s.agg"));
    WriteFile(folder.File("a.wav"), "a");
    WriteFile(folder.File("b.wav"), "b");
    TWindow window;
    window->show();
    window.Open({folder.File("s.agg")}, qvui::AggFilter);
    window.Open({folder.File("a.wav"), folder.File("b.wav")}, qvui::WavFilter);
    QCOMPARE(window->StatusLine->text(), QString("0 of 100,000 entries,\n0 of 2 WAV files"));
    window->SelAllBtn1->click();
    // Item views take mouse events on their viewport, and visualRect is in its coordinates. The
    // click selects the second WAV row.
    QTest::mouseClick(
        window->WavListBox->viewport(), Qt::LeftButton, {},
        window->WavListBox->visualRect(window->WavListBox->model()->index(1, 0)).center());
    QCOMPARE(window->StatusLine->text(), QString("100,000 of 100,000 entries,\n1 of 2 WAV files"));
    QVERIFY2(ShowsWhole(*window->StatusLine), qPrintable(window->StatusLine->text()));
    // Deselecting in the archive list must leave the WAV count at 1.
    window->DeselBtn1->click();
    QCOMPARE(window->StatusLine->text(), QString("0 of 100,000 entries,\n1 of 2 WAV files"));
}

void TestWindowLayout::EveryMenuInTheWindowsFont() {
    TWindow window;
    window->show();
    const QList<QAction*> menus = window->MainMenu1->actions();
    // Without this, the loop would pass on an empty menu bar.
    QVERIFY(menus.size() >= 3);
    for (const QAction* item : menus) {
        QVERIFY(item->menu() != nullptr);
        QVERIFY2(item->menu()->font() == window->font(), qPrintable(item->text()));
    }
}

QTEST_MAIN(TestWindowLayout)
#include "TestWindowLayout.moc"
