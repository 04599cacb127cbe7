/*
 * Builds the main window and runs its commands: it creates the controls, menu and shortcuts, wires
 * them to handlers, and keeps the caption, status line, entry details and waveform strip in step
 * with the archive. Most user actions go through RunCommand, which turns input away, runs the
 * handler, shows failures in a box and refreshes the window at the end. Long work goes on from
 * there through OffGuiThread to the worker, whose Starts, Tick and Ends hooks hand the engine
 * copies of the lists, pass on its log lines and put the copies back. CommandDepth ties nested
 * commands together, so that the outermost one does the starting and finishing work. The
 * constructor's order matters, because later objects keep references to earlier ones.
 */
#include "ui/QVSound.h"
#include "ui/PathText.h"

#include "Version.h"

#include "ui/AcceleratorKeys.h"
#include "ui/DesignedLayout.h"
#include "ui/FormatQuestionBox.h"
#include "ui/GivenSeam.h"
#include "ui/MenuAccelerators.h"
#include "ui/MissingItemStyle.h"
#include "ui/Pictures.h"

#include "archive/Verify.h"
#include "platform/Paths.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFont>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSortFilterProxyModel>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <exception>
#include <functional>
#include <tuple>

#ifdef __GLIBC__
#include <malloc.h>
#endif

TForm1* Form1 = nullptr;

namespace {

// Returns the control in its own type, so that creating, naming and placing it fit in one
// assignment. The coordinates are pixels within the control's parent, and that parent owns the
// control.
template <class TControl>
TControl* Placed(TControl* control, const char* name, int left, int top, int width, int height) {
    control->setObjectName(QString::fromLatin1(name));
    control->setGeometry(left, top, width, height);
    return control;
}

// An "&" in the text marks the Alt letter. Without a hint the button gets no tool tip.
QPushButton* Button(QWidget* parent, const char* name, const char* text, int left, int top,
                    int width, int height, const char* hint = nullptr) {
    auto* button =
        Placed(new QPushButton(QString::fromLatin1(text), parent), name, left, top, width, height);
    if (hint != nullptr) {
        button->setToolTip(QString::fromLatin1(hint));
    }
    return button;
}

// Top, width and height are the same for each picture button, so a caller gives just the left
// edge, counted from the edge of the bar.
QToolButton* PictureButton(QWidget* bar, const char* name, const QIcon& picture, int left,
                           const char* hint) {
    auto* button = Placed(new QToolButton(bar), name, left, 2, 23, 22);
    button->setIcon(picture);
    button->setIconSize(QSize(16, 16));
    button->setAutoRaise(true);
    // A click leaves the focus where it was. CreateShortcuts also passes over these buttons, since
    // it watches controls that take the Tab focus.
    button->setFocusPolicy(Qt::NoFocus);
    button->setToolTip(QString::fromLatin1(hint));
    return button;
}

// Labels size themselves to their text, so a font wider than the design's still shows it all.
QLabel* Label(QWidget* parent, const char* name, const char* text, int left, int top, int width) {
    // The design width is a lower limit: at width 48, a text that needs 60 pixels gets 60, and one
    // that needs 40 keeps 48.
    auto* label = Placed(new QLabel(QString::fromLatin1(text), parent), name, left, top, width, 13);
    label->resize(std::max(width, label->sizeHint().width()), 13);
    return label;
}

QFont WindowFont() {
    QFont font;
    // The first family that is installed serves; the style hint covers a system that has none of
    // them.
    font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif"),
                      QStringLiteral("Liberation Sans"), QStringLiteral("Arial"),
                      QStringLiteral("DejaVu Sans Condensed"), QStringLiteral("DejaVu Sans")});
    font.setStyleHint(QFont::SansSerif);
    // A size in pixels, not points, keeps the text in proportion to the controls, whose places are
    // in pixels too.
    font.setPixelSize(11);
    return font;
}

// Turns the window away from input for the time of a command.
class TBusyWindow {
public:
    // Depth refers to the window's own counter. The first scope takes it from 0 to 1 and does the
    // work below; a scope inside it goes from 1 to 2 and changes nothing else.
    TBusyWindow(TForm1& form, qvui::TCommandInputGuard& guard, int& depth, int expectedLines)
        : Form(form), Guard(guard), Depth(depth) {
        if (Depth++ == 0) {
            // The focus must be noted before the guard starts, because disabling a control takes
            // the focus from it.
            Focus = QApplication::focusWidget();
            WasActive = Form.isActiveWindow();
            Guard.Start();
            Form.EditCommands().CommandStarts();
            Form.EventLog().BeginProgress(expectedLines);
            Form.AggDetails().Stop(); // the archive may change under it
        }
    }
    // Mirrors the constructor when the counter is back at 0, also when the scope is left by an
    // exception. Hidden lines leave the selections before these are applied, and the guard stops
    // before the focus returns, since a disabled control can't take it.
    ~TBusyWindow() {
        if (--Depth == 0) {
            Form.AggLines().Selection().DropHidden();
            Form.WavLines().Selection().DropHidden();
            Form.AggLines().Selection().Apply();
            Form.WavLines().Selection().Apply();
            Form.EventLog().EndProgress();
            Guard.Stop();
            Form.EditCommands().CommandEnds();
            // A box or dialog of the command took the activation, and without a window
            // manager nobody gives it back: the window's shortcuts would then go dead.
            if (WasActive && QApplication::activeWindow() == nullptr) {
                Form.activateWindow();
            }
            if (Focus) {
                Focus->setFocus(); // disabling, or a box, took it away
            }
        }
    }
    TBusyWindow(const TBusyWindow&) = delete;
    TBusyWindow& operator=(const TBusyWindow&) = delete;

private:
    TForm1& Form;
    qvui::TCommandInputGuard& Guard;
    int& Depth;
    // Becomes null by itself if the control is deleted during the command, so the destructor never
    // touches a dead one.
    QPointer<QWidget> Focus;
    bool WasActive = false;
};

} // namespace

// The order follows the dependencies: controls before the lists and log that wrap them, those
// before the engine objects, and the lists and commands before the handlers and the worker that
// use them.
TForm1::TForm1(QWidget* owner, TWindowSeams seams) : QMainWindow(owner) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral(QV_PROGRAM_TITLE));
    // The font is set before the controls exist, as labels measure their text in the font they
    // inherit and the File menu copies it.
    setFont(WindowFont());
    CreateControls();
    CreateMenu();

    OpenDialog1 = qvui::GivenOr<qvui::TFileOpenDialog>(seams.OpenDialog, this);
    Messages = qvui::GivenOr<qvui::TPlainMessageBox>(seams.Messages, this);
    Errors = qvui::GivenOr<qvui::TCriticalErrorBox>(seams.Errors, this);
    FolderDialog1 = qvui::GivenOr<qvui::TExistingFolderDialog>(seams.FolderDialog, this);
    Questions = qvui::GivenOr<qvui::TYesNoBox>(seams.Questions, this);
    AggList = std::make_unique<qvui::TAggListBox>(*AggListBox);
    WavList = std::make_unique<qvui::TWavListBox>(*WavListBox);
    Log = std::make_unique<qvui::TEventLogPane>(*REdit, *Progress);
    // The message boxes are stacked from the inside out, each holding a reference to the one
    // before: the plain box, the one for the GUI thread, the gathering one. The engine gets the
    // outermost.
    GuiMessages = std::make_unique<qvui::TGuiThreadMessageBox>(*Messages, Hold,
                                                               [this] { Log->TakeIncoming(); });
    Gathered = std::make_unique<qvui::TGatheredMessages>(*GuiMessages, *Log);
    EngineLog = std::make_unique<qvui::TWatchedLog>(*Log, *Gathered, Hold);
    EngineAggLines = std::make_unique<qvui::TCommandAggLines>(*AggList);
    EngineWavLines = std::make_unique<qvui::TCommandWavLines>(*WavList);
    // The archive gets the command's view of the lines, not the list itself, so that the worker
    // hooks can give it a copy to work on.
    Agg = std::make_unique<qv::TAggArchive>(*EngineAggLines, *EngineLog, *Gathered);
    // The window takes input again as soon as a command stops; the work files of a cancelled
    // one go meanwhile.
    Agg->WorkFolderRemoval.InBackground = true;
    Edit = std::make_unique<qv::TEditSession>(*Agg, *EngineWavLines);
    FormatQuestion = qvui::GivenOr<qvui::TFormatQuestionBox>(seams.FormatQuestion, this);
    // The session holds a bare pointer to the question. For the time of a worker run,
    // CreateCommandWorker exchanges it for one that asks on the GUI thread.
    Edit->FormatQuestion = FormatQuestion.get();
    AggReader = std::make_unique<qvui::TDetailReader>(AggList->Model());
    WavReader = std::make_unique<qvui::TDetailReader>(WavList->Model());
    AggList->Model().DragData = [this](const std::vector<int>& lines) {
        return DragOutData(lines);
    };
    Commands = std::make_unique<qvui::TEditCommands>(
        *this, std::move(seams.Edit), *Questions,
        [this](const std::function<void()>& handler, int lines) { RunCommand(handler, lines); });
    Mods = std::make_unique<qvui::TModCommands>(
        *this,
        [this](const std::function<void()>& handler, int lines) { RunCommand(handler, lines); });
    // Gives the strip the player's position in seconds, or -1.0 when nothing plays. It reaches
    // through Commands at each call, so it must be taken away before Commands goes.
    Waveform->PlayPosition = [this] {
        qvui::ISoundPlayer& player = Commands->Player();
        return player.Playing() ? player.PositionSeconds() : -1.0;
    };
    Log->WorkStarts = [this] { Commands->WorkStarts(); };
    BindHandlers();
    CreateShortcuts();
    // Every drop-down menu in the window's font, not the system's larger one.
    for (const QAction* item : MainMenu1->actions()) {
        if (QMenu* menu = item->menu()) {
            menu->setFont(font());
        }
    }
    // Comes after Commands is made, because the input guard is given its Cancel button.
    CreateCommandWorker();
    setAcceptDrops(true);

    LoadRecentFiles();
    UseOpenDialog = true;
    UpdateStatus();

    // No frame is known before the window is shown: take a usual one.
    resize(ClientWidth, ClientHeight + MainMenu1->sizeHint().height());
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect desktop = screen->availableGeometry();
        // Half the assumed outer size back from the middle of the free desktop puts the window in
        // the centre; without a screen it stays where the system places it.
        move(desktop.center() - QPoint(OuterWidth / 2, OuterHeight / 2));
    }
}

// Child widgets live until the base class destroys them, when this class's members are already
// gone. The strip would then call a function that reaches for a player no longer there.
TForm1::~TForm1() {
    // The strip's worker asks nothing of the window, but its cursor asks the player.
    Waveform->PlayPosition = nullptr;
    // The readers post to the models: they stop before the lists go.
    AggReader.reset();
    WavReader.reset();
}

void TForm1::CreateControls() {
    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("ClientArea"));
    setCentralWidget(client);

    // Declaration order of the form; positions are in the client area.
    AggListBox = Placed(new qvui::TListView(client), "AggListBox", 24, 72, 193, 353);
    AggFileLabel = Label(client, "AggFileLabel", "WAV files in .agg file", 72, 48, 97);
    SelAllBtn1 = Button(client, "SelAllBtn1", "&Select All", 72, 440, 89, 17);
    ExtractBtn = Button(client, "ExtractBtn", "&Extract Files", 240, 120, 75, 25,
                        "Extract files from agg file");
    REdit = Placed(new QPlainTextEdit(client), "REdit", 520, 72, 185, 353);
    LogLabel = Label(client, "LogLabel", "Event Log", 584, 48, 49);
    WavListBox = Placed(new qvui::TListView(client), "WavListBox", 336, 72, 161, 353);
    WavLabel = Label(client, "WavLabel", "WAV files", 392, 48, 46);
    ReplaceBtn = Button(client, "ReplaceBtn", "&Replace Files", 240, 184, 75, 25,
                        "Replace existing wav files in agg file");
    SelAllBtn2 = Button(client, "SelAllBtn2", "Select &All", 376, 440, 89, 17);
    NewBtn = Button(client, "NewBtn", "Add &New Files", 240, 248, 75, 25,
                    "Insert new wav files in agg file");
    // The bar is the parent of its three buttons, whose left edges 11, 47 and 83 count from its
    // own edge. At 23 pixels wide they stand 13 apart.
    ControlBar1 = Placed(new QFrame(client), "ControlBar1", 24, 8, 113, 33);
    ControlBar1->setFrameShape(QFrame::StyledPanel);
    ControlBar1->setFrameShadow(QFrame::Raised);
    OpenBtn = PictureButton(ControlBar1, "OpenBtn", qvui::OpenFolderPicture(), 11, "Open a file");
    ExitBtn = PictureButton(ControlBar1, "ExitBtn", qvui::DoorPicture(), 83, "Exit Program");
    DeselBtn1 =
        Button(client, "DeselBtn1", "&Deselect All", 72, 472, 89, 17, "Clear all selected files");
    DeselBtn2 =
        Button(client, "DeselBtn2", "Deselec&t All", 376, 472, 89, 17, "Clear all selected files");
    SaveBtn =
        PictureButton(ControlBar1, "SaveBtn", qvui::DiskettePicture(), 47, "Save Information");
    ClearBtn = Button(client, "ClearBtn", "&Clear All", 568, 448, 89, 17);
    Progress = Placed(new QProgressBar(client), "Progress", 520, 16, 185, 17);
    Progress->hide();
    AggFilter = Placed(new QLineEdit(client), "AggFilter", 152, 13, 165, 22);
    WavFilter = Placed(new QLineEdit(client), "WavFilter", 336, 13, 161, 22);
    for (QLineEdit* filter : {AggFilter, WavFilter}) {
        filter->setPlaceholderText(QStringLiteral("Filter"));
        filter->setClearButtonEnabled(true);
    }
    AggFilter->setToolTip(QStringLiteral("Show only the entries whose names contain this"));
    WavFilter->setToolTip(QStringLiteral("Show only the WAV files whose names contain this"));
    ExtractToBtn = Button(client, "ExtractToBtn", "Extract T&o...", 240, 152, 75, 25,
                          "Extract files from agg file into a folder you choose");
    // Two lines, the entries over the WAV files: a large archive's counts fit no single one.
    StatusLine = Placed(new QLabel(client), "StatusLine", 520, 468, 185, 27);
    StatusLine->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Waveform = Placed(new qvui::TWaveformStrip(client), "WaveformStrip", 24, 496, 681, 52);

    AggListBox->setDragEnabled(true);
    // Lines can be dragged out of this list but not dropped on it, and the default action is a
    // copy, so a drag doesn't remove entries.
    AggListBox->setDragDropMode(QAbstractItemView::DragOnly);
    AggListBox->setDefaultDropAction(Qt::CopyAction);
    // The Delete key goes through RunCommand like a button, so it starts nothing while the worker
    // runs, and the status is brought up to date after it.
    WavListBox->DeletePressed = [this] { RunCommand([this] { WavListDelete(); }); };
    // Tab moves on to the next control instead of writing a tab into the log, which would hold the
    // keyboard user there.
    REdit->setTabChangesFocus(true);
    REdit->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    REdit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    REdit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    REdit->setReadOnly(false);

    // The designed order first; the controls of this window's own come after them.
    QWidget* tabOrder[] = {AggListBox, SelAllBtn1, ExtractBtn, REdit,       WavListBox,
                           ReplaceBtn, SelAllBtn2, NewBtn,     DeselBtn1,   DeselBtn2,
                           ClearBtn,   AggFilter,  WavFilter,  ExtractToBtn};
    // Each call puts the second control right after the first, so the pairs must be set from front
    // to back. The 14 controls make 13 pairs, and the bound i + 1 keeps the last pair inside the
    // array.
    for (std::size_t i = 0; i + 1 < std::size(tabOrder); ++i) {
        setTabOrder(tabOrder[i], tabOrder[i + 1]);
    }
    // Last, because the layout reads the geometry that the controls were given above.
    CreateLayout();
}

// Hands each control's designed geometry to the layout, with the column it belongs to and how it
// behaves across and down when the window grows. A new control needs a line here as well as its
// place in CreateControls.
void TForm1::CreateLayout() {
    using L = qvui::TDesignedLayout;
    auto* layout = new L(*centralWidget(), QSize(ClientWidth, ClientHeight));
    const auto place = [layout](QWidget* control, L::EColumn column, L::EAcross across,
                                L::EDown down) {
        layout->Place(control, control->geometry(), column, across, down);
    };
    place(ControlBar1, L::AggColumn, L::Left, L::Top);
    place(AggFilter, L::AggColumn, L::Grow, L::Top);
    place(WavFilter, L::WavColumn, L::Grow, L::Top);
    place(Progress, L::LogColumn, L::Grow, L::Top);
    place(AggFileLabel, L::AggColumn, L::Centre, L::Top);
    place(WavLabel, L::WavColumn, L::Centre, L::Top);
    place(LogLabel, L::LogColumn, L::Centre, L::Top);
    place(AggListBox, L::AggColumn, L::Grow, L::Tall);
    place(WavListBox, L::WavColumn, L::Grow, L::Tall);
    place(REdit, L::LogColumn, L::Grow, L::Tall);
    for (QWidget* button : {ExtractBtn, ExtractToBtn, ReplaceBtn, NewBtn}) {
        place(button, L::ButtonColumn, L::Left, L::Top);
    }
    place(SelAllBtn1, L::AggColumn, L::Centre, L::Bottom);
    place(DeselBtn1, L::AggColumn, L::Centre, L::Bottom);
    place(SelAllBtn2, L::WavColumn, L::Centre, L::Bottom);
    place(DeselBtn2, L::WavColumn, L::Centre, L::Bottom);
    place(ClearBtn, L::LogColumn, L::Centre, L::Bottom);
    place(StatusLine, L::LogColumn, L::Grow, L::Bottom);
    // The one control that spans columns instead of staying inside its own.
    place(Waveform, L::AggColumn, L::Span, L::Bottom);
}

void TForm1::CreateShortcuts() {
    Open1->setShortcut(QKeySequence(QStringLiteral("Ctrl+O")));
    Save1->setShortcut(QKeySequence(QStringLiteral("Ctrl+S")));
    Exit1->setShortcut(QKeySequence(QStringLiteral("Ctrl+Q")));
    // These tips replace the ones given in CreateControls, so a changed key must be changed here
    // as well.
    OpenBtn->setToolTip(QStringLiteral("Open a file (Ctrl+O)"));
    SaveBtn->setToolTip(QStringLiteral("Save Information (Ctrl+S)"));
    ExitBtn->setToolTip(QStringLiteral("Exit Program (Ctrl+Q)"));
    Reload1 = new QAction(QStringLiteral("Reload"), this);
    Reload1->setObjectName(QStringLiteral("Reload1"));
    Reload1->setShortcut(QKeySequence(Qt::Key_F5));
    Reload1->setShortcutContext(Qt::WindowShortcut);
    // Reload stands in no menu, so it is added to the window itself; otherwise F5 would have
    // nothing to belong to.
    addAction(Reload1);
    connect(Reload1, &QAction::triggered, this, [this] { RunCommand([this] { Reload1Click(); }); });
    AggListBox->setToolTip(QString());
    // Alt+letter in every control that takes the focus runs its button, whether or not the
    // window is active.
    auto* accelerators = new qvui::TAcceleratorKeys(*this, *MainMenu1);
    // Goes through the controls that exist now; one created after this call isn't watched by it.
    for (QWidget* control : centralWidget()->findChildren<QWidget*>()) {
        if ((control->focusPolicy() & Qt::TabFocus) != 0) {
            accelerators->Watch(*control);
        }
    }
}

void TForm1::CreateMenu() {
    MainMenu1 = new QMenuBar(this);
    MainMenu1->setObjectName(QStringLiteral("MainMenu1"));
    setMenuBar(MainMenu1);
    File1 = MainMenu1->addMenu(QStringLiteral("&File"));
    File1->setObjectName(QStringLiteral("File1"));
    File1->menuAction()->setObjectName(QStringLiteral("File1"));
    File1->setFont(font());
    File1->setStyle(new qvui::TMissingItemStyle(File1));
    Open1 = File1->addAction(QStringLiteral("&Open"));
    Open1->setObjectName(QStringLiteral("Open1"));
    Save1 = File1->addAction(QStringLiteral("&Save"));
    Save1->setObjectName(QStringLiteral("Save1"));
    Exit1 = File1->addAction(QStringLiteral("E&xit"));
    Exit1->setObjectName(QStringLiteral("Exit1"));
    N1 = File1->addSeparator();
    N1->setObjectName(QStringLiteral("N1"));
    // The menu items are reachable both by name and by index: fn2 and RecentItems[2] are the same
    // action. The table has six places, so RecentFileCount may not be greater than six.
    QAction** items[] = {&fn0, &fn1, &fn2, &fn3, &fn4, &fn5};
    for (std::size_t i = 0; i < qvui::RecentFileCount; ++i) {
        const QString name = QStringLiteral("fn%1").arg(i);
        QAction* item = File1->addAction(name);
        item->setObjectName(name);
        // The slots start hidden, with their object name as a stand-by text, so an empty one
        // leaves no gap in the menu.
        item->setVisible(false);
        *items[i] = item;
        RecentItems[i] = item;
    }

    // The commands on whole archives, where users of archive tools look for them (New and New
    // like the open archive join Verify); its letter is one that no button of the window uses.
    Archive1 = MainMenu1->addMenu(QStringLiteral("Arc&hive"));
    Archive1->setObjectName(QStringLiteral("Archive1"));
    Archive1->menuAction()->setObjectName(QStringLiteral("Archive1"));
    Verify1 = Archive1->addAction(QStringLiteral("&Verify"));
    Verify1->setObjectName(QStringLiteral("Verify1"));
}

void TForm1::CreateCommandWorker() {
    // The lists and the log take the wheel and their scroll bars; every control that starts
    // something is greyed. Ctrl+Q (Exit) asks whether to cancel the command and quit.
    InputGuard = new qvui::TCommandInputGuard(*this,
                                              {SelAllBtn1, DeselBtn1, ExtractBtn, ExtractToBtn,
                                               ReplaceBtn, NewBtn, SelAllBtn2, DeselBtn2, ClearBtn,
                                               ControlBar1, AggFilter, WavFilter},
                                              {Commands->CancelBtn}, {Exit1});

    // Runs before the work begins. The lists are copied and the format question is exchanged here,
    // and Ends undoes both; what is added to one belongs in the other.
    Worker.Starts = [this] {
        AggReader->Stop(); // it reads the archive that the work may rewrite
        EngineAggLines->TakeCopy();
        EngineWavLines->TakeCopy();
        // Remembers the question in place now, which Ends puts back, and to which the wrapper made
        // below passes the asking.
        FormatAsked = Edit->FormatQuestion;
        FormatOnGui = std::make_unique<qvui::TGuiThreadFormatQuestion>(
            *FormatAsked, Hold, [this] { Log->TakeIncoming(); },
            [this](const std::vector<qv::TFormatChange>& changes, qv::EFormatAnswer answer) {
                Gathered->FormatsAnswered(changes, answer);
            });
        Edit->FormatQuestion = FormatOnGui.get();
    };
    // Brings the log lines that the work has queued into the log pane while the command is still
    // under way.
    Worker.Tick = [this] { Log->TakeIncoming(); };
    Worker.Ends = [this] {
        // The session's pointer goes back before the wrapper is destroyed, so that it never points
        // at a dead object.
        Edit->FormatQuestion = FormatAsked;
        FormatOnGui.reset();
        // Takes the lines that came in after the last tick.
        Log->TakeIncoming();
        EngineAggLines->PutBack();
        EngineWavLines->PutBack();
    };
}

// Returns when the work has ended: callers pass lambdas that refer to their own local variables,
// and Verify1Click reads its results on the next line. The work must use the engine's log and
// message objects, not the controls.
void TForm1::OffGuiThread(const std::function<void()>& work) {
    Worker.Run(work);
}

// The common road of the commands. The handler runs inside a busy scope, and an exception derived
// from std::exception ends in the error box instead of leaving the event handler. expectedLines is
// the number of log lines that fills the progress bar.
void TForm1::RunCommand(const std::function<void()>& handler, int expectedLines) {
    if (Worker.Running()) {
        return; // input that slipped past the guard starts nothing while work runs
    }
    {
        TBusyWindow scope(*this, *InputGuard, CommandDepth, expectedLines);
        try {
            handler();
        } catch (const std::exception& failure) {
            Errors->Show(failure.what());
        }
        // Still inside the scope, so depth 1 means the outermost command. Its messages, caption
        // and details are dealt with before the window takes input again; an inner command at
        // depth 2 leaves that to it.
        if (CommandDepth == 1) {
            CommandEnded();
        }
    }
    if (CommandDepth == 0 && WaveformList != nullptr) {
        // The current line may have gone, or its sound changed, under the command.
        ShowWaveformOf(WaveformList);
    }
    // The user agreed in closeEvent to quit after this command. The close waits for the event
    // loop, so that the handler which started the command has returned first.
    if (CommandDepth == 0 && QuitWhenDone) {
        QuitWhenDone = false;
        QTimer::singleShot(0, this, [this] { close(); });
    }
}

// The gathered messages come first. UpdateStatus comes last and uses up a StatusNote that the
// command left.
void TForm1::CommandEnded() {
    Gathered->ShowGathered();
    setWindowTitle(Caption());
    RefreshDetails();
    UpdateStatus();
#ifdef __GLIBC__
    // A rewrite frees as much as it took (names, paths, log batches); give it back.
    malloc_trim(0);
#endif
}

// With "steps.agg" loaded, one entry adds " - steps.agg (1 entry)" to the program title, and 1234
// entries give "1,234 entries" where the locale groups digits with commas.
QString TForm1::Caption() const {
    QString caption = QStringLiteral(QV_PROGRAM_TITLE);
    if (Agg->IsLoaded()) {
        const int entries = Agg->EntCount();
        const QString name = qvui::PathText(qv::FileNameOf(Agg->AggFileName));
        // One call with three arguments fills the places in a single pass, so a file name that
        // itself contains "%2" stays as it is.
        caption += QStringLiteral(" - %1 (%2 %3)")
                       .arg(name, QLocale().toString(entries),
                            entries == 1 ? QStringLiteral("entry") : QStringLiteral("entries"));
    }
    return caption;
}

void TForm1::UpdateStatus() {
    // A command's own word stays until the selection changes.
    if (!StatusNote.isEmpty()) {
        StatusLine->setText(StatusNote);
        // The note is shown once: the next call, such as the one after a changed selection, writes
        // the counts again.
        StatusNote.clear();
        return;
    }
    const QLocale locale;
    // With 3 of 120 entries and none of 8 WAV files chosen, this reads "3 of 120 entries," over "0
    // of 8 WAV files".
    StatusLine->setText(QStringLiteral("%1 of %2 entries,\n%3 of %4 WAV files")
                            .arg(locale.toString(AggList->Selection().SelectedCount()),
                                 locale.toString(AggList->Count()),
                                 locale.toString(WavList->Selection().SelectedCount()),
                                 locale.toString(WavList->Count())));
}

// Starts a new reading just for the list that needs one, so a command that changed nothing leaves
// finished details alone.
void TForm1::RefreshDetails() {
    // Lines that changed, an archive that was written anew, or a reading that a command broke
    // off: the entries are read again.
    qvui::TLinesModel& aggLines = AggList->Model();
    // The lines can be the same while the file behind them is new, so the generation of the list
    // alone doesn't tell; the stamp of the loaded archive does.
    const bool rewritten = !(DetailsStamp == Agg->LoadedStamp());
    const bool changed = AggReader->Generation() != aggLines.Generation();
    if (changed || rewritten || !AggReader->Complete()) {
        DetailsStamp = Agg->LoadedStamp();
        // Lines and entries are matched by index, so their numbers must agree before a reading
        // starts.
        if (Agg->IsLoaded() &&
            static_cast<std::size_t>(aggLines.LineCount()) == Agg->EntArray.size()) {
            // The last argument is true when the lines or the archive changed, and false when an
            // earlier reading of the same entries was merely broken off.
            AggReader->ReadEntries(Agg->AggFileName, Agg->EntArray, changed || rewritten);
        } else {
            AggReader->Stop();
        }
    }
    qvui::TLinesModel& wavLines = WavList->Model();
    if (WavReader->Generation() != wavLines.Generation() || !WavReader->Complete()) {
        std::vector<std::string> paths;
        paths.reserve(static_cast<std::size_t>(WavList->Count()));
        for (int i = 0; i < WavList->Count(); ++i) {
            paths.push_back(WavList->FilePath(i));
        }
        // The paths are handed over as a list of their own, so the reader doesn't depend on the
        // list box while it works.
        WavReader->ReadFiles(std::move(paths));
    }
}

// Estimates the log lines of a Replace or Add for the progress bar. With 10 entries, 3 chosen WAV
// files and 3 new entries on the work folder's road: 20 for extracting, 6 for the files, 2 for the
// headers and 26 for packing make 54. On another road the first 20 fall away and 34 remain.
int TForm1::ExpectedLinesOfRebuild(int newEntries) const {
    const int entries = Agg->EntCount();
    // Extracting every entry (on the work folder's road), copying or measuring each chosen
    // file, the headers, packing every entry.
    const int extracting = Edit->Road == qv::ERoad::WorkFolder ? 2 * entries : 0;
    return extracting + 2 * WavList->SelectedCount() + 2 + 2 * (entries + newEntries);
}

// files must hold at least one path, as the first is read without a check; OpenPaths leaves out
// empty groups. The lambda may refer to the arguments because RunCommand calls it before
// returning.
void TForm1::RunOpenCommand(int filterIndex, const std::vector<std::string>& files) {
    RunCommand([&] { OpenChosen(filterIndex, files.front(), files); });
}

// Needs the lists, Commands and the log to exist, as it takes pointers to the selections and the
// handlers use the rest.
void TForm1::BindHandlers() {
    // Wraps a plain handler in RunCommand. The slot takes no argument, so the checked flag that
    // these signals carry is dropped.
    const auto bind = [this](auto* sender, auto signal, void (TForm1::*handler)()) {
        connect(sender, signal, this,
                [this, handler] { RunCommand([this, handler] { (this->*handler)(); }); });
    };
    bind(Open1, &QAction::triggered, &TForm1::Open1Click);
    bind(OpenBtn, &QToolButton::clicked, &TForm1::Open1Click);
    bind(Save1, &QAction::triggered, &TForm1::Save1Click);
    bind(SaveBtn, &QToolButton::clicked, &TForm1::Save1Click);
    bind(Verify1, &QAction::triggered, &TForm1::Verify1Click);
    bind(SelAllBtn1, &QPushButton::clicked, &TForm1::SelAllBtn1Click);
    bind(DeselBtn1, &QPushButton::clicked, &TForm1::DeselBtn1Click);
    bind(SelAllBtn2, &QPushButton::clicked, &TForm1::SelAllBtn2Click);
    bind(DeselBtn2, &QPushButton::clicked, &TForm1::DeselBtn2Click);
    bind(ClearBtn, &QPushButton::clicked, &TForm1::ClearBtnClick);
    // Pairs each recent-file item with its handler by index, so the order must be that of fn0 to
    // fn5 in CreateMenu.
    void (TForm1::*recent[])() = {&TForm1::fn0Click, &TForm1::fn1Click, &TForm1::fn2Click,
                                  &TForm1::fn3Click, &TForm1::fn4Click, &TForm1::fn5Click};
    for (std::size_t i = 0; i < qvui::RecentFileCount; ++i) {
        bind(RecentItems[i], &QAction::triggered, recent[i]);
    }

    // The long commands show their progress.
    connect(ExtractBtn, &QPushButton::clicked, this,
            [this] { RunCommand([this] { ExtractBtnClick(); }, 2 * AggList->SelectedCount()); });
    // The estimate is made at the click, from the selection of that moment. Replace adds no
    // entries and passes 0; Add counts one new entry for each chosen WAV file.
    connect(ReplaceBtn, &QPushButton::clicked, this,
            [this] { RunCommand([this] { ReplaceBtnClick(); }, ExpectedLinesOfRebuild(0)); });
    connect(NewBtn, &QPushButton::clicked, this, [this] {
        RunCommand([this] { NewBtnClick(); }, ExpectedLinesOfRebuild(WavList->SelectedCount()));
    });

    bind(ExtractToBtn, &QPushButton::clicked, &TForm1::ExtractToBtnClick);
    for (const auto& [filter, list, selection] :
         {std::tuple{AggFilter, AggListBox, &AggList->Selection()},
          std::tuple{WavFilter, WavListBox, &WavList->Selection()}}) {
        connect(filter, &QLineEdit::textChanged, this,
                [this, list, selection](const QString& text) {
                    // The filter comes first, so that DropHidden sees which lines it hid.
                    // Otherwise a command could act on chosen lines that the user no longer sees.
                    list->SetFilterText(text);
                    selection->DropHidden();
                    UpdateStatus();
                });
    }
    for (qvui::TListView* list : {AggListBox, WavListBox}) {
        connect(list->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                [this] { UpdateStatus(); });
        connect(list->selectionModel(), &QItemSelectionModel::currentChanged, this,
                [this, list] { ShowWaveformOf(list); });
    }

    // Closing is no command of its own: the close handler decides.
    connect(Exit1, &QAction::triggered, this, &TForm1::Exit1Click);
    // Connected without RunCommand, which drops input while the worker runs; closing must still
    // reach closeEvent then, to offer the cancelling.
    connect(ExitBtn, &QToolButton::clicked, this, &TForm1::Exit1Click);
    connect(File1, &QMenu::aboutToShow, this, &TForm1::DropDownFileMenu);
}

void TForm1::DropDownFileMenu() {
    // Runs first, so that the accelerators go by the item texts as this handler leaves them.
    File1Click();
    qvui::AddMenuAccelerators(*File1);
}

// While a command runs, the window stays open. After a Yes the command is cancelled, RunCommand
// sees QuitWhenDone when it ends and calls close(), and this handler is entered again, now taking
// the road through FormClose.
void TForm1::closeEvent(QCloseEvent* event) {
    if (Busy()) {
        // The command under way ends first: cancelled, when the user wants to quit now. It
        // stands still while the user answers, so that Yes finds it where it was asked about.
        event->ignore();
        // The user has already said Yes: a further attempt to close asks nothing more.
        if (QuitWhenDone) {
            return;
        }
        // The hold lasts until the return below, and so covers both the question and the cancel
        // request.
        const qvui::TWorkHold::TScope held(Hold);
        if (Questions->Ask("A command is running. Cancel it and quit?")) {
            QuitWhenDone = true;
            Commands->Cancel.Request(); // seen by the work as soon as the hold ends
        }
        return;
    }
    FormClose();
    QMainWindow::closeEvent(event);
}

void TForm1::Exit1Click() {
    close();
}

void TForm1::ExtractBtnClick() {
    OffGuiThread([this] { Agg->ExtractToArchiveFolder(); });
}

// A cancelled folder dialog ends the command before anything is extracted.
void TForm1::ExtractToBtnClick() {
    std::string folder;
    if (!FolderDialog1->Run(qv::FolderOf(Agg->AggFileName), folder)) {
        return;
    }
    // The bar gets its length here, not at the click, because the work starts only once a folder
    // is chosen. As with Extract, two lines are expected for each entry: 5 chosen entries make 10.
    Log->BeginProgress(2 * AggList->SelectedCount());
    OffGuiThread([this, &folder] { Agg->ExtractSelectedIfUnchanged(qv::FolderPrefix(folder)); });
}

void TForm1::Reload1Click() {
    // F5 before an archive has been opened does nothing.
    if (Agg->AggFileName.empty()) {
        return;
    }
    OffGuiThread([this] { Agg->OpenArchive(Agg->AggFileName); });
}

void TForm1::WavListDelete() {
    WavList->RemoveSelected();
}

void TForm1::Verify1Click() {
    // A copy of its own, so the name stays the same for the log line and for the whole check.
    const std::string path = Agg->AggFileName;
    Log->AddLine("Verifying " + path);
    int entries = 0;
    bool whole = false;
    // Inside the work the lines go through EngineLog; before and after it, on the GUI thread, they
    // go straight to Log. entries and whole are written by the work and read after it has ended.
    OffGuiThread([this, &path, &entries, &whole] {
        whole = qv::VerifyArchiveFile(path, *EngineLog, *Gathered, &entries);
        if (whole) {
            EngineLog->AddLine("Done");
        }
    });
    if (whole) {
        const QString count = QLocale().toString(entries);
        const QString what = entries == 1 ? QStringLiteral("entry") : QStringLiteral("entries");
        // The count is grouped as the locale writes it, perhaps with a character outside ASCII, so
        // the text is turned into the system's local encoding for the log.
        Log->AddLine(QStringLiteral("Verified %1 %2, none damaged")
                         .arg(count, what)
                         .toLocal8Bit()
                         .toStdString());
        // The status line's form of the same result, broken in two lines for its narrow space. The
        // UpdateStatus at the end of the command shows it.
        StatusNote = QStringLiteral("Verified %1 %2,\nnone damaged").arg(count, what);
    }
}

// Shows the sound of a list's current line. It is called when that line changes and again after a
// command, for the list that was shown last.
void TForm1::ShowWaveformOf(const qvui::TListView* list) {
    const QModelIndex shown = list->currentIndex();
    const int line = shown.isValid() ? list->Proxy().mapToSource(shown).row() : -1;
    if (line < 0 && list != WaveformList) {
        return; // the strip shows the other list's line
    }
    // Remembered even when the window is busy, so that RunCommand knows afterwards which list to
    // show.
    WaveformList = list;
    // While a command runs, the table is the command's; the strip follows when it ends.
    if (Busy()) {
        return;
    }
    // The line is checked against the table as well as for -1, as it comes from the view and is
    // used as an index here.
    if (list == WavListBox && line >= 0 && line < WavList->Count()) {
        Waveform->ShowFile(WavList->FilePath(line));
    } else if (list == AggListBox && line >= 0 && line < Agg->EntCount() && Agg->IsLoaded()) {
        Waveform->ShowEntry(Agg->AggFileName, Agg->EntArray[static_cast<std::size_t>(line)]);
    } else {
        Waveform->Clear();
    }
}

void TForm1::ReplaceBtnClick() {
    OffGuiThread([this] { Edit->Replace(); });
}

// As with Replace, the session works on the copied WAV lines; the real list gets the result when
// the worker's Ends hook puts them back.
void TForm1::NewBtnClick() {
    OffGuiThread([this] { Edit->Add(); });
}

void TForm1::SelAllBtn1Click() {
    AggList->Selection().SelectAll();
}

// Clearing the current line as well reaches ShowWaveformOf with line -1. That empties the strip if
// it showed this list, and leaves it alone if it showed the other.
void TForm1::DeselBtn1Click() {
    AggList->Selection().DeselectAll();
    // Nothing chosen: the strip shows no entry's waveform either.
    AggListBox->selectionModel()->clearCurrentIndex();
}

void TForm1::SelAllBtn2Click() {
    WavList->Selection().SelectAll();
}

void TForm1::DeselBtn2Click() {
    WavList->Selection().DeselectAll();
    // Without this the strip would go on showing the last current file although no file is chosen.
    WavListBox->selectionModel()->clearCurrentIndex();
}

void TForm1::ClearBtnClick() {
    Log->Clear();
}
