#include "ui/history_compare_fit.h"

#include <QHeaderView>
#include <QLayout>
#include <QScreen>
#include <QScrollBar>
#include <QSplitter>
#include <QTableWidget>
#include <algorithm>

namespace {

// The list keeps this many rows in sight when it has more than fit.
constexpr int kRunsKept = 5;
// What is left of the screen on each side.
constexpr int kScreenMargin = 40;

// The height of the first `rows` rows with what is around them: the header
// and the frame, and a scroll bar across if it has one. A table that has been
// laid out says what that is; one just shown is reckoned.
int rowsHeight(const QTableWidget* t, int rows) {
    const bool laidOut = t->isVisible() && t->testAttribute(Qt::WA_WState_Created) && t->viewport()->height() > 0 &&
                         t->height() > t->viewport()->height();
    int h = laidOut ? t->height() - t->viewport()->height()
                    : 2 * t->frameWidth() +
                          (t->horizontalHeader()->isHidden() ? 0 : t->horizontalHeader()->sizeHint().height());
    for (int r = 0; r < std::min(rows, t->rowCount()); ++r) h += t->rowHeight(r);
    return h;
}

int columnsWidth(const QTableWidget* t) {
    int w = 2 * t->frameWidth() + (t->verticalHeader()->isHidden() ? 0 : t->verticalHeader()->width());
    for (int c = 0; c < t->columnCount(); ++c) w += t->columnWidth(c);
    return w;
}

}  // namespace

void fitComparison(QWidget* window, QSplitter* split, QTableWidget* runs, QTableWidget* measures, QWidget* below) {
    if (!split || split->count() != 2 || !window->isVisible()) return;
    const QScreen* screen = window->screen();
    const QSize room = screen ? screen->availableGeometry().size() - QSize(kScreenMargin, kScreenMargin)
                              : window->size();
    // Wider first: the columns, and then the scroll bar when the height
    // will not do either.
    const int roomWider = std::max(0, room.width() - window->width());
    int widthNeed = columnsWidth(measures);
    const bool scrollsAcross = widthNeed - split->width() > roomWider;

    QList<int> sizes = split->sizes();
    const int spacing = measures->parentWidget() && measures->parentWidget()->layout()
                            ? std::max(0, measures->parentWidget()->layout()->spacing())
                            : 0;
    const int paneNeed = rowsHeight(measures, measures->rowCount()) + below->sizeHint().height() + spacing +
                         (scrollsAcross ? measures->horizontalScrollBar()->sizeHint().height() : 0);
    int shortBy = paneNeed - sizes[1];
    if (shortBy > 0) {
        const int listFloor = std::min(rowsHeight(runs, runs->rowCount()), rowsHeight(runs, kRunsKept));
        const int taken = std::clamp(sizes[0] - listFloor, 0, shortBy);
        sizes[0] -= taken;
        sizes[1] += taken;
        shortBy -= taken;
    }
    const int grow = std::clamp(shortBy, 0, std::max(0, room.height() - window->height()));
    if (shortBy > grow) widthNeed += measures->verticalScrollBar()->sizeHint().width();
    const int wider = std::clamp(widthNeed - split->width(), 0, roomWider);
    // The splitter's handle is not in its sizes: the two panes share what
    // they had, and what the window grew by.
    const int before = window->height(), total = split->sizes()[0] + split->sizes()[1];
    if (grow > 0 || wider > 0) window->resize(window->width() + wider, window->height() + grow);
    sizes[1] = total + (window->height() - before) - sizes[0];
    split->setSizes(sizes);
}
