#include "ui/failure_panel.h"

#include <QMouseEvent>

TFailurePanel::TFailurePanel(QWidget* parent) : QLabel(parent) {
    setObjectName("StatusPanel1");
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setTextFormat(Qt::PlainText);
    setCursor(Qt::PointingHandCursor);
    setToolTip("Click for the list of what failed");
    hide();
}

void TFailurePanel::showCount(const QString& text) {
    if (text != this->text()) setText(text);
    setVisible(!text.isEmpty());
}

void TFailurePanel::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit clicked();
    QLabel::mouseReleaseEvent(event);
}
