// Each run the window drops (completed, stopped on an error, abandoned, or
// still there when the window closes) goes to the run history as one line.
// A line that cannot be appended is said so in a box, never passed over.

#include <QMessageBox>
#include <cstdio>

#include "display/run_history.h"
#include "ui/MainU.h"
#include "ui/engine_text.h"

void TMain::appendRunToHistory(const morvick::RunResult& r) {
    std::string problem;
    const std::string path = morvick::historyFilePath(problem);
    std::string message = path.empty() ? "cannot find the folder for the history of runs: " + problem
                                       : morvick::appendHistory(path, morvick::reportObject(r));
    if (message.empty()) return;
    const QString text = "The run was not added to the history: " + fromEngineText(message) + ".";
    if (closing_ || !isVisible()) {
        // Closing: no box would be seen.
        std::fprintf(stderr, "morvick: %s\n", text.toUtf8().constData());
        return;
    }
    // One box at a time: a run that ends while it is open names its own
    // failure in it.
    if (historyBox_) {
        historyBox_->setText(text);
        return;
    }
    historyBox_ = openBox(QMessageBox::Warning, "Tolvane Morvick", text);
}
