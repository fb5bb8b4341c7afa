#pragma once
// File > "Findings…": the last run's text report, as the command line prints
// it — how it measured and how far to trust it (the method, the cache's
// share, open and close times, sparse files, the slowest files by time and by
// speed). Non-modal; it shows what it was last given until given another run.

#include <QDialog>

class QPlainTextEdit;

class TFindingsWindow : public QDialog {
    Q_OBJECT
public:
    explicit TFindingsWindow(QWidget* parent = nullptr);

    // Replaces the text; "" shows that no run has results yet.
    void showFindings(const QString& text);
    QString findingsText() const;

    QPlainTextEdit* Text;
};
