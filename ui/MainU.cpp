// The main window's controls, their places and their wiring.

#include "ui/MainU.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QProgressBar>
#include <QScrollArea>
#include <QPushButton>
#include <QShortcut>
#include <QStatusBar>
#include <QTimer>

#include "platform/file_access.h"
#include "ui/About_u.h"
#include "ui/accessible_names.h"
#include "ui/cache_choice.h"
#include "ui/directory_tree.h"
#include "ui/disk_writes.h"
#include "ui/drive_list.h"
#include "ui/morvick_picture.h"
#include "ui/screen_fit.h"
#include "ui/status_panel.h"
#include "ui/window_font.h"

namespace {

constexpr int kClientWidth = 606;
// The panel's 345 pixels plus the status bar's 25; the menu bar's height is added to this at run
// time.
constexpr int kClientHeight = 370;
constexpr int kPanelHeight = 345;
constexpr int kStatusHeight = 25;
constexpr int kFigureHeight = 17;

// Sized to its text before it is placed, so only the top-left corner is given.
QLabel* captionAt(QWidget* parent, const QString& text, int left, int top) {
    auto* l = new QLabel(text, parent);
    l->adjustSize();
    l->move(left, top);
    return l;
}

// A read-only text field with a sunken border.
QLabel* fieldAt(QWidget* parent, const char* name, int left, int top, int width, Qt::Alignment align) {
    auto* f = new QLabel(parent);
    f->setObjectName(name);
    f->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    // Vertical centring is always added to the horizontal alignment given.
    f->setAlignment(align | Qt::AlignVCenter);
    f->setGeometry(left, top, width, kFigureHeight);
    f->setTextFormat(Qt::PlainText);
    return f;
}

// Figures are fields aligned right, so the numbers in a column end at the same edge.
QLabel* figureAt(QWidget* parent, const char* name, int left, int top, int width) {
    return fieldAt(parent, name, left, top, width, Qt::AlignRight);
}

}  // namespace

// With no maximize button and a fixed-size hint, together with setFixedSize below, the window
// keeps one size.
TMain::TMain(QWidget* parent)
    : QMainWindow(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                              Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint |
                              Qt::MSWindowsFixedSizeDialogHint) {
    setObjectName("Main");
    setWindowTitle("Tolvane Morvick  v.1.2");
    setWindowIcon(QIcon(morvickPicture(64, 64)));
    setFont(windowFont());
    buildMenu();
    buildControls();
    // The menu is built first because the height adds the menu bar's size hint to 370.
    setFixedSize(kClientWidth, menuBar()->sizeHint().height() + kClientHeight);
    move(151, 90);
    // On a screen too small for it (a high scale on a small screen) it is
    // made as large as the screen allows, and the controls scroll.
    keepOnScreen(this);
    // Handlers are connected only once buildControls has made every control they name.
    connectHandlers();

    Timer1 = new QTimer(this);
    Timer1->setObjectName("Timer1");
    // Timer1Timer runs every 1.2 seconds from construction on, with or without a run.
    Timer1->setInterval(1200);
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
    Timer1->start();
}

TMain::~TMain() = default;

void TMain::buildMenu() {
    QMenu* file = menuBar()->addMenu("&File");
    buildFileItems(file);
    file->addAction("&Exit", this, [this] { Exit1Click(); });
    QMenu* options = menuBar()->addMenu("&Options");
    options->setToolTipsVisible(true);
    ReadPastCache = options->addAction("Read past the &cache");
    ReadPastCache->setObjectName("ReadPastCache");
    ReadPastCache->setCheckable(true);
    ReadPastCache->setChecked(false);
    // Unchecked at start; showCacheChoice is told whether this platform can drop cached pages.
    showCacheChoice(ReadPastCache, morvick::platform::canDropCachedPages());
    OneFileSystem = options->addAction("Stay on one &file system");
    OneFileSystem->setObjectName("OneFileSystem");
    OneFileSystem->setCheckable(true);
    // Unchecked at start, while Follow links below starts checked.
    OneFileSystem->setToolTip("Do not descend into folders on another device than the start folder (another mount)");
    FollowLinks = options->addAction("Follow &links");
    FollowLinks->setObjectName("FollowLinks");
    FollowLinks->setCheckable(true);
    FollowLinks->setChecked(true);
    FollowLinks->setToolTip("Go into folders that links lead to outside the start folder (the Findings name them either way)");
    addReadersMenu(options);
    addSpeedGraphItem();
    addStatusDetailsItem();
    // An item of the bar itself, with no menu under it.
    menuBar()->addAction("&About", this, [this] { AboutMenuClick(); });
    addHistoryItem();
}

void TMain::buildControls() {
    Panel1 = new QFrame(this);
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Panel1->setFixedSize(kClientWidth, kPanelHeight);
    // The panel keeps its fixed 606 × 345 inside the widget scrollingInside gives, so the controls
    // keep their pixel places when the window is made smaller.
    setCentralWidget(scrollingInside(Panel1, this));
    QWidget* p = Panel1;

    QLabel* dirCaption = captionAt(p, "&Select starting directory:", 4, 4);
    DirectoryListBox1 = new TDirectoryTree(p);
    DirectoryListBox1->setObjectName("DirectoryListBox1");
    DirectoryListBox1->setGeometry(4, 20, 181, 317);
    // The caption's "&S" gives Alt+S, which its buddy turns into focus on the tree; the drive and
    // mask captions work the same way.
    dirCaption->setBuddy(DirectoryListBox1);

    QLabel* driveCaption = captionAt(p, "&Drive:", 192, 4);
    DriveComboBox1 = new QComboBox(p);
    DriveComboBox1->setObjectName("DriveComboBox1");
    DriveComboBox1->setGeometry(192, 20, 145, 19);
    keepEnterInOpenList(DriveComboBox1);
    driveCaption->setBuddy(DriveComboBox1);

    QLabel* maskCaption = captionAt(p, "&Mask:", 348, 4);
    // Starts with the mask "*.*" and, below, with recursion on.
    Edit1 = new QLineEdit("*.*", p);
    Edit1->setObjectName("Edit1");
    Edit1->setGeometry(348, 20, 121, 21);
    maskCaption->setBuddy(Edit1);

    CheckBox1 = new QCheckBox("Use &Recursion", p);
    CheckBox1->setObjectName("CheckBox1");
    CheckBox1->setGeometry(480, 20, 105, 17);
    CheckBox1->setChecked(true);

    // Its accelerator names no control: shown, but it moves no focus.
    QLabel* selectedCaption = captionAt(p, "S<u>e</u>lected directory:", 192, 48);
    selectedCaption->setTextFormat(Qt::RichText);
    // Sized again after the format is set, so its size is that of the shown text.
    selectedCaption->adjustSize();
    StaticText2 = fieldAt(p, "StaticText2", 192, 64, 397, Qt::AlignLeft);

    auto* bevel1 = new QFrame(p);
    bevel1->setFrameStyle(QFrame::HLine | QFrame::Sunken);
    // Top at 84 + 10 - 2 = 92: a 2-pixel line between the selected directory field, which ends at
    // 81, and the captions at 104.
    bevel1->setGeometry(192, 84 + 10 - 2, 401, 2);

    captionAt(p, "Dirs:", 256, 104);
    captionAt(p, "Files:", 324, 104);
    captionAt(p, "Size (b):", 416, 104);
    captionAt(p, "Time:", 512, 104);
    captionAt(p, "Total:", 192, 120);
    captionAt(p, "Processed:", 192, 144);
    // A grid: columns at 256, 324, 416 and 516 under the Dirs, Files, Size and Time captions, rows
    // at 120 for Total and 144 for Processed.
    STotalDirs = figureAt(p, "STotalDirs", 256, 120, 57);
    STotalFiles = figureAt(p, "STotalFiles", 324, 120, 81);
    STotalSize = figureAt(p, "STotalSize", 416, 120, 89);
    STotalTime = figureAt(p, "STotalTime", 516, 120, 81);
    SPrDirs = figureAt(p, "SPrDirs", 256, 144, 57);
    SPrFiles = figureAt(p, "SPrFiles", 324, 144, 81);
    SPrSize = figureAt(p, "SPrSize", 416, 144, 89);
    SPrTime = figureAt(p, "SPrTime", 516, 144, 81);

    captionAt(p, "Average:", 260, 172);
    captionAt(p, "Max:", 372, 172);
    captionAt(p, "Last:", 484, 172);
    captionAt(p, "Time:", 192, 188);
    captionAt(p, "Speed (Kb/s):", 192, 212);
    // The same kind of grid: Average, Max and Last columns, Time at 188 and Speed at 212.
    SAverTime = figureAt(p, "SAverTime", 260, 188, 100);
    SMaxTime = figureAt(p, "SMaxTime", 376, 188, 100);
    SCurTime = figureAt(p, "SCurTime", 488, 188, 113);
    SSpeed = figureAt(p, "SSpeed", 260, 212, 100);
    SMaxSpeed = figureAt(p, "SMaxSpeed", 376, 212, 100);
    SCurSpeed = figureAt(p, "SCurSpeed", 488, 212, 113);

    captionAt(p, "Total:", 192, 240);
    ProgressTotal = new QProgressBar(p);
    ProgressTotal->setObjectName("ProgressTotal");
    ProgressTotal->setGeometry(252, 240, 349, 16);
    captionAt(p, "Current:", 192, 264);
    ProgressCurrent = new QProgressBar(p);
    ProgressCurrent->setObjectName("ProgressCurrent");
    ProgressCurrent->setGeometry(252, 264, 349, 16);
    // Both bars run 0 to 100, start empty and show no percentage text.
    for (QProgressBar* bar : {ProgressTotal, ProgressCurrent}) {
        bar->setRange(0, 100);
        bar->setValue(0);
        bar->setTextVisible(false);
    }

    captionAt(p, "Directory:", 192, 288);
    SDirectoryProcessed = fieldAt(p, "SDirectoryProcessed", 252, 288, 349, Qt::AlignLeft);
    captionAt(p, "File:", 192, 316);
    // 253 wide, ending at 505, to leave room for Button1 at 520 on the same row.
    SFileProcessed = fieldAt(p, "SFileProcessed", 252, 316, 253, Qt::AlignLeft);

    Button1 = new QPushButton("&Start", p);
    Button1->setObjectName("Button1");
    Button1->setGeometry(520, 313, 75, 25);
    // Named only now, since nameControls reads every field built above.
    nameControls();

    statusBar()->setFixedHeight(kStatusHeight);
    statusBar()->setSizeGripEnabled(false);
    // The status text panel is 200 pixels wide and comes first in the bar.
    StatusPanel0 = new TStatusPanel(statusBar());
    StatusPanel0->setObjectName("StatusPanel0");
    StatusPanel0->setFixedWidth(200);
    StatusPanel0->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    statusBar()->addWidget(StatusPanel0);
    // The panels added after the status text go after it, in this order.
    buildFailurePanel();
    // StatusPanel2 goes right after the failure panel's build, before the stall, waiting-run and
    // drive panels.
    statusBar()->addWidget(StatusPanel2);
    buildStallPanel();
    buildWaitingRunPanel();
    buildDrivePanel();
    DiskWrites = new TDiskWrites(statusBar(), this);

    // Tab moves through tree, drive list, mask, recursion check box and Start; labels, figures and
    // bars are not in the chain.
    setTabOrder(DirectoryListBox1, DriveComboBox1);
    setTabOrder(DriveComboBox1, Edit1);
    setTabOrder(Edit1, CheckBox1);
    setTabOrder(CheckBox1, Button1);

    // Both answer later, from threads of their own: a mount that does not
    // answer must not keep the window from opening.
    startDriveQuery(DriveComboBox1);
    followMounts();
    // The tree starts in the process's current directory. A refusal opens a box only with a reason
    // and while the window is visible, so no box comes before the window shows.
    const QString start = QDir::currentPath();
    DirectoryListBox1->enterDirectory(start, [this, start](bool entered, const QString& why) {
        if (!entered && !why.isEmpty() && isVisible())
            openBox(QMessageBox::Critical, "Tolvane Morvick",
                    QString("The current directory \"%1\" cannot be entered: %2.").arg(QDir::toNativeSeparators(start), why));
    });
}

void TMain::chooseDrive() {
    // Cleared first, whether or not the new drive can be entered.
    storedPathUnshown_.clear();
    // root is captured by value, since the callback can run after this returns.
    const QString root = currentDriveRoot(DriveComboBox1);
    DirectoryListBox1->enterDrive(root, [this, root](bool entered, const QString& why) {
        if (!entered) {
            // The drive cannot be entered: the list goes back to the drive
            // that the directory list still shows, and the run goes on.
            showDrive(DriveComboBox1, DirectoryListBox1->driveRoot());
            if (!why.isEmpty())
                openBox(QMessageBox::Critical, "Tolvane Morvick",
                        QString("Cannot enter the drive \"%1\": %2.").arg(QDir::toNativeSeparators(root), why));
            return;
        }
        DriveComboBox1Change();
    });
}

void TMain::connectHandlers() {
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(DirectoryListBox1, &TDirectoryTree::directoryChanged, this, [this] { DirectoryListBox1Change(); });
    // A new mask or a change of recursion runs the same handler as a new directory.
    connect(Edit1, &QLineEdit::textChanged, this, [this] { DirectoryListBox1Change(); });
    connect(CheckBox1, &QCheckBox::toggled, this, [this] { DirectoryListBox1Change(); });
    // A change of drive first changes the directory list, once its root has
    // answered, then runs DriveComboBox1Change.
    connect(DriveComboBox1, &QComboBox::currentIndexChanged, this, [this] {
        showDriveNews();
        chooseDrive();
    });
    connect(DirectoryListBox1, &TDirectoryTree::driveChanged, this,
            [this](const QString& root) { showDrive(DriveComboBox1, root); });
    // A directory chosen by the user (not one that a request showed) is what
    // is saved on close from then on.
    connect(DirectoryListBox1, &TDirectoryTree::directoryChanged, this, [this] {
        // While the tree probes, a change it makes leaves storedPathUnshown_ as it is.
        if (!DirectoryListBox1->probing()) storedPathUnshown_.clear();
    });

    // Enter presses Button1 wherever the focus is, as a dialog's default
    // button would; a main window has no default button of its own.
    for (const int key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* enter = new QShortcut(QKeySequence(key), this);
        // As a window shortcut, Enter counts anywhere in this window, not just in the focused
        // control.
        enter->setContext(Qt::WindowShortcut);
        connect(enter, &QShortcut::activated, this, [this] {
            // A disabled Start ignores Enter; click() emits clicked, so Button1Click runs as for a
            // mouse click.
            if (Button1->isEnabled()) Button1->click();
        });
    }
}

void TMain::nameControls() {
    // Each figure by its row and column, as a sighted reader takes it from
    // the grid's captions.
    const struct {
        QLabel* field;
        const char* name;
    } fields[] = {
        {STotalDirs, "Total dirs"},           {STotalFiles, "Total files"},
        {STotalSize, "Total size (b)"},       {STotalTime, "Total time"},
        {SPrDirs, "Processed dirs"},          {SPrFiles, "Processed files"},
        {SPrSize, "Processed size (b)"},      {SPrTime, "Processed time"},
        {SAverTime, "Average time"},          {SMaxTime, "Max time"},
        {SCurTime, "Last time"},              {SSpeed, "Average speed (Kb/s)"},
        {SMaxSpeed, "Max speed (Kb/s)"},      {SCurSpeed, "Last speed (Kb/s)"},
        {StaticText2, "Selected directory"},  {SDirectoryProcessed, "Directory"},
        {SFileProcessed, "File"},
    };
    for (const auto& f : fields) nameReadOnlyField(f.field, f.name);
    DirectoryListBox1->setAccessibleName("Select starting directory");
    nameChoiceList(DriveComboBox1, "Drive:");
    Edit1->setAccessibleName("Mask");
    Edit1->setAccessibleDescription("File name patterns, separated by \";\"");
    ProgressTotal->setAccessibleName("Total progress");
    ProgressCurrent->setAccessibleName("Current file progress");
    statusBar()->setAccessibleName("Status");
}

QLabel* TMain::addStatusPanel(const char* name) {
    auto* panel = new TStatusPanel(statusBar());
    panel->setObjectName(name);
    panel->setTextFormat(Qt::PlainText);  // paths and names are never markup
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    // Hidden until shown elsewhere; addWidget puts it after every panel already in the bar.
    panel->hide();
    statusBar()->addWidget(panel);
    return panel;
}

// The label's text, notes included, so it can differ from what setStatusText was given.
QString TMain::statusText() const { return StatusPanel0->text(); }
void TMain::setStatusText(const QString& text) {
    // Exact matches only: any other wording gets no notes.
    const bool saysKind = text == "Testing disk speed" || text == "Work Completed";
    const bool reading = text == "Testing disk speed" || text == "Calculating disk information";
    QStringList notes;
    if (coldRun_ && saysKind) notes << "past the cache";
    // Only while they read: one reader's texts are as they always were.
    if (runReaders_ > 1 && reading) notes << QString("%1 readers").arg(runReaders_);
    // With a cold run and 4 readers, "Testing disk speed" shows as "Testing disk speed (past the
    // cache, 4 readers)"; "Work Completed" can get only the cache note, "Calculating disk
    // information" only the readers note.
    StatusPanel0->setText(notes.isEmpty() ? text : text + " (" + notes.join(", ") + ")");
}

void TMain::Exit1Click() { close(); }

void TMain::AboutMenuClick() {
    // Does nothing until setAboutWindow has given a window.
    if (About) About->showAsAbout();
}

void TMain::setAboutWindow(TAbout* about) { About = about; }
