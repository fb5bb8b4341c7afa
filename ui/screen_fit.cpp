#include "ui/screen_fit.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cmath>

namespace {

// The frame the window manager draws around a window, once it has drawn it.
QMargins frameOf(const QWidget* w) {
    const QRect frame = w->frameGeometry(), inside = w->geometry();
    return {inside.left() - frame.left(), inside.top() - frame.top(), frame.right() - inside.right(),
            frame.bottom() - inside.bottom()};
}

// `natural` is the size a fixed-size window was made with (empty for one that
// may be resized): it is given back when the screen has room for it again.
void fit(QWidget* w, QSize natural) {
    QRect area = usableArea(w);
    if (area.isEmpty()) return;
    // At a scale such as 1.5 the screen's edge falls inside a pixel of the
    // window's own: one less keeps the last device pixel on the screen.
    const qreal scale = w->devicePixelRatioF();
    if (scale != std::floor(scale)) area.adjust(0, 0, -1, -1);
    const QMargins frame = frameOf(w);
    const QSize room = area.size().shrunkBy(frame);
    if (natural.isValid()) {
        const QSize want = natural.boundedTo(room);
        if (want != w->size()) w->setFixedSize(want);
    } else {
        const QSize least = w->minimumSize().expandedTo(w->minimumSizeHint()).boundedTo(room);
        const QSize want = w->size().boundedTo(room).expandedTo(least);
        if (want != w->size()) w->resize(want);
    }
    // Kept where it is when it fits there; else moved in as little as needed,
    // its top left corner first.
    QRect placed(w->pos(), w->size().grownBy(frame));
    placed.moveRight(std::min(placed.right(), area.right()));
    placed.moveBottom(std::min(placed.bottom(), area.bottom()));
    placed.moveLeft(std::max(placed.left(), area.left()));
    placed.moveTop(std::max(placed.top(), area.top()));
    if (placed.topLeft() != w->pos()) w->move(placed.topLeft());
}

class ScreenFit : public QObject {
public:
    explicit ScreenFit(QWidget* window) : QObject(window), window_(window) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == window_ && event->type() == QEvent::Show) {
            if (!natural_.isValid() && window_->minimumSize() == window_->maximumSize()) natural_ = window_->size();
            fit(window_, natural_);
            // The frame is drawn after the window is mapped: the window is
            // fitted again once it is known.
            QTimer::singleShot(0, this, [this] {
                if (window_ && window_->isVisible()) fit(window_, natural_);
            });
        }
        return false;
    }

private:
    QPointer<QWidget> window_;
    QSize natural_;
};

}  // namespace

QRect usableArea(const QWidget* window) {
    const QScreen* screen = window->isVisible() ? window->screen() : nullptr;
    if (!screen) screen = QGuiApplication::screenAt(window->geometry().center());
    if (!screen) screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

void keepOnScreen(QWidget* window) { window->installEventFilter(new ScreenFit(window)); }

QScrollArea* scrollingInside(QWidget* content, QWidget* parent) {
    auto* area = new QScrollArea(parent);
    area->setFrameShape(QFrame::NoFrame);
    // No stop of the Tab key's own: the keys go to what it holds.
    area->setFocusPolicy(Qt::NoFocus);
    area->setWidgetResizable(true);
    area->setWidget(content);
    return area;
}
