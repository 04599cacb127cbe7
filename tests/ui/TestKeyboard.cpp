// The window's shortcuts, Ctrl+A in the lists, F5, and Tab through the event log.
#include "tests/support/ArchiveBuilder.h"
#include "tests/ui/UiTestSupport.h"

#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace qvuitest;

class TestKeyboard : public QObject {
    Q_OBJECT

private slots:
    void MenuShortcuts_data();
    void MenuShortcuts();
    void CtrlASelectsTheShownLinesOfAList();
    void F5ReloadsFromDisk();
    void TabLeavesTheEventLog();
    void ButtonAcceleratorsActAtTheFirstPress_data();
    void ButtonAcceleratorsActAtTheFirstPress();
    void KeysWorkAgainAfterABox_data();
    void KeysWorkAgainAfterABox();
    void AcceleratorsActInAWindowThatIsNotActive();

private:
    TCurrentFolder Here;
};

void TestKeyboard::MenuShortcuts_data() {
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("done");
    // The second column picks the branch in MenuShortcuts; whatever is neither open nor save ends
    // in the check for exit.
    QTest::newRow("Ctrl+O opens") << "Ctrl+O"
                                  << "open";
    QTest::newRow("Ctrl+S saves") << "Ctrl+S"
                                  << "save";
    QTest::newRow("Ctrl+Q exits") << "Ctrl+Q"
                                  << "exit";
}

void TestKeyboard::MenuShortcuts() {
    QFETCH(QString, keys);
    QFETCH(QString, done);
    // A folder for this row alone, declared before the window so that it outlives it.
    TCurrentFolder here;
    TWindow window;
    window->show();
    QVERIFY(QTest::qWaitForWindowActive(window.Form.get()));
    window->EventLog().AddLine("Done");
    window->AggListBox->setFocus();
    QTest::keySequence(window.Form.get(), QKeySequence(keys));
    if (done == "open") {
        // No choice is queued, so the dialog counts as cancelled; that it ran once is the whole
        // proof.
        QCOMPARE(window.Dialog->Runs.size(), std::size_t(1));
    } else if (done == "save") {
        // The whole file is compared, so an extra line or a bare LF as line end would fail.
        QCOMPARE(ReadFile(here.Folder.File("Events.log")), std::string("Done\r\n"));
    } else {
        QVERIFY(!window->isVisible());
    }
}

void TestKeyboard::CtrlASelectsTheShownLinesOfAList() {
    qvtest::TTempFolder folder;
    qvtest::TArchiveBuilder builder;
    for (const char* name : {"one.wav", "two.wav", "three.wav"}) {
        builder.Add(name, qvtest::PatternBytes(4));
    }
    builder.WriteTo(folder.File("s.agg"));
    WriteFile(folder.File("w.wav"), "w");
    TWindow window;
    window->show();
    QVERIFY(QTest::qWaitForWindowActive(window.Form.get()));
    window.Open({folder.File("s.agg")}, qvui::AggFilter);
    window.Open({folder.File("w.wav")}, qvui::WavFilter);
    // The filter hides one.wav, the one name without a t, and leaves two lines for Ctrl+A to take.
    QTest::keyClicks(window->AggFilter, "t");
    window->AggListBox->setFocus();
    QTest::keyClick(window->AggListBox, Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(SelectedLines(*window->AggListBox), QStringList({"two.wav", "three.wav"}));
    QCOMPARE(window->AggLines().SelectedCount(), 2);
    QCOMPARE(window->WavLines().SelectedCount(), 0); // only the list that has the focus
}

void TestKeyboard::F5ReloadsFromDisk() {
    qvtest::TTempFolder folder;
    // Writes to the same path at each call, so the second call replaces the archive while the
    // window has it open.
    const auto write = [&](std::vector<const char*> names) {
        qvtest::TArchiveBuilder builder;
        for (const char* name : names) {
            builder.Add(name, qvtest::PatternBytes(4));
        }
        builder.WriteTo(folder.File("s.agg"));
    };
    write({"a.wav"});
    TWindow window;
    window->show();
    QVERIFY(QTest::qWaitForWindowActive(window.Form.get()));
    QTest::keyClick(window.Form.get(), Qt::Key_F5); // nothing open: nothing to do
    QVERIFY(window.Messages->Texts.empty() && window.Dialog->Runs.empty());
    window.Open({folder.File("s.agg")}, qvui::AggFilter);
    write({"a.wav", "b.wav"}); // another program changed it
    window->AggListBox->setFocus();
    QTest::keyClick(window->AggListBox, Qt::Key_F5);
    QCOMPARE(Lines(*window->AggListBox), QStringList({"a.wav", "b.wav"}));
    // The caption carries the entry count, which has to go from 1 to 2 with the list.
    QVERIFY(window->windowTitle().endsWith("s.agg (2 entries)"));
    QVERIFY(window.Messages->Texts.empty());
    QCOMPARE(window.Dialog->Runs.size(), std::size_t(1)); // the Open before; F5 asks nothing
}

void TestKeyboard::TabLeavesTheEventLog() {
    TWindow window;
    window->show();
    QVERIFY(QTest::qWaitForWindowActive(window.Form.get()));
    window->EventLog().AddLine("Done");
    window->REdit->setFocus();
    QTest::keyClick(window->REdit, Qt::Key_Tab);
    // The QTRY form handles events until the focus has moved or time runs out. The cast gives both
    // sides the one type that the comparison needs.
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(window->WavListBox));
    // Qt reports Shift+Tab as a key of its own, Key_Backtab, with the Shift modifier still set.
    QTest::keyClick(window->WavListBox, Qt::Key_Backtab, Qt::ShiftModifier);
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(window->REdit));
    QTest::keyClick(window->REdit, Qt::Key_Backtab, Qt::ShiftModifier);
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(window->ExtractBtn));
    QCOMPARE(window->REdit->toPlainText(), QString("Done")); // no tab character went in
}

void TestKeyboard::ButtonAcceleratorsActAtTheFirstPress_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<char>("letter");
    // The letter has to be the capital of the one marked with & in the button's text.
    QTest::newRow("Alt+S Select All") << "SelAllBtn1" << 'S';
    QTest::newRow("Alt+D Deselect All") << "DeselBtn1" << 'D';
    QTest::newRow("Alt+E Extract Files") << "ExtractBtn" << 'E';
    QTest::newRow("Alt+R Replace Files") << "ReplaceBtn" << 'R';
    QTest::newRow("Alt+N Add New Files") << "NewBtn" << 'N';
    QTest::newRow("Alt+A Select All") << "SelAllBtn2" << 'A';
    QTest::newRow("Alt+T Deselect All") << "DeselBtn2" << 'T';
    QTest::newRow("Alt+C Clear All") << "ClearBtn" << 'C';
}

// No menu of the menu bar shares a letter with a button: the first Alt+letter presses it,
// wherever the focus is, and no control that takes text takes the letter.
void TestKeyboard::ButtonAcceleratorsActAtTheFirstPress() {
    QFETCH(QString, button);
    QFETCH(char, letter);
    TWindow window;
    window->show();
    QVERIFY(QTest::qWaitForWindowActive(window.Form.get()));
    auto* pressed = window->findChild<QPushButton*>(button);
    QSignalSpy clicks(pressed, &QPushButton::clicked);
    QWidget* const focused[] = {window->AggListBox, window->WavListBox, window->AggFilter,
                                window->WavFilter, window->REdit};
    for (QWidget* control : focused) {
        const qsizetype before = clicks.size();
        control->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), control);
        QTest::keyClick(control, static_cast<Qt::Key>(Qt::Key_A + (letter - 'A')), Qt::AltModifier);
        // A button pressed by its key clicks when it comes up.
        QTRY_VERIFY2(clicks.size() == before + 1, qPrintable(control->objectName()));
        QVERIFY(window->MainMenu1->activeAction() == nullptr);
        QCOMPARE(window->AggFilter->text(), QString());
        QCOMPARE(window->WavFilter->text(), QString());
        QCOMPARE(window->REdit->toPlainText(), QString());
    }
    for (const QAction* menu : window->MainMenu1->actions()) {
        const QString title = menu->text();
        const qsizetype at = title.indexOf('&');
        QVERIFY(at >= 0 && title.at(at + 1).toUpper() != QChar(letter));
    }
}

void TestKeyboard::KeysWorkAgainAfterABox_data() {
    QTest::addColumn<QString>("control");
    QTest::newRow("event log") << "REdit";
    QTest::newRow("AGG list") << "AggListBox";
    QTest::newRow("WAV filter") << "WavFilter";
}

// A box takes the window's activation while it is up, as a real one does (without a window
// manager nobody gives it back): the window has it again afterwards, the control that had the
// focus has it again, and the next key acts.
void TestKeyboard::KeysWorkAgainAfterABox() {
    QFETCH(QString, control);
    TWindow window;
    window->show();
    QVERIFY(QTest::qWaitForWindowActive(window.Form.get()));
    auto* focused = window->findChild<QWidget*>(control);
    focused->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), focused);
    QWidget box;
    window.Messages->WhileShown = [&] {
        box.show();
        box.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&box));
        box.hide();
    };
    QTest::keyClick(focused, Qt::Key_R, Qt::AltModifier); // Replace, with no archive open
    QTRY_COMPARE(window.Messages->Texts,
                 std::vector<std::string>{"No .agg file has been selected."});
    QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget*>(window.Form.get()));
    QCOMPARE(QApplication::focusWidget(), focused);
    QSignalSpy selects(window->SelAllBtn1, &QPushButton::clicked);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::AltModifier);
    QTRY_COMPARE(selects.size(), 1);
    QCOMPARE(window->REdit->toPlainText(), QString());
    QCOMPARE(window->WavFilter->text(), QString());
}

// The keys reach a control of a window that is not the active one (no window manager made it
// active): the window's shortcuts do not take them, and still no letter goes in as text.
void TestKeyboard::AcceleratorsActInAWindowThatIsNotActive() {
    TWindow window;
    window->show();
    QVERIFY(QTest::qWaitForWindowActive(window.Form.get()));
    window->EventLog().AddLine("Done");
    QWidget other;
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    QSignalSpy clears(window->ClearBtn, &QPushButton::clicked);
    QTest::keyClick(window->WavFilter, Qt::Key_C, Qt::AltModifier);
    QTRY_COMPARE(clears.size(), 1);
    QCOMPARE(window->WavFilter->text(), QString());
    window->EventLog().AddLine("Done");
    QTest::keyClick(window->REdit, Qt::Key_H, Qt::AltModifier); // the Archive menu
    QTRY_COMPARE(window->MainMenu1->activeAction(), window->Archive1->menuAction());
    QCOMPARE(window->REdit->toPlainText(), QString("Done"));
}

QTEST_MAIN(TestKeyboard)
#include "TestKeyboard.moc"
