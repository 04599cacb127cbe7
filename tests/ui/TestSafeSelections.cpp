// Selections and questions that can't hurt: the line after a remove, the renamed line, the
// Remove question naming its entries with No as its default, the rename dialog's selection, and
// File > New starting in the archive's folder and giving the name ".agg".
#include "platform/Paths.h"
#include "tests/support/ArchiveBuilder.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/EditDialogs.h"
#include "ui/ListView.h"

#include <QApplication>
#include <QInputDialog>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QTest>
#include <QTimer>

#include <filesystem>

using namespace qvuitest;
using qvtest::PatternBytes;

class TestSafeSelections : public QObject {
    Q_OBJECT

private slots:
    void init();
    void RemoveAndRenameLeaveOneLineSelected();
    void RemoveQuestionCountsManyAndDefaultsToNo();
    void RenameDialogSelectsTheNameWithoutItsExtension();
    void NewStartsInTheArchivesFolderAndAddsTheExtension();

private:
    void OpenArchive(int entries);
    void Select(std::initializer_list<int> lines);

    // Built once with the test object and so shared by the tests, unlike the folder and the
    // window, which init replaces.
    TCurrentFolder Here;
    std::unique_ptr<qvtest::TTempFolder> Folder;
    // Declared last so that it is destroyed first, while the folder with its open archive still
    // exists.
    std::unique_ptr<TWindow> Window;
};

void TestSafeSelections::init() {
    Folder = std::make_unique<qvtest::TTempFolder>();
    Window = std::make_unique<TWindow>();
    Window->Form->show();
}

void TestSafeSelections::OpenArchive(int entries) {
    qvtest::TArchiveBuilder builder;
    for (int i = 0; i < entries; ++i) {
        builder.Add(std::string(1, static_cast<char>('a' + i)) + ".wav", PatternBytes(100));
    }
    builder.WriteTo(Folder->File("s.agg"));
    Window->Open({Folder->File("s.agg")}, qvui::AggFilter);
}

void TestSafeSelections::Select(std::initializer_list<int> lines) {
    qvui::TListView* list = (*Window)->AggListBox;
    list->selectionModel()->clearSelection();
    for (int line : lines) {
        const QModelIndex index = list->model()->index(line, 0);
        list->selectionModel()->select(index,
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
        // NoUpdate moves the current line without touching the selection just built up. The last
        // line given ends up as the current one.
        list->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    }
}

void TestSafeSelections::RemoveAndRenameLeaveOneLineSelected() {
    OpenArchive(9);
    Select({3, 4});
    Window->Questions->Answers = {true};
    QTest::keyClick((*Window)->AggListBox, Qt::Key_Delete);
    QCOMPARE(Window->Questions->Questions,
             std::vector<std::string>{"Remove d.wav, e.wav from the archive?"});
    QCOMPARE((*Window)->AggLines().Count(), 7);
    QCOMPARE(SelectedLines(*(*Window)->AggListBox), QStringList{"f.wav"});
    // Delete again asks about that one line only.
    QTest::keyClick((*Window)->AggListBox, Qt::Key_Delete);
    // The one queued answer is used up, and without one the question counts as declined: the list
    // stays at 7 lines.
    QCOMPARE(Window->Questions->Questions.back(), std::string("Remove f.wav from the archive?"));
    QCOMPARE((*Window)->AggLines().Count(), 7);
    // The last line removed: the line before it.
    Select({6});
    Window->Questions->Answers = {true};
    QTest::keyClick((*Window)->AggListBox, Qt::Key_Delete);
    QCOMPARE(SelectedLines(*(*Window)->AggListBox), QStringList{"h.wav"});

    Select({1});
    Window->Names->Answers = {std::string("bee.wav")};
    QTest::keyClick((*Window)->AggListBox, Qt::Key_F2);
    QCOMPARE(Lines(*(*Window)->AggListBox).at(1), QString("bee.wav"));
    QCOMPARE(SelectedLines(*(*Window)->AggListBox), QStringList{"bee.wav"});
}

void TestSafeSelections::RemoveQuestionCountsManyAndDefaultsToNo() {
    OpenArchive(12);
    (*Window)->SelAllBtn1->click();
    QTest::keyClick((*Window)->AggListBox, Qt::Key_Delete);
    QCOMPARE(Window->Questions->Questions,
             std::vector<std::string>{"Remove 12 entries from the archive?"});

    // The window's own box: Enter answers No.
    qvui::TYesNoBox box(Window->Form.get());
    bool defaultNo = false;
    // Ask blocks until the box is closed, so the timer has to be set beforehand and fires inside
    // the box's own event loop. A QVERIFY in the lambda leaves only the lambda, which is why the
    // finding is carried out in defaultNo.
    QTimer::singleShot(0, [&] {
        auto* shown = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        QVERIFY(shown != nullptr);
        defaultNo = shown->defaultButton() == shown->button(QMessageBox::No);
        QTest::keyClick(shown, Qt::Key_Return);
    });
    QVERIFY(!box.Ask("Remove a.wav from the archive?"));
    QVERIFY(defaultNo);
}

void TestSafeSelections::RenameDialogSelectsTheNameWithoutItsExtension() {
    qvui::TNameInputBox names(Window->Form.get());
    QString selected;
    QTimer::singleShot(50, [&] {
        auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
        QVERIFY(dialog != nullptr);
        selected = dialog->findChild<QLineEdit*>()->selectedText();
        // Typing replaces just the selected part, so explosion.wav becomes boom.wav and the
        // extension survives.
        QTest::keyClicks(dialog->findChild<QLineEdit*>(), "boom");
        dialog->accept();
    });
    QCOMPARE(names.AskName("explosion.wav"), std::optional<std::string>("boom.wav"));
    QCOMPARE(selected, QString("explosion"));
}

void TestSafeSelections::NewStartsInTheArchivesFolderAndAddsTheExtension() {
    OpenArchive(2);
    Window->SaveDialog->Answers = {Folder->File("new1")};
    (*Window)->EditCommands().New1->trigger();
    QCOMPARE(Window->SaveDialog->Starts,
             std::vector<std::string>{qv::FolderOf(Folder->File("s.agg"))});
    // The name was given without an extension, so the file must exist as new1.agg and nothing may
    // be left under the bare name.
    QVERIFY(std::filesystem::exists(Folder->File("new1.agg")));
    QVERIFY(!std::filesystem::exists(Folder->File("new1")));
    QCOMPARE((*Window)->Archive().AggFileName, Folder->File("new1.agg"));
}

QTEST_MAIN(TestSafeSelections)
#include "TestSafeSelections.moc"
