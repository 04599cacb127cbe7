// The window's shortcuts, Ctrl+A in the lists, F5, and Tab through the event log.
#include "tests/support/ArchiveBuilder.h"
#include "tests/ui/UiTestSupport.h"

#include <QLineEdit>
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

private:
    TCurrentFolder Here;
};

void TestKeyboard::MenuShortcuts_data() {
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("done");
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
    TCurrentFolder here;
    TWindow window;
    window->show();
    QVERIFY(QTest::qWaitForWindowActive(window.Form.get()));
    window->EventLog().AddLine("Done");
    window->AggListBox->setFocus();
    QTest::keySequence(window.Form.get(), QKeySequence(keys));
    if (done == "open") {
        QCOMPARE(window.Dialog->Runs.size(), std::size_t(1));
    } else if (done == "save") {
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
    QTest::keyClicks(window->AggFilter, "t");
    window->AggListBox->setFocus();
    QTest::keyClick(window->AggListBox, Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(SelectedLines(*window->AggListBox), QStringList({"two.wav", "three.wav"}));
    QCOMPARE(window->AggLines().SelectedCount(), 2);
    QCOMPARE(window->WavLines().SelectedCount(), 0); // only the list that has the focus
}

void TestKeyboard::F5ReloadsFromDisk() {
    qvtest::TTempFolder folder;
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
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(window->WavListBox));
    QTest::keyClick(window->WavListBox, Qt::Key_Backtab, Qt::ShiftModifier);
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(window->REdit));
    QTest::keyClick(window->REdit, Qt::Key_Backtab, Qt::ShiftModifier);
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(window->ExtractBtn));
    QCOMPARE(window->REdit->toPlainText(), QString("Done")); // no tab character went in
}

QTEST_MAIN(TestKeyboard)
#include "TestKeyboard.moc"
