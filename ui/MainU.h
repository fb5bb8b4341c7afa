#pragma once
// The main window: the choice of what to measure, the one-button control of a
// run, and the figures that the refresh tick keeps up to date.
//
// Ownership: the window owns the run (Run: from Info until completion or
// abandonment; a worker paused or waiting for Start when the window closes
// is kept until the window is destroyed), and, from its showing to its
// hiding, the settings store, the mask list and UiLock. The About window is
// borrowed. Nothing here ever waits for the worker: discarding it, pausing it
// and closing the window return at once even while a read hangs, and every
// question or error box is opened without a nested event loop.

#include <QDateTime>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QRecursiveMutex>
#include <QStringList>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "display/run_figures.h"
#include "display/run_report.h"
#include "display/run_result_builder.h"
#include "display/run_state_text.h"
#include "display/speed_chart_data.h"
#include "display/waiting_run.h"
#include "ui/speed_graph_window.h"
#include "worker/run_session.h"

class QAction;
class QActionGroup;
class QDateTime;
class QMenu;
class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;
class QTimer;
class TAbout;
class TDiskWrites;
struct StoredSettings;
class TDirectoryTree;
class THistoryWindow;
class TSpeedGraph;
class TFailureList;
class TFindingsWindow;
class TFailurePanel;
class TStatusDetails;

class TMain : public QMainWindow {
    Q_OBJECT
public:
    explicit TMain(QWidget* parent = nullptr);
    ~TMain() override;

    // The splash and About box; may be left unset.
    void setAboutWindow(TAbout* about);

    // Event handlers, public so that tests can raise them as the toolkit does.
    void Button1Click();
    void Timer1Timer();
    void DirectoryListBox1Change();
    void DriveComboBox1Change();
    void AboutMenuClick();
    void Exit1Click();
    // File > "Failures…" and a click on the failure panel: shows the list of
    // the last run's failures (non-modal).
    void FailuresMenuClick();
    // File > "Save report…": a save dialog for the last run's report.
    void SaveReportClick();

    // Display of the run (refresh tick).
    void ShowRunState();
    void ClearFigures();

    // Controls.
    QFrame* Panel1;
    TDirectoryTree* DirectoryListBox1;
    QComboBox* DriveComboBox1;
    QLineEdit* Edit1;
    QCheckBox* CheckBox1;
    QLabel* StaticText2;
    QLabel *STotalDirs, *STotalFiles, *STotalSize, *STotalTime;
    QLabel *SPrDirs, *SPrFiles, *SPrSize, *SPrTime;
    QLabel *SAverTime, *SMaxTime, *SCurTime;
    QLabel *SSpeed, *SMaxSpeed, *SCurSpeed;
    QLabel *SDirectoryProcessed, *SFileProcessed;
    QProgressBar *ProgressTotal, *ProgressCurrent;
    QPushButton* Button1;
    QLabel* StatusPanel0;  // panel 0 of the status bar
    // Beside panel 0: the failure count of the run, or of the last one, in
    // plain words; hidden while nothing failed.
    TFailurePanel* StatusPanel1;
    // The failures of the run, or of the last one; filled on the tick.
    TFailureList* FailureList;
    QAction* FailuresItem;
    // After panel 1: the cache warning of the last run, shortened (the whole
    // sentence is its tooltip); hidden when there is none.
    QLabel* StatusPanel2;
    // After panel 2: "No answer for 12 s" while the run has stopped moving,
    // the path waited on as its tooltip; hidden otherwise.
    QLabel* StallPanel;
    // What a waiting run reads, when the fields show another choice.
    QLabel* WaitingRunPanel = nullptr;
    // After the waiting-run panel: the chosen drive unmounted, or the mount
    // table that cannot be read or followed; hidden otherwise.
    QLabel* DrivePanel = nullptr;
    // File > "Findings…", enabled once a run has results, and its window.
    QAction* FindingsItem;
    QPointer<TFindingsWindow> Findings;
    // The text the findings window shows for the last run; "" when none.
    QString findingsReport() const;
    void FindingsMenuClick();
    // Enabled while there are results to save: a run ended, stopped or
    // abandoned, or one waiting for Start or Continue.
    QAction* SaveReport;
    // Options > "Read past the cache": the next run's test evicts each file's
    // pages from the system's cache before reading it. Off by default;
    // greyed out, with the reason as its tooltip, where the system cannot
    // evict.
    QAction* ReadPastCache;
    // Options > "Stay on one file system": the next run enters no directory
    // on another device than the start directory's (the command line's -x).
    // Off by default, remembered beside the cache choice.
    QAction* OneFileSystem;
    // Options > "Follow links": the next run goes into folders that links
    // lead to outside the start folder (off: the command line's -P). On by
    // default, not remembered.
    QAction* FollowLinks;
    // Options > Readers: how many read at once in the next run, one of
    // kReaderChoices (an exclusive group of checkable items, each holding
    // its number as data); 1 by default, remembered as "Readers".
    static constexpr int kReaderChoices[] = {1, 2, 4, 8, 16, 32, 64};
    QActionGroup* ReadersChoice;
    // The checked item's number.
    int chosenReaders() const;
    // Checks the item of `readers`; false, nothing changed, when there is
    // none.
    bool chooseReaders(int readers);
    QTimer* Timer1;

    // What a click of Button1 does (set by ShowRunState).
    morvick::ButtonTag Button1Tag = morvick::ButtonTag::Info;
    // Start-up stage of the refresh tick: the first tick only moves to
    // Settling, the second hides the splash and speeds the tick up, and
    // every later one refreshes the run.
    enum class TickStage { Starting, Settling, Running };
    TickStage Tag = TickStage::Starting;

    // The run and its worker; every Info, Start, Pause, Continue and abandon
    // goes through it.
    morvick::RunSession Run;
    // The tick's figures and the run control's bookkeeping (LastTick,
    // Elapsed, MaxTime, MaxSpeed, PauseTime).
    morvick::RunFigures Figures;

    // View > History…: shows the History window, made on first use and read
    // afresh at each showing; it stays (hidden when closed) until the main
    // window goes.
    void showHistory();
    QPointer<THistoryWindow> HistoryWindow;
    // View > Speed graph: shows the graph window, made on first use; it
    // stays (hidden when closed) until the main window goes.
    void showSpeedGraph();
    // The View menu, made on the first call, between Options and About.
    QMenu* viewMenu();
    // The speed graph's data for the current or last test, fed by the tick
    // and by each run's file observer, and its window once opened.
    morvick::SpeedChartData SpeedChart;
    QPointer<TSpeedGraph> SpeedGraph;
    // View > Status details…: every shown status panel's whole text and
    // tooltip, kept up to date on the tick while open.
    void StatusDetailsClick();
    QPointer<TStatusDetails> StatusDetails;

    // Exist from the window's showing to its hiding.
    std::unique_ptr<std::vector<std::string>> MaskList;
    // UiLock guards nothing against another thread: it is taken only on
    // the window's thread (the Button1 click and the refresh tick, one at a
    // time, each to its end), and no worker or other thread ever takes it.
    // Recursive, it does not stop a step re-entering on that thread either.
    // What it still serves is its existence: non-null exactly while the
    // window is shown, which the click and the tick check before acting.
    std::unique_ptr<QRecursiveMutex> UiLock;

    // The writes to the user's files (history, report, settings), off the
    // window's thread, and the status bar's panel that names the one that
    // failed or does not answer.
    TDiskWrites* DiskWrites;
    // True from the showing until the stored values have been read and shown,
    // or their file has not answered in time.
    bool settingsPending() const { return settingsAwaited_; }

    // The status bar's text. The test's status and the completion's say when
    // the run reads past the cache ("Testing disk speed (past the cache)"),
    // and the survey's and the test's how many read at once when more than
    // one does ("Testing disk speed (8 readers)").
    QString statusText() const;
    void setStatusText(const QString& text);

    // The report of the last run: the one waiting for Start or Continue (as
    // it stands, partial), else the one that ended, stopped or was
    // abandoned last; nullopt before any run, and from Info until the run
    // waits or ends.
    std::optional<morvick::RunResult> lastRunResult() const;
    // Starts writing lastRunResult() to `path` off the window's thread (CSV
    // when the name ends in ".csv", else the JSON report) and returns true at
    // once; a write that fails is said in a box and in the status bar, with
    // the path and the cause, and one that does not answer in the status
    // bar. False, with a box, when there is nothing to save.
    bool saveReportTo(const QString& path);
    // "photos-2026-12-16-1430.json": the start directory's last part ("root"
    // for a root), the date and the time of `when`, and `suffix`.
    static QString reportFileName(const QString& startDir, const QDateTime& when, const QString& suffix);
    // When the current or last run was started (its Info); the name Save
    // report offers carries it.
    QDateTime runStartedAt() const { return runStartedAt_; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildControls();
    // The names a screen reader says of the controls and figures.
    void nameControls();
    void buildMenu();
    void addHistoryItem();
    void connectHandlers();
    // The File menu's items above Exit, and the status bar's failure panel.
    void buildFileItems(QMenu* file);
    void buildFindings(QMenu* file);
    // The cache warning panel and the findings window from the last run.
    void showFindings();
    void buildFailurePanel();
    // The stall panel; and, on each refresh, it and the status of a pause
    // that waits for the share.
    void buildStallPanel();
    // A panel of plain text after those added so far, hidden until it has
    // something to say; owned by the status bar.
    QLabel* addStatusPanel(const char* name);
    void showStall();
    // After the stall panel: what a waiting run reads when the fields show
    // another choice (display/waiting_run.h).
    void buildWaitingRunPanel();
    void showWaitingRun();
    void addStatusDetailsItem();
    void showStatusDetails();
    morvick::RunChoice shownChoice() const;
    morvick::RunChoice runChoice_;  // what the run was started with (Info)
    // The drive list's change: asks the directory list to enter the drive.
    void chooseDrive();
    // The drive panel, and the watch that reads the drive list again when
    // the mounts change (ui/MainU_drives.cpp).
    void buildDrivePanel();
    void followMounts();
    void showDriveNews();
    QString mountsNotFollowed_;  // why the mounts are not followed; "" while they are

    // Settings and start-up.
    void FormShow();
    void FormHide();
    // Shows the stored values in the controls; returns one line for each
    // value that could not be used (the control then keeps its text).
    QStringList loadSettings(const StoredSettings& stored);
    void settingsAnswered(quint64 showing, const StoredSettings& stored);
    void saveSettings();

    // Run control.
    bool FormCloseQuery();
    void closeQuestionAnswered(bool yes);
    void discardWorker();
    void startInfo();
    void continueRun();
    void pauseRun();
    void startTest();

    // The speed graph: its menu item; the run's options with the graph's
    // file observer; the test's start (an empty graph); one refresh (`last`:
    // the test has completed).
    void addSpeedGraphItem();
    // Options > Readers.
    void addReadersMenu(QMenu* options);
    morvick::WorkOptions withSpeedGraph(morvick::WorkOptions options);
    void speedGraphTestStarts();
    void speedGraphTick(bool last);
    // Paused in the test: the graph drawn as the figures stand, with the
    // files finished before the pause took.
    void speedGraphHeld();
    GraphRun speedGraphRun_;  // the test the graph shows

    // Refresh tick.
    // The button and status for `state` (no run: nullopt). The run control
    // shows the state it has just set, which the worker may already have
    // left on a small tree.
    void showRunState(std::optional<morvick::RunState> state);
    void showFigureTexts();
    void showProgressBars();
    void showWorkerError(const QString& message);
    // The failure panel and list from the run's record, read without waiting.
    void showFailures();
    // A new run: no failures shown, none listed.
    void clearFailures();
    // Before the run is dropped: keeps its report and failures.
    void keepRunResult();
    // Appends the run's report to the run history; a failure is shown.
    void appendRunToHistory(const morvick::RunResult& r);
    // Enables Save report as lastRunResult() allows.
    void enableSaveReport();

    // Opens a window-modal box that deletes itself when answered.
    QMessageBox* openBox(QMessageBox::Icon icon, const QString& title, const QString& text,
                         QMessageBox::StandardButtons buttons = QMessageBox::Ok);

    QPointer<TAbout> About;
    QPointer<QMessageBox> closeQuestion_;
    // The close has been accepted: nothing more is asked or shown.
    bool closing_ = false;
    // Set once the close question was answered Yes, so the close goes through.
    bool closeConfirmed_ = false;
    // The stored settings could not be read; the file is written anew on close.
    bool settingsUnsound_ = false;
    // The stored values are being read (settingsPending), or were read for
    // this showing; each showing has its number, so that the answer of an
    // earlier one is dropped. Values never read are not saved over.
    bool settingsAwaited_ = false;
    bool settingsRead_ = false;
    quint64 showing_ = 0;
    // The stored directory while the directory list has not shown it (it has
    // not answered yet, or not at all) and nothing else was chosen: it is
    // saved again as it was, not replaced by the start-up directory.
    QString storedPathUnshown_;
    // Whether the current or last run reads past the cache.
    bool coldRun_ = false;
    QDateTime runStartedAt_;
    // How many read at once in the current or last run (its status says so
    // while more than one reads).
    int runReaders_ = 1;
    // The steps of the current or last run, for its report.
    morvick::RunResultBuilder runLog_;
    // The report of the last run that ended, stopped or was abandoned.
    std::optional<morvick::RunResult> lastResult_;
    // Where the last report was saved; the save dialog opens there.
    QString lastSaveFolder_;
};
