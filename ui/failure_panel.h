#pragma once
// The status bar's failure panel, beside panel 0: the run's failure count in
// plain words ("3 files unreadable"), hidden while nothing has failed. A
// click on it asks for the list of the failures.

#include "ui/status_panel.h"

class TFailurePanel : public TStatusPanel {
    Q_OBJECT
public:
    explicit TFailurePanel(QWidget* parent = nullptr);

    // Shows `text`, or hides the panel when it is empty.
    void showCount(const QString& text);

    // The count is what the bar has room for first: the panels after it
    // give way before it does.
    QSize minimumSizeHint() const override { return QLabel::minimumSizeHint(); }

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    // With the focus (Tab reaches it), Space, Enter or Return asks too.
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;
};
