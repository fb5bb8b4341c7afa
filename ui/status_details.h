#pragma once
// View > Status details…: every panel of the status bar that shows
// something, its whole text and what its tooltip adds (a path waited on, the
// masks of a waiting run), as text to read, select and copy.

#include <QDialog>

class QPlainTextEdit;
class QStatusBar;

class TStatusDetails : public QDialog {
    Q_OBJECT
public:
    explicit TStatusDetails(QWidget* parent);

    // Reads the panels of `bar` as they stand.
    void showPanels(const QStatusBar* bar);
    QString detailsText() const;

    // The lines for `bar`: one for each shown panel, its tooltip's lines
    // indented below it.
    static QString panelsText(const QStatusBar* bar);

private:
    QPlainTextEdit* Text;
};
