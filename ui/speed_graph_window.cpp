#include "ui/speed_graph_window.h"

#include <QAbstractAxis>
#include <QChart>
#include <QChartView>
#include <QCursor>
#include <QDir>
#include <QFileDialog>
#include <QGraphicsScene>
#include <QHBoxLayout>
#include <QImageWriter>
#include <QLabel>
#include <QLegend>
#include <QLineSeries>
#include <QLocale>
#include <QLogValueAxis>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollArea>
#include <QShortcut>
#include <QScatterSeries>
#include <QToolTip>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>
#include <cmath>

#include "display/speed_terms.h"
#include "ui/engine_text.h"
#include "ui/locale_numbers.h"
#include "ui/screen_fit.h"

namespace {

const char* const kHoverPrompt = "Point at a file in the lower chart to see its name.";

// 10^6 bytes a second, to three significant digits or more, in the user's
// forms.
QString megabytes(double bytesPerSecond) {
    const double mb = bytesPerSecond / 1e6;
    return QLocale().toString(mb, 'f', mb >= 100 ? 0 : mb >= 10 ? 1 : mb >= 1 ? 2 : 3);
}

// The headline speed so far: all bytes over all the test's time, as the
// running average's last point and the main window's figure.
std::optional<double> headlineSpeed(const morvick::ThroughputTimeline& t) {
    if (t.elapsedMs() <= 0) return std::nullopt;
    return static_cast<double>(t.bytes()) / static_cast<double>(t.elapsedMs()) * 1000;
}

// The decades around [lo, hi] (lo > 0): the log axes' range.
std::pair<double, double> decades(double lo, double hi) {
    const double a = std::pow(10.0, std::floor(std::log10(lo)));
    double b = std::pow(10.0, std::ceil(std::log10(hi)));
    if (b <= a) b = a * 10;
    return {a, b};
}

// Up to six digits, no zeros after the last that counts.
constexpr const char* kAxisNumber = "%.6g";

// The chart in the window's colours, so that a dark palette gets a dark
// chart with light text rather than a white square.
void takePalette(QChart* chart, const QPalette& palette) {
    const QColor text = palette.color(QPalette::Text), base = palette.color(QPalette::Base);
    QColor grid = palette.color(QPalette::Mid);
    chart->setBackgroundBrush(base);
    chart->setPlotAreaBackgroundVisible(false);
    chart->setTitleBrush(text);
    chart->legend()->setLabelColor(text);
    for (QAbstractAxis* axis : chart->axes()) {
        axis->setLabelsColor(text);
        axis->setTitleBrush(text);
        axis->setLinePenColor(text);
        axis->setGridLineColor(grid);
        grid.setAlpha(120);
        axis->setMinorGridLineColor(grid);
    }
}

QChartView* viewOf(QChart* chart, QWidget* parent) {
    takePalette(chart, parent->palette());
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->legend()->setAlignment(Qt::AlignBottom);
    chart->setMargins(QMargins(4, 4, 4, 4));
    // The axes' numbers in the user's forms, as the texts under them. So
    // localized, a label format must give its precision ("%.6g"): the chart
    // writes an empty label for any other.
    chart->setLocalizeNumbers(true);
    auto* view = new QChartView(chart, parent);
    view->setMinimumSize(480, 240);
    // Each marker is an item of the scene; keeping thousands of them in a
    // spatial index as they are made and moved costs far more than a search
    // through them when the mouse moves.
    view->scene()->setItemIndexMethod(QGraphicsScene::NoIndex);
    return view;
}

}  // namespace

TSpeedGraph::TSpeedGraph(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName("SpeedGraph");
    setWindowTitle("Speed graph - Tolvane Morvick");
    resize(760, 720);
    keepOnScreen(this);
    // As every other window beside the main one.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, [this] { close(); });

    throughputChart = new QChart;
    throughputChart->setTitle("Throughput over the test");
    intervalSeries = new QLineSeries;
    intervalSeries->setName("MB/s in each interval");
    averageSeries = new QLineSeries;
    averageSeries->setName(morvick::kSpeedLabel);
    QPen average(QColor(200, 90, 0));
    average.setWidthF(2);
    averageSeries->setPen(average);
    throughputChart->addSeries(intervalSeries);
    throughputChart->addSeries(averageSeries);
    timeAxis_ = new QValueAxis;
    timeAxis_->setTitleText("Test time (s)");
    timeAxis_->setLabelFormat(kAxisNumber);
    rateAxis_ = new QValueAxis;
    rateAxis_->setTitleText("MB/s");
    rateAxis_->setLabelFormat(kAxisNumber);
    throughputChart->addAxis(timeAxis_, Qt::AlignBottom);
    throughputChart->addAxis(rateAxis_, Qt::AlignLeft);
    for (QLineSeries* s : {intervalSeries, averageSeries}) {
        s->attachAxis(timeAxis_);
        s->attachAxis(rateAxis_);
    }

    filesChart = new QChart;
    filesChart->setTitle("Speed of each file against its size");
    fileSeries = new QScatterSeries;
    fileSeries->setName("Files");
    fileSeries->setMarkerSize(6);
    fileSeries->setColor(QColor(30, 100, 200));
    fileSeries->setBorderColor(QColor(30, 100, 200));
    failedSeries = new QScatterSeries;
    failedSeries->setName("Failed files");
    failedSeries->setMarkerShape(QScatterSeries::MarkerShapeRectangle);
    failedSeries->setMarkerSize(8);
    failedSeries->setColor(QColor(210, 30, 30));
    failedSeries->setBorderColor(QColor(120, 0, 0));
    filesChart->addSeries(fileSeries);
    filesChart->addSeries(failedSeries);
    sizeAxis_ = new QLogValueAxis;
    sizeAxis_->setTitleText("File size (bytes)");
    sizeAxis_->setLabelFormat("%.0f");
    speedAxis_ = new QLogValueAxis;
    speedAxis_->setTitleText("MB/s");
    speedAxis_->setLabelFormat(kAxisNumber);
    filesChart->addAxis(sizeAxis_, Qt::AlignBottom);
    filesChart->addAxis(speedAxis_, Qt::AlignLeft);
    for (QScatterSeries* s : {fileSeries, failedSeries}) {
        s->attachAxis(sizeAxis_);
        s->attachAxis(speedAxis_);
        connect(s, &QScatterSeries::hovered, this,
                [this, s](const QPointF& value, bool entered) { hovered(s, value, entered); });
    }

    charts_ = new QWidget(this);
    auto* chartsLayout = new QVBoxLayout(charts_);
    chartsLayout->setContentsMargins(0, 0, 0, 0);
    throughputView_ = viewOf(throughputChart, charts_);
    // Smooth lines; the thousands of markers below are painted plain, which
    // is several times quicker.
    throughputView_->setRenderHint(QPainter::Antialiasing);
    filesView_ = viewOf(filesChart, charts_);
    chartsLayout->addWidget(throughputView_, 2);
    chartsLayout->addWidget(filesView_, 3);

    summaryLabel = new QLabel(this);
    summaryLabel->setObjectName("SpeedGraphSummary");
    summaryLabel->setWordWrap(true);
    hoverLabel = new QLabel(this);
    hoverLabel->setObjectName("SpeedGraphPoint");
    hoverLabel->setTextFormat(Qt::PlainText);
    hoverLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Three lines at most (path, size and time, failure): a fixed height, so
    // that the charts above do not move as the text changes.
    hoverLabel->setFixedHeight(hoverLabel->fontMetrics().lineSpacing() * 3 + 4);
    hoverLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // On a narrow screen the prompt takes a second line rather than being cut.
    hoverLabel->setWordWrap(true);
    hoverLabel->setText(kHoverPrompt);
    saveButton = new QPushButton("Save as &PNG…", this);
    saveButton->setObjectName("SpeedGraphSave");
    connect(saveButton, &QPushButton::clicked, this, [this] { askSavePng(); });

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(hoverLabel, 1);
    bottom->addWidget(saveButton);
    auto* layout = new QVBoxLayout(this);
    // On a small screen the charts scroll; the summary and Save stay in sight.
    layout->addWidget(scrollingInside(charts_, this), 1);
    layout->addWidget(summaryLabel);
    layout->addLayout(bottom);

    drawThroughput(morvick::ThroughputTimeline());
    drawFiles(morvick::SampledPoints(0));
    summaryLabel->setText("No read test yet: press Info, then Start, in the main window.");
    sinceLine_.start();
    sinceScatter_.start();
}

TSpeedGraph::~TSpeedGraph() = default;

void TSpeedGraph::setRun(const GraphRun& run) {
    run_ = run;
    hoverLabel->setText(kHoverPrompt);
    QToolTip::hideText();
}

QStringList TSpeedGraph::captionLines() const {
    const QString when = run_.started.isValid() ? QLocale().toString(run_.started, QLocale::ShortFormat) : "-";
    return {QString("Directory: %1").arg(run_.directory.isEmpty() ? QString("-") : run_.directory),
            QString("Test started %1; cache %2").arg(when, run_.cold ? "cold (each file's pages evicted before its read)"
                                                                    : "as found (not evicted)"),
            QString("%1 %2 (%3)").arg(morvick::kSpeedName, megabytesText(headline_), morvick::kSpeedMeaning)};
}

void TSpeedGraph::showData(const morvick::SpeedChartData& data, bool now) {
    // A file that left no point still moves the count under the charts.
    if (data.revision() == drawnRevision_ && data.filesSeen() == shownFiles_) return;
    bool drawn = false;
    if (now || sinceLine_.elapsed() >= kLineMs) {
        drawThroughput(data.timeline());
        sinceLine_.restart();
        drawn = true;
    }
    if (data.pointsRevision() != drawnPoints_ && (now || sinceScatter_.elapsed() >= kScatterMs)) {
        drawFiles(data.points());
        drawnPoints_ = data.pointsRevision();
        sinceScatter_.restart();
    }
    if (!drawn) return;
    // Drawn whole only when the files are drawn too, so the next refresh
    // comes back for them.
    if (drawnPoints_ == data.pointsRevision()) drawnRevision_ = data.revision();
    showSummary(data);
}

void TSpeedGraph::showSummary(const morvick::SpeedChartData& data) {
    const std::uint64_t files = data.filesSeen();
    shownFiles_ = files;
    headline_ = headlineSpeed(data.timeline());
    if (files == 0 && data.timeline().elapsedMs() == 0) {
        summaryLabel->setText("No files read yet.");
        return;
    }
    QString text = QString("%1 files read, %2 failed").arg(countText(static_cast<std::int64_t>(files)),
                                                          countText(static_cast<std::int64_t>(data.failedSeen())));
    if (headline_)
        text += QString("; %1 %2 (%3)").arg(morvick::kSpeedName, megabytesText(headline_), morvick::kSpeedMeaning);
    const std::size_t shown = data.points().size();
    if (shown < files)
        text += QString("; the lower chart shows %1 of them: the slowest, the first failed and an even sample")
                    .arg(countText(static_cast<std::int64_t>(shown)));
    if (const std::uint64_t lost = data.unsampledFiles())
        text += QString("; %1 may be missing from it (no memory to sample them)")
                    .arg(countText(static_cast<std::int64_t>(lost)));
    text += ". Failed files with nothing read, and empty files, lie along the bottom.";
    summaryLabel->setText(text);
}

void TSpeedGraph::drawThroughput(const morvick::ThroughputTimeline& timeline) {
    QList<QPointF> interval, average;
    double top = 0;
    for (const auto& p : timeline.points()) {
        interval.append(QPointF(p.endSeconds, p.mbPerSecond));
        average.append(QPointF(p.endSeconds, p.averageMbPerSecond));
        top = std::max({top, p.mbPerSecond, p.averageMbPerSecond});
    }
    intervalSeries->replace(interval);
    averageSeries->replace(average);
    // A test shorter than one refresh has one point, which a line alone
    // does not draw.
    intervalSeries->setPointsVisible(interval.size() == 1);
    averageSeries->setPointsVisible(average.size() == 1);
    timeAxis_->setRange(0, std::max(1.0, static_cast<double>(timeline.elapsedMs()) / 1000.0));
    rateAxis_->setRange(0, top > 0 ? top * 1.1 : 1.0);
    // Round numbers on the ticks.
    timeAxis_->applyNiceNumbers();
    rateAxis_->applyNiceNumbers();
}

void TSpeedGraph::drawFiles(const morvick::SampledPoints& points) {
    filePoints_.clear();
    failedPoints_.clear();
    double minSize = 0, maxSize = 0, minSpeed = 0, maxSpeed = 0;
    points.forEach([&](const morvick::SpeedPoint& p) {
        (p.failed ? failedPoints_ : filePoints_).push_back(p);
        const double size = std::max<double>(static_cast<double>(p.size), 1.0);
        minSize = minSize == 0 ? size : std::min(minSize, size);
        maxSize = std::max(maxSize, size);
        if (p.bytesPerSecond > 0) {
            const double mb = p.bytesPerSecond / 1e6;
            minSpeed = minSpeed == 0 ? mb : std::min(minSpeed, mb);
            maxSpeed = std::max(maxSpeed, mb);
        }
    });
    const auto [sizeLo, sizeHi] = decades(minSize > 0 ? minSize : 1.0, maxSize > 0 ? maxSize : 1e6);
    auto [speedLo, speedHi] = decades(minSpeed > 0 ? minSpeed : 1.0, maxSpeed > 0 ? maxSpeed : 1000.0);
    // A file with no speed (nothing read) cannot sit on a log axis: it is
    // drawn just above the bottom, a decade below the slowest file.
    speedLo /= 10;
    const double noSpeed = speedLo * 1.25;
    const auto place = [&](const std::vector<morvick::SpeedPoint>& from) {
        QList<QPointF> out;
        out.reserve(static_cast<qsizetype>(from.size()));
        for (const morvick::SpeedPoint& p : from)
            out.append(QPointF(std::max<double>(static_cast<double>(p.size), 1.0),
                               p.bytesPerSecond > 0 ? p.bytesPerSecond / 1e6 : noSpeed));
        return out;
    };
    fileSeries->replace(place(filePoints_));
    failedSeries->replace(place(failedPoints_));
    // A change of range moves every marker: only when the decades change.
    if (sizeAxis_->min() != sizeLo || sizeAxis_->max() != sizeHi) sizeAxis_->setRange(sizeLo, sizeHi);
    if (speedAxis_->min() != speedLo || speedAxis_->max() != speedHi) speedAxis_->setRange(speedLo, speedHi);
}

QString TSpeedGraph::pointText(const QScatterSeries* series, const QPointF& value) const {
    const std::vector<morvick::SpeedPoint>* from =
        series == fileSeries ? &filePoints_ : series == failedSeries ? &failedPoints_ : nullptr;
    if (!from) return {};
    const QList<QPointF> shown = series->points();
    // The hovered marker's own value; the nearest point on the screen's
    // scale (log) if it does not match exactly.
    qsizetype best = -1;
    double bestDistance = 1e-6;
    for (qsizetype i = 0; i < shown.size() && i < static_cast<qsizetype>(from->size()); ++i) {
        const double dx = std::log10(shown[i].x()) - std::log10(value.x());
        const double dy = std::log10(shown[i].y()) - std::log10(value.y());
        const double d = dx * dx + dy * dy;
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
            if (d == 0) break;
        }
    }
    if (best < 0) return {};
    const morvick::SpeedPoint& p = (*from)[static_cast<std::size_t>(best)];
    QString text = QDir::toNativeSeparators(fromEngineText(p.path)) + "\n" + bytesText(p.size);
    if (p.ns > 0) text += " in " + millisecondsText(p.ns);
    if (p.bytesPerSecond > 0) text += QString(": %1 MB/s").arg(megabytes(p.bytesPerSecond));
    if (p.failed) {
        text += QString("\ncannot %1: %2")
                    .arg(QString::fromUtf8(morvick::failedOpName(p.op).data(),
                                           static_cast<qsizetype>(morvick::failedOpName(p.op).size())),
                         fromEngineText(p.error));
        if (p.bytes > 0 || p.size > 0) text += QString(" (%1 read)").arg(bytesText(p.bytes));
    }
    return text;
}

void TSpeedGraph::hovered(const QScatterSeries* series, const QPointF& value, bool entered) {
    if (!entered) {
        QToolTip::hideText();
        return;
    }
    const QString text = pointText(series, value);
    if (text.isEmpty()) return;
    hoverLabel->setText(text);
    QToolTip::showText(QCursor::pos(), text, filesView_);
}

bool TSpeedGraph::savePng(const QString& path, QString* why) {
    const auto fail = [&](const QString& cause) {
        if (why) *why = QString("Cannot save the graph to '%1': %2").arg(QDir::toNativeSeparators(path), cause);
        return false;
    };
    const QImage charts = charts_->grab().toImage();
    if (charts.isNull()) return fail("the charts could not be drawn");
    // The run's lines above the charts, so that the picture says what it
    // shows once it is away from the window.
    const QStringList lines = captionLines();
    const QFontMetrics metrics(font());
    const int pad = 8;
    const int band = pad * 2 + metrics.lineSpacing() * static_cast<int>(lines.size());
    QImage picture(charts.width(), charts.height() + band, QImage::Format_RGB32);
    picture.setDevicePixelRatio(charts.devicePixelRatio());
    picture.fill(Qt::white);
    {
        QPainter painter(&picture);
        painter.setFont(font());
        painter.setPen(Qt::black);
        int y = pad + metrics.ascent();
        for (const QString& line : lines) {
            painter.drawText(pad, y, line);
            y += metrics.lineSpacing();
        }
        painter.drawImage(0, band, charts);
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return fail(file.errorString());
    QImageWriter writer(&file, "png");
    if (!writer.write(picture)) {
        file.cancelWriting();
        return fail(writer.errorString());
    }
    if (!file.commit()) return fail(file.errorString());
    return true;
}

void TSpeedGraph::askSavePng() {
    const QString name = run_.defaultName.isEmpty() ? QString("speed-graph.png") : run_.defaultName;
    auto* dialog = new QFileDialog(this, "Save the speed graph", QDir::homePath() + "/" + name,
                                   "PNG pictures (*.png)");
    dialog->setObjectName("SaveGraphDialog");
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setDefaultSuffix("png");
    connect(dialog, &QFileDialog::fileSelected, this, [this](const QString& path) {
        QString why;
        if (savePng(path, &why)) return;
        auto* box = new QMessageBox(QMessageBox::Critical, "Tolvane Morvick", why, QMessageBox::Ok, this);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setWindowModality(Qt::WindowModal);
        box->open();
    });
    dialog->open();
}
