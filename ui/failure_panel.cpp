/*
 * A status panel that can be clicked and reached by keyboard. Releasing the left button inside it,
 * or pressing Space, Return or Enter with no modifier, emits clicked; showCount shows or hides the
 * panel by its text.
 */
#include "ui/failure_panel.h"

#include <QKeyEvent>
#include <QMouseEvent>

TFailurePanel::TFailurePanel(QWidget* parent) : TStatusPanel(parent) {
    setObjectName("StatusPanel1");
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setTextFormat(Qt::PlainText);
    setCursor(Qt::PointingHandCursor);
    setToolTip("Click for the list of what failed");
    setAccessibleDescription("Press Space for the list of what failed");
    setFocusPolicy(Qt::TabFocus);
    hide();
}

namespace {
// Only unmodified keys count, so Shift+Enter and the like pass on to the base class.
bool asks(const QKeyEvent* key) {
    return key->modifiers() == Qt::NoModifier &&
           (key->key() == Qt::Key_Space || key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter);
}
}  // namespace

void TFailurePanel::keyPressEvent(QKeyEvent* event) {
    if (asks(event)) {
        emit clicked();
        return;
    }
    TStatusPanel::keyPressEvent(event);
}

bool TFailurePanel::event(QEvent* event) {
    // Enter presses the main button elsewhere; here it opens the list.
    if (event->type() == QEvent::ShortcutOverride && asks(static_cast<QKeyEvent*>(event))) {
        // Accepting the override makes the key arrive here as a key press instead of firing the
        // window's shortcut.
        event->accept();
        return true;
    }
    return TStatusPanel::event(event);
}

void TFailurePanel::showCount(const QString& text) {
    if (text != this->text()) setText(text);
    setVisible(!text.isEmpty());
}

void TFailurePanel::mouseReleaseEvent(QMouseEvent* event) {
    // Releasing the button outside the panel cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit clicked();
    TStatusPanel::mouseReleaseEvent(event);
}
