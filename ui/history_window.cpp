/*
 * Runs the History window and keeps its list in step with two sources, each read on a detached
 * thread: the history file (reload, readHistory) and report files the user opens (openReport,
 * readReportFile). Each answer comes back on the window's thread, lands in history_ or opened_,
 * and fillList rebuilds the whole Runs table from opened_ then history_. runs_ is refilled in that
 * same order, so a row number indexes runAt. Exactly two chosen rows enable Compare, and
 * compareChosen fills Measures and the Details table. Every rebuild drops the selection and hides
 * the comparison, and each answer ends by emitting loaded().
 */
#include "ui/history_window.h"

#include <QDateTime>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QSplitter>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <string>

#include "display/history_view.h"
#include "display/run_comparison.h"
#include "display/speed_terms.h"
#include "ui/engine_text.h"
#include "ui/history_compare_fit.h"
#include "ui/history_details.h"
#include "ui/history_measures.h"
#include "ui/locale_numbers.h"
#include "ui/off_thread.h"
#include "ui/screen_fit.h"

namespace {

// The UTC time of the line in the user's own time zone; the text as it is
// when it is no ISO time.
QString localTime(const std::string& utc) {
    // An empty time shows "-"; a text that does not parse as ISO is shown as it is rather than as
    // an invalid date.
    if (utc.empty()) return "-";
    const QDateTime t = QDateTime::fromString(fromEngineText(utc), Qt::ISODate);
    return t.isValid() ? t.toLocalTime().toString("yyyy-MM-dd HH:mm:ss") : fromEngineText(utc);
}

// A run's value of `key` as text, "-" where its line lacks it.
std::string valueText(const nlohmann::json& run, const char* key) {
    const auto it = run.find(key);
    if (it == run.end() || it->is_null()) return "-";
    // Strings go without quotes and integers as plain digits; any other value goes as its JSON
    // text, so 1.5 stays "1.5" and true stays "true".
    if (it->is_string()) return it->get<std::string>();
    if (it->is_number_integer()) return std::to_string(it->get<std::int64_t>());
    return it->dump();
}

// What was measured, above the figures: 1 reader against 64, or two
// different trees, is the first reason for a change, and is marked (bold)
// when the runs differ in it.
std::vector<morvick::ComparedMeasure> withWhatWasMeasured(std::vector<morvick::ComparedMeasure> measures,
                                                          const nlohmann::json& older, const nlohmann::json& newer) {
    // Both sides carry text, so showMeasures treats these rows as text: cells are not
    // right-aligned, and the row is bold when the two texts differ.
    const auto row = [&](const char* label, const char* key) {
        morvick::ComparedMeasure m;
        m.label = label;
        m.firstText = valueText(older, key);
        m.secondText = valueText(newer, key);
        return m;
    };
    // Inserted at the front, Directory then Readers, so these two rows head the table above the
    // engine's figures.
    measures.insert(measures.begin(), {row("Directory", "start_dir"), row("Readers", "threads")});
    return measures;
}

// A damaged file may give a problem per line; the first few say enough.
constexpr int kProblemsShown = 5;

}  // namespace

// The guard names this window as the receiver of every off-thread answer; the destructor closes
// it.
THistoryWindow::THistoryWindow(QWidget* parent, const QString& path)
    : QWidget(parent, Qt::Window), replies_(std::make_shared<ReplyGuard>(this)) {
    setWindowTitle("History");
    setObjectName("HistoryWindow");
    // With no path given, the user's own history file is asked for; an empty result keeps the
    // reason in pathProblem_, and reload() shows it instead of reading.
    if (path.isEmpty()) {
        std::string problem;
        path_ = fromEngineText(morvick::historyFilePath(problem));
        if (path_.isEmpty()) pathProblem_ = "No history: " + fromEngineText(problem);
    } else {
        path_ = path;
    }

    Problems = new QLabel(this);
    Problems->setObjectName("HistoryProblems");
    Problems->setWordWrap(true);
    Problems->setTextInteractionFlags(Qt::TextSelectableByMouse);
    Problems->setTextFormat(Qt::PlainText);
    Problems->hide();

    // The eight columns match the cells fillList writes, in order; column 6 is the speed, with its
    // longer label as the header tooltip.
    Runs = new QTableWidget(0, 8, this);
    Runs->setObjectName("HistoryRuns");
    Runs->setHorizontalHeaderLabels(
        {"Date", "Directory", "Masks", "Cache", "Files", "Bytes", morvick::kSpeedName, "Failures"});
    Runs->horizontalHeaderItem(6)->setToolTip(morvick::kSpeedLabel);
    Runs->setSelectionBehavior(QAbstractItemView::SelectRows);
    // MultiSelection makes each click add or remove a row without a modifier key, so two runs are
    // chosen by two clicks.
    Runs->setSelectionMode(QAbstractItemView::MultiSelection);
    Runs->verticalHeader()->hide();
    Runs->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);

    Measures = new QTableWidget(0, 4, this);
    Measures->setObjectName("HistoryMeasures");
    Measures->verticalHeader()->hide();
    Measures->hide();

    Comparison = new QTableWidget(0, 4, this);
    Comparison->setObjectName("HistoryComparison");
    Comparison->verticalHeader()->hide();
    Comparison->horizontalHeader()->setStretchLastSection(true);
    Comparison->hide();

    DetailsButton = new QToolButton(this);
    DetailsButton->setObjectName("HistoryDetails");
    DetailsButton->setText("&Details");
    DetailsButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    DetailsButton->setArrowType(Qt::RightArrow);
    DetailsButton->setCheckable(true);
    DetailsButton->setToolTip("Every field of both runs");
    DetailsButton->hide();
    // The fold only shows or hides Comparison; compareChosen fills that table whether the fold is
    // open or not.
    connect(DetailsButton, &QToolButton::toggled, this, [this](bool open) {
        DetailsButton->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
        Comparison->setVisible(open);
    });

    CompareButton = new QPushButton("&Compare", this);
    CompareButton->setToolTip("Choose two runs in the list to see them side by side");
    CompareButton->setEnabled(false);
    ReloadButton = new QPushButton("&Reload", this);
    OpenButton = new QPushButton("&Open report…", this);
    OpenButton->setObjectName("HistoryOpenReport");
    OpenButton->setToolTip("List a report saved as a file: a run's (--json) or a fleet's (morvick-cli merge --json)");
    CloseButton = new QPushButton("C&lose", this);
    connect(CloseButton, &QPushButton::clicked, this, [this] { close(); });
    // Escape closes the window while it is active, as the Close button does.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, [this] { close(); });

    // The lower part is one widget holding the measures, the fold and the field table, so fillList
    // can give the list all the height by setting the second size to zero.
    auto* splitter = new QSplitter(Qt::Vertical, this);
    splitter->setObjectName("HistorySplit");
    splitter->addWidget(Runs);
    auto* compared = new QWidget(splitter);
    auto* comparedLayout = new QVBoxLayout(compared);
    comparedLayout->setContentsMargins(0, 0, 0, 0);
    comparedLayout->addWidget(Measures, 1);
    comparedLayout->addWidget(DetailsButton, 0, Qt::AlignLeft);
    comparedLayout->addWidget(Comparison, 2);
    splitter->addWidget(compared);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OpenButton);
    buttons->addWidget(ReloadButton);
    buttons->addWidget(CompareButton);
    buttons->addWidget(CloseButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Problems);
    layout->addWidget(splitter, 1);
    layout->addLayout(buttons);
    resize(900, 480);
    keepOnScreen(this);

    // Any change of selection, the clear in fillList included, re-checks whether Compare may be
    // pressed.
    connect(Runs, &QTableWidget::itemSelectionChanged, this, [this] { chosenChanged(); });
    connect(CompareButton, &QPushButton::clicked, this, [this] { compareChosen(); });
    connect(ReloadButton, &QPushButton::clicked, this, [this] { reload(); });
    connect(OpenButton, &QPushButton::clicked, this, [this] {
        const QString file = QFileDialog::getOpenFileName(this, "Open a report", {}, "Reports (*.json);;All files (*)");
        if (!file.isEmpty()) openReport(file);
    });
}

// The reading threads are detached and never waited for; closing the guard drops any answer they
// still send.
THistoryWindow::~THistoryWindow() { replies_->close(); }

void THistoryWindow::reload() {
    // With no path nothing is read: the reason becomes the only problem line, the list is rebuilt
    // from what is held, and loaded() is emitted as after a read.
    if (path_.isEmpty()) {
        problemLines_ = QStringList{pathProblem_};
        problemCauses_.clear();
        fillList();
        emit loaded();
        return;
    }
    // Reload stays disabled until showRead enables it again; the path is copied into a std::string
    // for the thread rather than read from path_ there.
    ReloadButton->setEnabled(false);
    const std::string path = path_.toStdString();
    runOffThread(replies_, [path] { return morvick::readHistory(path); },
                 [this](morvick::HistoryRead read) { showRead(std::move(read)); });
}

void THistoryWindow::showRead(morvick::HistoryRead read) {
    ReloadButton->setEnabled(true);
    // A skipped line in plain words; what the parser said, with the path,
    // in the tooltip.
    problemLines_.clear();
    problemCauses_.clear();
    for (std::size_t i = 0; i < read.problems.size(); ++i) {
        const std::size_t line = i < read.problemLines.size() ? read.problemLines[i] : 0;
        if (i < kProblemsShown)
            problemLines_ << (line > 0 ? QString("Line %1 of the history is damaged and was skipped.").arg(line)
                                       : fromEngineText(read.problems[i]));
        if (i < kProblemsShown * 4) problemCauses_ << fromEngineText(read.problems[i]);
    }
    if (read.problems.size() > kProblemsShown)
        problemLines_ << QString("… and %1 more lines that could not be read")
                             .arg(static_cast<qulonglong>(read.problems.size() - kProblemsShown));
    history_.clear();
    // The file holds them oldest first.
    for (auto it = read.runs.rbegin(); it != read.runs.rend(); ++it) history_.push_back(std::move(it->run));
    fillList();
    emit loaded();
}

void THistoryWindow::openReport(const QString& file) {
    OpenButton->setEnabled(false);
    const std::string path = file.toStdString();
    runOffThread(replies_, [path] { return morvick::readReportFile(path); },
                 [this](morvick::ReportFileRead read) { showOpened(std::move(read)); });
}

void THistoryWindow::showOpened(morvick::ReportFileRead read) {
    OpenButton->setEnabled(true);
    // A failed open leaves opened_ as it was and only sets openProblem_; a success clears any
    // earlier failure message.
    const bool added = read.run.has_value();
    if (added) {
        openProblem_.clear();
        opened_.insert(opened_.begin(), std::move(*read.run));
    } else {
        openProblem_ = "The report could not be opened: " + fromEngineText(read.problem);
    }
    fillList();
    if (added) {
        // The new row, the list's first, chosen and in sight: one more
        // choice and Compare.
        Runs->selectionModel()->select(Runs->model()->index(0, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
        Runs->scrollToTop();
    }
    emit loaded();
}

void THistoryWindow::fillList() {
    // The label joins the history's problems with the last open failure; the tooltip holds only
    // the history's raw causes.
    QStringList lines = problemLines_;
    if (!openProblem_.isEmpty()) lines << openProblem_;
    Problems->setText(lines.join('\n'));
    Problems->setToolTip(problemCauses_.join('\n'));
    Problems->setVisible(!lines.isEmpty());

    // runs_ is cleared with the rows so runAt(row) stays in step; the old comparison is hidden
    // because its row numbers no longer hold.
    runs_.clear();
    Runs->clearSelection();
    Runs->setRowCount(0);
    Measures->hide();
    DetailsButton->hide();
    DetailsButton->setChecked(false);
    Comparison->hide();
    // With no comparison the list has all the height; a comparison takes
    // back what it needs.
    if (auto* split = findChild<QSplitter*>("HistorySplit"); split && split->count() == 2) {
        const QList<int> sizes = split->sizes();
        if (sizes.size() == 2 && sizes[1] > 0) split->setSizes({sizes[0] + sizes[1], 0});
    }
    Runs->setRowCount(static_cast<int>(opened_.size() + history_.size()));
    int row = 0;
    const auto add = [&](const nlohmann::json& run, bool opened) {
        const morvick::HistoryRowText t = morvick::historyRow(run);
        QString date = localTime(t.finishedAt);
        // A partial run reads "(partial)" when the row is a fleet's and "(stopped)" otherwise; an
        // opened report also gets "(report)".
        if (t.partial) date += t.fleet ? " (partial)" : " (stopped)";
        if (opened) date += " (report)";
        Runs->setItem(row, 0, readOnlyCell(date));
        Runs->setItem(row, 1, readOnlyCell(fromEngineText(t.directory)));
        Runs->setItem(row, 2, readOnlyCell(fromEngineText(t.masks)));
        Runs->setItem(row, 3, readOnlyCell(fromEngineText(t.cache)));
        Runs->setItem(row, 4, readOnlyCell(countText(t.files), true));
        Runs->setItem(row, 5, readOnlyCell(countText(t.bytes), true));
        Runs->setItem(row, 6, readOnlyCell(megabytesText(t.bytesPerSecond), true));
        Runs->setItem(row, 7, readOnlyCell(countText(t.failures), true));
        runs_.push_back(run);
        ++row;
    };
    for (const nlohmann::json& run : opened_) add(run, true);
    for (const nlohmann::json& run : history_) add(run, false);
    // Every column as wide as its text, the directory's too, and the window
    // wide enough for them up to the screen; then the directory takes what
    // is left over.
    Runs->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Interactive);
    Runs->resizeColumnsToContents();
    // Columns totalling 800, a 15-pixel scroll bar, a frame of 1 and 40 give 857; with room 1240,
    // a narrower window grows to 857. A wider one is never shrunk, and with no screen room equals
    // want.
    int want = Runs->verticalScrollBar()->sizeHint().width() + 2 * Runs->frameWidth() + 40;
    for (int c = 0; c < Runs->columnCount(); ++c) want += Runs->columnWidth(c);
    const QScreen* screen = this->screen();
    const int room = screen ? screen->availableGeometry().width() - 40 : want;
    if (std::min(want, room) > width()) resize(std::min(want, room), height());
    Runs->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    // Called after the rebuild dropped the selection, so Compare starts disabled until two rows
    // are chosen again.
    chosenChanged();
}

// Three or more chosen rows disable Compare just as one does.
void THistoryWindow::chosenChanged() { CompareButton->setEnabled(Runs->selectionModel()->selectedRows().size() == 2); }

void THistoryWindow::compareChosen() {
    QModelIndexList chosen = Runs->selectionModel()->selectedRows();
    if (chosen.size() != 2) return;
    // The list is newest first, so the lower row is the older run.
    std::sort(chosen.begin(), chosen.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() > b.row(); });
    const int older = chosen[0].row(), newer = chosen[1].row();
    // The headers name each run by its Date cell, any "(partial)", "(stopped)" or "(report)" mark
    // included.
    showMeasures(Measures,
                 withWhatWasMeasured(morvick::comparedMeasures(runAt(older), runAt(newer)), runAt(older), runAt(newer)),
                 Runs->item(older, 0)->text(), Runs->item(newer, 0)->text());
    Measures->show();
    DetailsButton->show();
    showDetails(Comparison, morvick::compareRuns(runAt(older), runAt(newer)), Runs->item(older, 0)->text(),
                Runs->item(newer, 0)->text());
    // The field table is filled every time but shown only if the fold is open; fillList unchecks
    // the fold, so after a rebuild it starts closed.
    Comparison->setVisible(DetailsButton->isChecked());
    fitComparison(this, findChild<QSplitter*>("HistorySplit"), Runs, Measures, DetailsButton);
}
