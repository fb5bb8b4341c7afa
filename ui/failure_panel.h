#pragma once
// The status bar's failure panel, beside panel 0: the run's failure count in
// plain words ("3 files unreadable"), hidden while nothing has failed. A
// click on it asks for the list of the failures.

#include <QLabel>

class TFailurePanel : public QLabel {
    Q_OBJECT
public:
    explicit TFailurePanel(QWidget* parent = nullptr);

    // Shows `text`, or hides the panel when it is empty.
    void showCount(const QString& text);

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};
