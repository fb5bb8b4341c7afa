#pragma once
// The speed graph: a window of its own beside the main window with two
// charts of the read test, kept live by the main window's refresh tick:
//   - throughput over the test's time: MB/s in each time bucket, and the
//     running average;
//   - each sampled file's speed against its size, both on log axes, failed
//     files in a series of their own; hovering a point names the file.
// It only draws what it is given (morvick::SpeedChartData) and never touches
// the run, so closing it (which only hides it) or saving it changes nothing
// of the test. "Save as PNG…" writes both charts as one picture.

#include <QDateTime>
#include <QElapsedTimer>
#include <QPointF>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <optional>
#include <vector>

#include "display/speed_chart_data.h"

class QChart;
class QChartView;
class QLabel;
class QLineSeries;
class QLogValueAxis;
class QPushButton;
class QScatterSeries;
class QValueAxis;

// The test a graph shows, for its saved picture: where, when and how it ran,
// and the name the picture is offered under.
struct GraphRun {
    QString directory;      // as the user reads it (native separators)
    QDateTime started;      // local time of the Start
    bool cold = false;      // each file's pages evicted before its read
    QString defaultName;    // "folder-speed-graph-2026-12-17-1309.png"
};

class TSpeedGraph : public QWidget {
    Q_OBJECT
public:
    // With a parent it is still a window of its own, closed with its parent.
    explicit TSpeedGraph(QWidget* parent = nullptr);
    ~TSpeedGraph() override;

    // Draws what changed in `data` since the last drawing. During the test
    // the throughput is drawn at most every kLineMs and the files at most
    // every kScatterMs: laying out and painting thousands of markers takes
    // the main window's thread tens of milliseconds, up to a few hundred on
    // a slow machine, and its figures wait meanwhile. `now` draws at once
    // (the test's last refresh, a new test, the window just opened).
    void showData(const morvick::SpeedChartData& data, bool now = false);
    // A new test starts: the run it is, and the hover text of the last one
    // goes.
    void setRun(const GraphRun& run);
    const GraphRun& run() const { return run_; }
    // The lines a saved picture carries above the charts: the directory, the
    // date, the cache mode and the headline speed.
    QStringList captionLines() const;
    static constexpr int kLineMs = 250;
    static constexpr int kScatterMs = 2000;

    // The text that hovering the point at `value` of `series` shows: the
    // file's path, size, time and speed, and its failure; empty when the
    // series has no point there.
    QString pointText(const QScatterSeries* series, const QPointF& value) const;

    // Writes both charts under captionLines() as one PNG to `path`, replacing the file only once
    // the whole picture is written. False on failure, with `why` set to
    // "Cannot save the graph to 'PATH': cause".
    bool savePng(const QString& path, QString* why);
    // "Save as PNG…": asks for a file (a dialog that opens no nested event
    // loop), saves, and shows a failure in a box.
    void askSavePng();

    QChart* throughputChart = nullptr;
    QChart* filesChart = nullptr;
    QLineSeries* intervalSeries = nullptr;  // MB/s in each time bucket
    QLineSeries* averageSeries = nullptr;   // the running average
    QScatterSeries* fileSeries = nullptr;   // files read whole
    QScatterSeries* failedSeries = nullptr; // files that failed
    QLabel* summaryLabel = nullptr;
    QLabel* hoverLabel = nullptr;
    QPushButton* saveButton = nullptr;

private:
    void showSummary(const morvick::SpeedChartData& data);
    void drawThroughput(const morvick::ThroughputTimeline& timeline);
    void drawFiles(const morvick::SampledPoints& points);
    void hovered(const QScatterSeries* series, const QPointF& value, bool entered);

    QWidget* charts_ = nullptr;  // what a saved picture holds
    QChartView* throughputView_ = nullptr;
    QChartView* filesView_ = nullptr;
    QValueAxis* timeAxis_ = nullptr;
    QValueAxis* rateAxis_ = nullptr;
    QLogValueAxis* sizeAxis_ = nullptr;
    QLogValueAxis* speedAxis_ = nullptr;
    // The points of fileSeries and failedSeries, in the series' order.
    std::vector<morvick::SpeedPoint> filePoints_, failedPoints_;
    std::uint64_t drawnRevision_ = ~std::uint64_t{0};
    std::uint64_t drawnPoints_ = ~std::uint64_t{0};
    QElapsedTimer sinceLine_, sinceScatter_;
    std::uint64_t shownFiles_ = ~std::uint64_t{0};  // the count the summary gives
    std::optional<double> headline_;  // bytes a second, as the summary gives it
    GraphRun run_;
};
