// Each run the window drops (completed, stopped on an error, abandoned, or
// still there when the window closes) goes to the run history as one line,
// written off the window's thread. A line that cannot be appended, or whose
// write does not answer, is said so in the status bar, never passed over.

#include <QDir>

#include "display/run_history.h"
#include "ui/MainU.h"
#include "ui/disk_writes.h"
#include "ui/engine_text.h"

void TMain::appendRunToHistory(const morvick::RunResult& r) {
    std::string problem;
    // Found from the environment alone: no file system is asked.
    const std::string path = morvick::historyFilePath(problem);
    if (path.empty()) {
        DiskWrites->show("The run was not added to the history: cannot find the folder for the history of runs: " +
                         fromEngineText(problem) + ".");
        return;
    }
    const nlohmann::json line = morvick::reportObject(r);
    const auto finished = std::chrono::system_clock::now();
    DiskWrites->write("The history of runs", QDir::toNativeSeparators(fromEngineText(path)), [path, line, finished] {
        const std::string message = morvick::appendHistory(path, line, finished);
        return message.empty() ? QString()
                               : "The run was not added to the history: " + fromEngineText(message) + ".";
    });
}
