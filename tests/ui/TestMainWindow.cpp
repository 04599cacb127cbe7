// The window as it starts, the selection and clear commands, and how a command holds the
// window while it runs.
#include "tests/support/ArchiveBuilder.h"
#include "tests/ui/UiTestSupport.h"

#include <QAbstractButton>
#include <QAction>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

using namespace qvuitest;

// Drives the real main window and checks its start state, its controls, the selection and clear
// commands, and how a running command locks the window. Every test builds its own TWindow, which
// gives the form through its arrow and holds the dialog, message, error and question boxes as
// members that record what they were shown. Commands are started by clicks, menu actions or
// window.Open, and the results are read from the list boxes, the event log and those records.
// Selection flags set through the line lists reach the widgets only after processEvents, so tests
// that read the widget run it first.
class TestMainWindow : public QObject {
    Q_OBJECT

private slots:
    void CaptionSizeAndPlace();
    void Controls_data();
    void Controls();
    void PictureButtonsSitOnTheControlBar();
    void PictureButtonsRunTheMenuCommands();
    void TabOrder();
    void FileMenuAtStart();
    void SelectionButtons_data();
    void SelectionButtons();
    void SelectionButtonsOnEmptyLists();
    void LineFlagsReachTheWidget();
    void ClearAll();
    void CommandHoldsTheWindow();
    void ProgressFollowsTheLog();
    void FailureInHandlerGoesToErrorBox();

private:
    TCurrentFolder Here; // keeps the settings file of these windows out of the way
};

void TestMainWindow::CaptionSizeAndPlace() {
    TWindow window;
    window->show();
    QCOMPARE(window->windowTitle(), QString("Quorvane Sound File Editor 1.02"));
    QCOMPARE(window->objectName(), QString("Form1"));
    // The client area below the menu is what a usual frame leaves of 741 x 545.
    const QWidget* client = window->centralWidget();
    QCOMPARE(client->size(), QSize(TForm1::ClientWidth, TForm1::ClientHeight));
    // The bounds leave less than 20 pixels for the side borders together, and less than 70 for
    // title bar, menu and lower border.
    QVERIFY(TForm1::OuterWidth - TForm1::ClientWidth < 20);
    QVERIFY(TForm1::OuterHeight - TForm1::ClientHeight < 70);
    // Geometry is relative to the parent, so only direct children can be held against the client
    // rectangle.
    for (const QWidget* control : client->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        // Controls hidden on purpose are skipped, since they may lie anywhere until they are
        // shown.
        if (control->isVisibleTo(window.Form.get())) {
            QVERIFY2(client->rect().contains(control->geometry()),
                     qPrintable(control->objectName()));
        }
    }
    // Centred on the desktop by its outer size.
    const QRect desktop = window->screen()->availableGeometry();
    // The centre comes from the designed outer size and not from the size of the actual frame, so
    // a desktop with thicker or thinner borders doesn't move it.
    const QPoint outerCentre =
        window->frameGeometry().topLeft() + QPoint(TForm1::OuterWidth / 2, TForm1::OuterHeight / 2);
    // Halving odd sizes rounds, so one pixel off in each direction is let through: 1 + 1 = 2.
    QVERIFY((outerCentre - desktop.center()).manhattanLength() <= 2);
    QVERIFY(window->AggListBox->count() == 0 && window->WavListBox->count() == 0);
    QCOMPARE(window->REdit->toPlainText(), QString());
    QVERIFY(!window->Progress->isVisible());
}

void TestMainWindow::Controls_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("hint");
    // The name serves twice, as the label of the row in the test output and as the object name
    // that Controls looks up. A text given for a control that is neither a button nor a label
    // isn't compared, so the lists and the bar pass an empty one.
    const auto row = [](const char* name, QRect geometry, const char* text, const char* hint) {
        QTest::newRow(name) << QString(name) << geometry << QString(text) << QString(hint);
    };
    row("AggFileLabel", QRect(72, 48, 97, 13), "WAV files in .agg file", "");
    row("WavLabel", QRect(392, 48, 46, 13), "WAV files", "");
    row("LogLabel", QRect(584, 48, 49, 13), "Event Log", "");
    row("AggListBox", QRect(24, 72, 193, 353), "", "");
    row("WavListBox", QRect(336, 72, 161, 353), "", "");
    row("REdit", QRect(520, 72, 185, 353), "", "");
    row("SelAllBtn1", QRect(72, 440, 89, 17), "&Select All", "");
    row("DeselBtn1", QRect(72, 472, 89, 17), "&Deselect All", "Clear all selected files");
    row("ExtractBtn", QRect(240, 120, 75, 25), "&Extract Files", "Extract files from agg file");
    row("ReplaceBtn", QRect(240, 184, 75, 25), "&Replace Files",
        "Replace existing wav files in agg file");
    row("NewBtn", QRect(240, 248, 75, 25), "Add &New Files", "Insert new wav files in agg file");
    row("SelAllBtn2", QRect(376, 440, 89, 17), "Select &All", "");
    row("DeselBtn2", QRect(376, 472, 89, 17), "Deselec&t All", "Clear all selected files");
    row("ClearBtn", QRect(568, 448, 89, 17), "&Clear All", "");
    // Positions count from the parent, and the three picture buttons below are children of this
    // bar. OpenBtn at 11, 2 in a bar at 24, 8 therefore lies at 35, 10 in the bar's own parent.
    row("ControlBar1", QRect(24, 8, 113, 33), "", "");
    // The hints name the shortcuts of their commands.
    row("OpenBtn", QRect(11, 2, 23, 22), "", "Open a file (Ctrl+O)");
    row("SaveBtn", QRect(47, 2, 23, 22), "", "Save Information (Ctrl+S)");
    row("ExitBtn", QRect(83, 2, 23, 22), "", "Exit Program (Ctrl+Q)");
}

void TestMainWindow::Controls() {
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    QFETCH(QString, text);
    QFETCH(QString, hint);
    TWindow window;
    // The search goes down through all levels, so it finds the buttons inside the control bar as
    // well as the controls beside it.
    const QWidget* control = window->findChild<QWidget*>(name);
    QVERIFY(control != nullptr);
    if (const auto* label = qobject_cast<const QLabel*>(control)) {
        // A label is as wide as its text needs, at least as designed.
        QCOMPARE(label->pos(), geometry.topLeft());
        QCOMPARE(label->height(), geometry.height());
        // WavLabel is designed 46 wide: a font that needs 60 makes 60 the expected width, one that
        // needs 40 leaves it at 46.
        QCOMPARE(label->width(), std::max(geometry.width(), label->sizeHint().width()));
    } else {
        QCOMPARE(control->geometry(), geometry);
    }
    // The hint is compared for controls without one too, so a stray tool tip on a list fails its
    // row.
    QCOMPARE(control->toolTip(), hint);
    // Tool buttons are abstract buttons as well, so the picture buttons must have an empty text.
    if (const auto* button = qobject_cast<const QAbstractButton*>(control)) {
        QCOMPARE(button->text(), text);
    } else if (const auto* label = qobject_cast<const QLabel*>(control)) {
        QCOMPARE(label->text(), text);
    }
}

void TestMainWindow::PictureButtonsSitOnTheControlBar() {
    TWindow window;
    for (QToolButton* button : {window->OpenBtn, window->SaveBtn, window->ExitBtn}) {
        QCOMPARE(button->parentWidget(), static_cast<QWidget*>(window->ControlBar1));
        QVERIFY(!button->icon().isNull());
        // Without focus of their own the picture buttons leave it where it was when clicked, and
        // they stay out of the sequence that TabOrder checks.
        QCOMPARE(button->focusPolicy(), Qt::NoFocus);
    }
    // Copies of one icon share a cache key, so the same picture set on both buttons would be
    // caught here.
    QVERIFY(window->OpenBtn->icon().cacheKey() != window->SaveBtn->icon().cacheKey());
}

void TestMainWindow::PictureButtonsRunTheMenuCommands() {
    // A folder of its own takes the place of the shared one here, because this test reads back the
    // log and the settings file. Left in the shared folder, the settings would be found by windows
    // of other tests, and FileMenuAtStart needs a start without them.
    TCurrentFolder here;
    qvtest::TTempFolder folder;
    WriteFile(folder.File("a.wav"), "a");
    TWindow window;
    window->show();
    // The answer is queued before the click, because the click runs the whole command and asks the
    // dialog for it at once.
    window.Dialog->Choices.push_back({{folder.File("a.wav")}, qvui::WavFilter});
    QTest::mouseClick(window->OpenBtn, Qt::LeftButton);
    QCOMPARE(Lines(*window->WavListBox), QStringList({"a.wav"}));

    window->EventLog().AddLine("Done");
    QTest::mouseClick(window->SaveBtn, Qt::LeftButton);
    // The file is compared byte for byte: the single log line is followed by a carriage return and
    // a line feed on every platform.
    QCOMPARE(ReadFile(here.Folder.File("Events.log")), std::string("Done\r\n"));

    // Exit comes last because it closes the window. The settings file then holds the one recent
    // path, which for WAV files is the folder with a pattern and not the name of the chosen file.
    QTest::mouseClick(window->ExitBtn, Qt::LeftButton);
    QVERIFY(!window->isVisible());
    QCOMPARE(ReadFile(here.Folder.File("ViRedUviv.ini")), folder.Prefix() + "*.wav\r\n");
}

void TestMainWindow::TabOrder() {
    TWindow window;
    QStringList order;
    QWidget* widget = window->AggListBox;
    // The focus chain is a ring, so the walk ends when it meets its first widget again. The
    // condition is tested after the body because it would already stop the loop at the start.
    do {
        // The chain also holds widgets that Tab passes over. Those without the tab focus bit,
        // those belonging to another top-level window and the disabled ones are left out.
        if ((widget->focusPolicy() & Qt::TabFocus) && widget->window() == window.Form.get() &&
            widget->isEnabled()) {
            order << widget->objectName();
        }
        widget = widget->nextInFocusChain();
    } while (widget != window->AggListBox);
    // The list views' scroll bars and viewports take no focus of their own.
    QCOMPARE(order, QStringList({"AggListBox", "SelAllBtn1", "ExtractBtn", "REdit", "WavListBox",
                                 "ReplaceBtn", "SelAllBtn2", "NewBtn", "DeselBtn1", "DeselBtn2",
                                 "ClearBtn", "AggFilter", "WavFilter", "ExtractToBtn"}));
}

void TestMainWindow::FileMenuAtStart() {
    TWindow window;
    // File, the Archive menu of the commands on whole archives, then the Edit menu.
    QCOMPARE(window->MainMenu1->actions().size(), 3);
    QCOMPARE(window->File1->title(), QString("&File"));
    QCOMPARE(window->MainMenu1->actions()[1]->text(), QString("Arc&hive"));
    QCOMPARE(window->MainMenu1->actions()[2]->text(), QString("Ed&it"));
    QStringList names;
    QStringList shown;
    // Hidden items go into the names but not into the shown texts, so the ten actions of the menu
    // give only four shown entries.
    for (const QAction* item : window->File1->actions()) {
        names << item->objectName();
        if (item->isVisible()) {
            shown << (item->isSeparator() ? QString("-") : item->text());
        }
    }
    // With no settings file: Open, Save, Exit and the separator, the recent items after them.
    QCOMPARE(names, QStringList({"Open1", "Save1", "Exit1", "N1", "fn0", "fn1", "fn2", "fn3", "fn4",
                                 "fn5"}));
    QCOMPARE(shown, QStringList({"&Open", "&Save", "E&xit", "-"}));
    // The recent items start at index 4, behind the three commands and the separator.
    for (int i = 0; i < 6; ++i) {
        QCOMPARE(window->File1->actions()[4 + i]->objectName(), QString("fn%1").arg(i));
    }
    QStringList archive;
    for (const QAction* item : window->Archive1->actions()) {
        archive << (item->isSeparator() ? QString("-") : item->text());
    }
    QCOMPARE(archive, QStringList({"&New", "New &like the open archive", "-", "&Verify", "-",
                                   "&Compare with...", "E&xport changes...", "&Apply mod...",
                                   "Re&move mod..."}));
    // Dropping the menu down with no recent paths shows no recent item.
    window.DropDownFileMenu();
    // An empty recent slot must lose its shortcut as well as its place in the menu, so that no key
    // stands for a path that isn't there.
    for (QAction* item :
         {window->fn0, window->fn1, window->fn2, window->fn3, window->fn4, window->fn5}) {
        QVERIFY(!item->isVisible());
        QVERIFY(item->shortcut().isEmpty());
    }
}

void TestMainWindow::SelectionButtons_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("onAggList");
    QTest::addColumn<bool>("selects");
    QTest::newRow("SelAllBtn1") << "SelAllBtn1" << true << true;
    QTest::newRow("DeselBtn1") << "DeselBtn1" << true << false;
    QTest::newRow("SelAllBtn2") << "SelAllBtn2" << false << true;
    QTest::newRow("DeselBtn2") << "DeselBtn2" << false << false;
}

void TestMainWindow::SelectionButtons() {
    QFETCH(QString, button);
    QFETCH(bool, onAggList);
    QFETCH(bool, selects);
    TWindow window;
    // Both lists get the names in the same order, but the archive list keeps it (c, a, b) while
    // the WAV list sorts (a, b, c). Index 1 in the first is thus a.wav, and index 2 in the second
    // is c.wav.
    for (const char* name : {"c.wav", "a.wav", "b.wav"}) {
        window->AggLines().Add(name);
        window->WavLines().AddLine(name, "/w/");
    }
    window->AggLines().SetSelected(1, true);
    window->WavLines().SetSelected(2, true);
    QCoreApplication::processEvents(); // the flags reach the widgets
    // Each list starts with one of three lines selected, so both selecting all and deselecting all
    // make a visible difference.
    const QStringList aggBefore = SelectedLines(*window->AggListBox);
    const QStringList wavBefore = SelectedLines(*window->WavListBox);
    QCOMPARE(aggBefore, QStringList({"a.wav"}));
    QCOMPARE(wavBefore, QStringList({"c.wav"}));

    QTest::mouseClick(window->findChild<QPushButton*>(button), Qt::LeftButton);

    qvui::TListView* target = onAggList ? window->AggListBox : window->WavListBox;
    qvui::TListView* other = onAggList ? window->WavListBox : window->AggListBox;
    QCOMPARE(SelectedLines(*target), selects ? Lines(*target) : QStringList());
    // The list on the other side must keep its single selected line, which shows that a button is
    // tied to one list only.
    QCOMPARE(SelectedLines(*other), onAggList ? wavBefore : aggBefore);
    QVERIFY(window.Messages->Texts.empty());
}

void TestMainWindow::SelectionButtonsOnEmptyLists() {
    TWindow window;
    for (QPushButton* button :
         {window->SelAllBtn1, window->DeselBtn1, window->SelAllBtn2, window->DeselBtn2}) {
        button->click();
    }
    // Counts are never negative, so a sum of zero means that both lists are empty.
    QCOMPARE(window->AggListBox->count() + window->WavListBox->count(), 0);
    QVERIFY(window.Messages->Texts.empty() && window.Errors->Texts.empty());
}

void TestMainWindow::LineFlagsReachTheWidget() {
    TWindow window;
    for (int i = 0; i < 6; ++i) {
        window->AggLines().Add("n" + std::to_string(i));
    }
    QCoreApplication::processEvents(); // the lines reach the view
    window->AggListBox->selectAll();   // as the user does
    window->AggLines().SetSelected(1, false);
    window->AggLines().SetSelected(4, false);
    window->AggLines().SetSelected(4, true);
    // Read back at once, before the widget shows them.
    QVERIFY(window->AggLines().Selected(0) && !window->AggLines().Selected(1) &&
            window->AggLines().Selected(4));
    // A line added meanwhile keeps the flags where they belong.
    window->AggLines().Add("n6");
    QCoreApplication::processEvents();
    // The new line n6 arrives unselected and moves no flag of the others, though it was added
    // while changes were still waiting.
    QCOMPARE(SelectedLines(*window->AggListBox), QStringList({"n0", "n2", "n3", "n4", "n5"}));
    // Selecting 6 and dropping 0 turns n0, n2 to n5 into n2 to n6.
    window->AggLines().SetSelected(6, true);
    window->AggLines().SetSelected(0, false);
    QCoreApplication::processEvents();
    QCOMPARE(SelectedLines(*window->AggListBox), QStringList({"n2", "n3", "n4", "n5", "n6"}));
    // Deselect All drops flags not yet shown.
    window->AggLines().SetSelected(1, true);
    window->DeselBtn1->click();
    QCoreApplication::processEvents();
    QCOMPARE(SelectedLines(*window->AggListBox), QStringList());
    QVERIFY(!window->AggLines().Selected(1));
}

void TestMainWindow::ClearAll() {
    TWindow window;
    window->ClearBtn->click(); // on an empty log
    QCOMPARE(window->EventLog().LineCount(), 0);

    window->EventLog().AddLine("Creating a.wav");
    window->EventLog().AddLine("Done");
    window->show();
    window->REdit->setFocus();
    // The cursor goes to the end first, so that Return opens a new line below the logged ones
    // instead of splitting one.
    window->REdit->moveCursor(QTextCursor::End);
    QTest::keyClick(window->REdit, Qt::Key_Return);
    QTest::keyClicks(window->REdit, "typed by the user");
    // Two logged lines and one typed line make three: the count takes in whatever stands in the
    // edit, and Clear All has to remove both kinds.
    QCOMPARE(window->EventLog().LineCount(), 3);

    QTest::mouseClick(window->ClearBtn, Qt::LeftButton);
    QCOMPARE(window->EventLog().LineCount(), 0);
    QCOMPARE(window->REdit->toPlainText(), QString());
}

void TestMainWindow::CommandHoldsTheWindow() {
    qvtest::TTempFolder folder;
    const std::string damaged = folder.File("damaged.agg");
    // Forty bytes of 0xFF are no valid archive, so Open reports damage. That message is the moment
    // at which the test can look at a command still running.
    WriteFile(damaged, std::string(40, '\xFF'));
    TWindow window;
    window->show();
    // With one line in the WAV list a click on Select All would have something to select. The
    // empty selection checked later therefore proves that the click was ignored.
    window->WavLines().AddLine("a.wav", folder.Prefix());

    bool held = false;
    // This runs while the message is up, in the middle of window.Open, so it has to be set before
    // that call.
    window.Messages->WhileShown = [&] {
        held =
            !window->SelAllBtn2->isEnabled() && !window->ControlBar1->isEnabled() && window->Busy();
        // A click meanwhile is no command; closing asks whether to cancel and quit (No).
        QTest::mouseClick(window->SelAllBtn2, Qt::LeftButton);
        // A close event starts out accepted, so finding it not accepted afterwards means that the
        // window refused it.
        QCloseEvent close;
        QApplication::sendEvent(window.Form.get(), &close);
        held = held && !close.isAccepted();
    };
    window.Open({damaged}, qvui::AggFilter);

    QCOMPARE(window.Messages->Texts.size(), std::size_t(1));
    // The flag is set only inside the callback, so this also fails if no message was ever shown.
    QVERIFY(held);
    // There is exactly one question, from the close event; the ignored click asked nothing.
    QCOMPARE(window.Questions->Questions,
             std::vector<std::string>{"A command is running. Cancel it and quit?"});
    QCOMPARE(SelectedLines(*window->WavListBox), QStringList());
    QVERIFY(window->isVisible());
    // Once the command is over the controls must come back, or the window would stay locked.
    QVERIFY(window->SelAllBtn2->isEnabled() && window->ControlBar1->isEnabled());
    QVERIFY(!window->Busy());
}

void TestMainWindow::ProgressFollowsTheLog() {
    qvtest::TTempFolder folder;
    qvtest::TArchiveBuilder builder;
    builder.Add("a.wav", qvtest::PatternBytes(100));
    builder.Add("b.wav", qvtest::PatternBytes(9000));
    builder.Add("c.wav", qvtest::PatternBytes(10));
    builder.WriteTo(folder.File("s.agg"));
    TWindow window;
    window->show();
    window.Open({folder.File("s.agg")}, qvui::AggFilter);
    window->SelAllBtn1->click();

    // The spy is attached after opening and selecting, so it records only the steps of the
    // extraction.
    QSignalSpy steps(window->Progress, &QProgressBar::valueChanged);
    bool shownWhileRunning = false;
    // Every change overwrites the flag, so the last step decides: the bar must still be visible
    // when it reaches its final value.
    connect(window->Progress, &QProgressBar::valueChanged, this,
            [&] { shownWhileRunning = window->Progress->isVisible(); });
    window->ExtractBtn->click();

    // From 0 up to the six lines of three entries, a step a few times a second at most.
    QCOMPARE(window->EventLog().LineCount(), 6);
    // The values 0 to 6 are seven at most, and the signal comes only when the value changes. The
    // first and the last must be there, which makes at least two; those between may be skipped.
    QVERIFY(steps.size() >= 2 && steps.size() <= 7);
    QCOMPARE(steps.first().at(0).toInt(), 0);
    QCOMPARE(steps.last().at(0).toInt(), 6);
    QVERIFY(shownWhileRunning);
    QVERIFY(!window->Progress->isVisible());
}

void TestMainWindow::FailureInHandlerGoesToErrorBox() {
    qvtest::TTempFolder folder;
    // The archive gets a folder of its own inside the temporary one, so that it can be removed
    // while the outer folder stays.
    std::filesystem::create_directory(folder.Path() / "gone");
    const std::string archive = folder.File("gone/s.agg");
    qvtest::TArchiveBuilder builder;
    builder.Add("a.wav", qvtest::PatternBytes(10));
    builder.WriteTo(archive);
    TWindow window;
    window.Open({archive}, qvui::AggFilter);
    // Windows keeps a folder while a file in it is open: the reader of the entries' details
    // may still hold the archive for a moment.
    const auto removed = [&folder] {
        // With an error code the removal doesn't throw, so a failed try just returns false.
        // Removing a folder already gone is no error either.
        std::error_code removal;
        std::filesystem::remove_all(folder.Path() / "gone", removal);
        return !removal;
    };
    // The check is repeated with events processed in between until it succeeds or the time limit
    // of the macro runs out.
    QTRY_VERIFY(removed());

    // The folder of the open archive is gone, so Save fails. The failure must end up in the error
    // box, once, with the folder's path in its text.
    window->Save1->trigger();
    QCOMPARE(window.Errors->Texts.size(), std::size_t(1));
    QVERIFY(QString::fromStdString(window.Errors->Texts[0]).contains(folder.File("gone").c_str()));
    // The window goes on.
    QVERIFY(!window->Busy() && window->centralWidget()->isEnabled());
    // The names were read when the archive was opened, so selecting still works with the file
    // itself gone.
    window->SelAllBtn1->click();
    QCOMPARE(SelectedLines(*window->AggListBox), QStringList({"a.wav"}));
}

QTEST_MAIN(TestMainWindow)
#include "TestMainWindow.moc"
