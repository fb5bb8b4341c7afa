// Drives the shipped main window through one whole run on the display it is
// given (run it under xvfb-run -a) and prints one JSON line: the worker's
// figures with the same names as morvick-cli --json, and the window's tick
// and event-loop figures.
//
//   morvick-window-bench [--timeout-s N] DIR

#include <QApplication>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QSettings>
#include <QTemporaryDir>
#include <cstdio>
#include <cstring>
#include <string>

#include "ui/About_u.h"
#include "ui/MainU.h"
#include "ui/directory_tree.h"
#include "timed_application.h"
#include "window_run.h"

namespace {

int usage() {
    std::fputs("usage: morvick-window-bench [--timeout-s N] DIR\n", stderr);
    return 2;
}

// Survey and test tick samples are merged so that the overall count, max and p99 cover both
// stages, while the per-stage maxima stay separate.
QJsonObject report(const QString& dir, const morvick::bench::WindowRunResult& r,
                   const morvick::bench::SlowestEvent& slowest) {
    const morvick::bench::EngineFigures& e = r.engine;
    // The engine's read time comes in nanoseconds; it is the divisor of both rates below.
    const double seconds = static_cast<double>(e.readNs) / 1e9;
    morvick::bench::DurationStats ticks = r.tickSurvey;
    for (double ms : r.tickTest.samples()) ticks.add(ms);
    QJsonObject j;
    j["start_dir"] = dir;
    j["platform"] = QGuiApplication::platformName();
    j["total_dirs"] = qint64(e.totalDirs);
    j["total_files"] = qint64(e.totalFiles);
    j["total_bytes"] = qint64(e.totalSize);
    j["processed_dirs"] = qint64(e.processedDirs);
    j["processed_files"] = qint64(e.processedFiles);
    j["processed_bytes"] = qint64(e.processedBytes);
    j["read_seconds"] = seconds;
    // With no measured read time the rates are null rather than a division by zero.
    j["bytes_per_second"] = seconds > 0 ? QJsonValue(double(e.processedBytes) / seconds) : QJsonValue();
    j["files_per_second"] = seconds > 0 ? QJsonValue(double(e.processedFiles) / seconds) : QJsonValue();
    // True only when the figures were copied while the worker was in its Completed state.
    j["figures_at_completion"] = e.completed;
    j["survey_wall_seconds"] = r.surveyWallS;
    j["test_wall_seconds"] = r.testWallS;
    j["ticks"] = qint64(ticks.count());
    j["tick_max_ms"] = ticks.max();
    j["tick_p99_ms"] = ticks.percentile(99);
    j["tick_max_ms_survey"] = r.tickSurvey.max();
    j["tick_max_ms_test"] = r.tickTest.max();
    j["loop_late_max_ms"] = r.lateness.max();
    j["loop_late_p99_ms"] = r.lateness.percentile(99);
    j["tick_slowest_state"] = r.slowestTickState;
    j["slowest_event"] = QJsonObject{{"ms", slowest.ms}, {"type", slowest.type}, {"receiver", slowest.receiver}};
    return j;
}

}  // namespace

int main(int argc, char** argv) {
    // One hour unless --timeout-s gives another number of seconds.
    long timeoutS = 3600;
    QString dir;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--timeout-s") == 0 && i + 1 < argc)
            timeoutS = std::stol(argv[++i]);
        else if (argv[i][0] == '-' || !dir.isEmpty())
            return usage();
        else
            dir = QDir(QFile::decodeName(argv[i])).absolutePath();
    }
    if (dir.isEmpty()) return usage();

    // The window stores its settings on close: keep the user's own out of it.
    QTemporaryDir config;
    // Set before the application object exists, and QSettings pointed at the same temporary folder
    // after, so the window's stored settings land there.
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    morvick::bench::TimedApplication app(argc, argv);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config.path());
    // The identity is set directly here, as names that the settings' path is built from.
    QApplication::setApplicationName("Morvick");
    QApplication::setOrganizationName("Tolvane");
    QApplication::setApplicationDisplayName("Tolvane Morvick");

    // The same order as the program's own start: main window, About window handed to it, then
    // shown.
    TMain main;
    TAbout about;
    main.setAboutWindow(&about);
    main.show();
    // The directory list must accept the path and the StaticText2 label must show the same cleaned
    // path; otherwise nothing runs and the exit status is 2.
    if (!main.DirectoryListBox1->setDirectory(dir) ||
        QDir::cleanPath(QDir::fromNativeSeparators(main.StaticText2->text())) != QDir::cleanPath(dir)) {
        std::fprintf(stderr, "morvick-window-bench: the window cannot select '%s'\n", qPrintable(dir));
        return 2;
    }

    int code = 0;
    // The run gives up once timeoutS seconds have passed since begin.
    morvick::bench::WindowRun run(main, std::chrono::seconds(timeoutS));
    // The application is armed only from the survey's start, so start-up events never become the
    // slowest event.
    run.runBegins = [&] { app.arm(true); };
    // Called once when the run ends: disarms timing, prints the error or the JSON line, and leaves
    // the event loop with the code.
    run.begin([&](const morvick::bench::WindowRunResult& r) {
        app.arm(false);
        if (!r.ok) {
            std::fprintf(stderr, "morvick-window-bench: %s\n", qPrintable(r.error));
            code = 1;
        } else {
            std::printf("%s\n", QJsonDocument(report(dir, r, app.slowest())).toJson(QJsonDocument::Compact).constData());
            std::fflush(stdout);
        }
        QApplication::exit(code);
    });
    QApplication::exec();
    // The code set by the callback is returned, not exec's own result.
    return code;
}
