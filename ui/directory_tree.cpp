#include "ui/directory_tree.h"

#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QPainter>
#include <QScrollBar>
#include <QSortFilterProxyModel>
#include <QStorageInfo>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTimer>
#include <utility>

#include "ui/answers_in_child.h"

namespace {

QString cleaned(const QString& path) { return QDir::cleanPath(QDir::fromNativeSeparators(path)); }

bool isWithin(const QString& path, const QString& dir) {
    if (path == dir) return true;
    const QString prefix = dir.endsWith('/') ? dir : dir + '/';
    return path.startsWith(prefix);
}

// Keeps, of the whole file system, the chosen drive's root with everything
// below it, and the chain of its parents so that the root has a place in the
// tree; a drive mounted inside another shows no sibling of its own root.
class DriveOnly : public QSortFilterProxyModel {
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;
    void setRoot(const QString& root) {
        root_ = root;
        invalidateFilter();
    }

protected:
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override {
        auto* fs = static_cast<QFileSystemModel*>(sourceModel());
        const QString path = cleaned(fs->filePath(fs->index(row, 0, parent)));
        return root_.isEmpty() || isWithin(path, root_) || isWithin(root_, path);
    }

    // The tree shows names only: the size, kind and date columns are not
    // there for a screen reader to find either.
    bool filterAcceptsColumn(int column, const QModelIndex&) const override { return column == 0; }

    // A name cut by the list's width, or any other, whole with its path.
    QVariant data(const QModelIndex& index, int role) const override {
        if (role != Qt::ToolTipRole) return QSortFilterProxyModel::data(index, role);
        auto* fs = static_cast<QFileSystemModel*>(sourceModel());
        return QDir::toNativeSeparators(fs->filePath(mapToSource(index)));
    }

private:
    QString root_;
};

// Rows of the list's own height, whatever the font and style would make them.
class FixedRowHeight : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return {QStyledItemDelegate::sizeHint(option, index).width(), TDirectoryTree::kRowHeight};
    }
};

}  // namespace

TDirectoryTree::TDirectoryTree(QWidget* parent)
    : QTreeView(parent),
      model_(new QFileSystemModel(this)),
      filter_(new DriveOnly(this)) {
    static FolderIcons* const icons = new FolderIcons(style()->standardIcon(QStyle::SP_DirIcon));
    model_->setIconProvider(icons);
    model_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::Drives);
    model_->setReadOnly(true);
    model_->setRootPath(QString());
    filter_->setSourceModel(model_);
    setModel(filter_);
    for (int c = 1; c < model_->columnCount(); ++c) hideColumn(c);
    header()->hide();
    setUniformRowHeights(true);
    setItemDelegate(new FixedRowHeight(this));
    setEditTriggers(NoEditTriggers);
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { currentMoved(); });
    setVerticalScrollMode(ScrollPerPixel);
    // Rows that the model adds, removes or sorts move the current item; each
    // such change is followed by putting it back where it was on screen.
    for (auto before : {&QAbstractItemModel::rowsAboutToBeInserted, &QAbstractItemModel::rowsAboutToBeRemoved})
        connect(filter_, before, this, [this] { noteSight(); });
    connect(filter_, &QAbstractItemModel::layoutAboutToBeChanged, this, [this] { noteSight(); });
    for (auto after : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(filter_, after, this, [this] { restoreSightSoon(); });
    connect(filter_, &QAbstractItemModel::layoutChanged, this, [this] { restoreSightSoon(); });
    connect(model_, &QFileSystemModel::directoryLoaded, this, [this] { restoreSightSoon(); });
}

TDirectoryTree::~TDirectoryTree() { replies_->close(); }

void TDirectoryTree::mousePressEvent(QMouseEvent* event) {
    keepCurrentInSight_ = false;
    cancelProbe();
    QTreeView::mousePressEvent(event);
}

void TDirectoryTree::keyPressEvent(QKeyEvent* event) {
    keepCurrentInSight_ = false;
    cancelProbe();
    QTreeView::keyPressEvent(event);
}

void TDirectoryTree::wheelEvent(QWheelEvent* event) {
    keepCurrentInSight_ = false;
    QTreeView::wheelEvent(event);
}

void TDirectoryTree::showEvent(QShowEvent* event) {
    QTreeView::showEvent(event);
    restoreSightSoon();
}

void TDirectoryTree::focusInEvent(QFocusEvent* event) {
    // The view would make its first row current on getting the focus with
    // none current, as if the user had chosen it; the directory comes from
    // a probe that is still out, or the user's own choice.
    if (!currentIndex().isValid()) {
        QAbstractScrollArea::focusInEvent(event);
        viewport()->update();
        return;
    }
    QTreeView::focusInEvent(event);
    viewport()->update();
}

void TDirectoryTree::focusOutEvent(QFocusEvent* event) {
    QTreeView::focusOutEvent(event);
    viewport()->update();
}

void TDirectoryTree::paintEvent(QPaintEvent* event) {
    QTreeView::paintEvent(event);
    if (!hasFocus()) return;
    // The style marks at most the current row, and the tree often has none
    // current, or has it scrolled away: a frame inside the view says where
    // Tab has come.
    QPainter painter(viewport());
    QPen pen(palette().color(QPalette::Highlight));
    pen.setWidth(kFocusFrame);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(viewport()->rect().adjusted(kFocusFrame / 2, kFocusFrame / 2, -(kFocusFrame + 1) / 2,
                                                 -(kFocusFrame + 1) / 2));
}

void TDirectoryTree::scrollContentsBy(int dx, int dy) {
    QTreeView::scrollContentsBy(dx, dy);
    // Scrolling moves the drawn frame with the rows; drawn again whole.
    if (hasFocus()) viewport()->update();
}

bool TDirectoryTree::currentInSight() const {
    const QModelIndex current = currentIndex();
    return current.isValid() && viewport()->rect().contains(visualRect(current));
}

void TDirectoryTree::noteSight() {
    if (sightPending_) return;  // the state before the first change counts
    const QModelIndex current = currentIndex();
    anchor_ = QPersistentModelIndex(current);
    anchorTop_ = current.isValid() ? visualRect(current).top() : 0;
    anchorInSight_ = currentInSight();
    anchorValid_ = true;
}

void TDirectoryTree::restoreSightSoon() {
    if (sightPending_) return;
    sightPending_ = true;
    QMetaObject::invokeMethod(this, [this] { restoreSight(); }, Qt::QueuedConnection);
}

void TDirectoryTree::restoreSight() {
    sightPending_ = false;
    const QModelIndex current = currentIndex();
    const bool wasInSight = anchorValid_ && anchorInSight_;
    anchorValid_ = false;
    if (!current.isValid()) return;
    if (wasInSight && anchor_ == current) {
        const int moved = visualRect(current).top() - anchorTop_;
        if (moved != 0) verticalScrollBar()->setValue(verticalScrollBar()->value() + moved);
    }
    const bool resized = std::exchange(resized_, false);
    if ((keepCurrentInSight_ || wasInSight || (resized && wasInSight_)) && !currentInSight()) bringIntoSight(current);
    wasInSight_ = currentInSight();
}

void TDirectoryTree::bringIntoSight(const QModelIndex& item) {
    // By the pixel: the view's own scrollTo leaves the last row one pixel
    // short of the bottom.
    const QRect r = visualRect(item);
    const int height = viewport()->height();
    QScrollBar* bar = verticalScrollBar();
    if (r.top() < 0)
        bar->setValue(bar->value() + r.top());
    else if (r.top() + r.height() > height)
        bar->setValue(bar->value() + r.top() + r.height() - height);
}

bool TDirectoryTree::viewportEvent(QEvent* event) {
    // A scroll bar that comes or goes resizes the view after the rows have
    // moved: what was in sight is brought back into it.
    if (event->type() == QEvent::Resize) {
        resized_ = true;
        restoreSightSoon();
    }
    return QTreeView::viewportEvent(event);
}

QString TDirectoryTree::directory() const {
    const QModelIndex current = currentIndex();
    if (!current.isValid()) return {};
    return QDir::toNativeSeparators(model_->filePath(filter_->mapToSource(current)));
}

TDirectoryTree::Probe TDirectoryTree::probe(const QString& path) {
    Probe r;
    r.path = cleaned(QDir(path).absolutePath());
    // Asked first by a child, which a dead share holds instead of this thread.
    if (!answersInTime(QFile::encodeName(r.path).toStdString(), kProbeAnswerMs)) {
        r.why = noAnswer();
        return r;
    }
    const QFileInfo info(r.path);
    if (!info.exists())
        r.why = "it does not exist";
    else if (!info.isDir())
        r.why = "it is not a directory";
    else if (!info.isExecutable() || !QDir(r.path).isReadable())
        r.why = "it cannot be listed (no permission)";
    if (!r.why.isEmpty()) return r;
    const QStorageInfo volume(r.path);
    r.volumeRoot = volume.isValid() ? cleaned(volume.rootPath()) : QDir::rootPath();
    r.entered = true;
    return r;
}

void TDirectoryTree::showDrive(const QString& root) {
    const bool changed = root != driveRoot_;
    driveRoot_ = root;
    static_cast<DriveOnly*>(filter_)->setRoot(root);
    const QModelIndex rootItem = model_->index(root);
    setRootIndex(filter_->mapFromSource(rootItem.parent()));
    if (changed) emit driveChanged(root);
}

bool TDirectoryTree::applyDrive(const QString& root) {
    showDrive(root);
    const QModelIndex item = filter_->mapFromSource(model_->index(root));
    if (!item.isValid()) return false;
    setCurrentIndex(item);
    expand(item);
    scrollTo(item);
    keepCurrentInSight_ = true;
    restoreSightSoon();
    return true;
}

bool TDirectoryTree::applyDirectory(const Probe& p) {
    if (driveRoot_.isEmpty() || !isWithin(p.path, driveRoot_)) showDrive(p.volumeRoot);
    const QModelIndex item = filter_->mapFromSource(model_->index(p.path));
    if (!item.isValid()) return false;
    scrollTo(item);  // expands the parents
    setCurrentIndex(item);
    keepCurrentInSight_ = true;
    restoreSightSoon();
    return true;
}

bool TDirectoryTree::setDirectory(const QString& path) {
    const Probe p = probe(path);
    return p.entered && applyDirectory(p);
}

void TDirectoryTree::enterDirectory(const QString& path, Done done) { startProbe(path, false, std::move(done)); }

void TDirectoryTree::enterDrive(const QString& root, Done done) { startProbe(root, true, std::move(done)); }

void TDirectoryTree::startProbe(const QString& path, bool drive, Done done) {
    // A pending request is replaced: its answer is dropped, its Done not called.
    const quint64 id = ++lastProbe_;
    pending_ = {id, drive, std::move(done)};
    runOffThread(
        replies_, [path] { return probe(path); }, [this, id](Probe p) { probeAnswered(id, std::move(p)); });
    QTimer::singleShot(kProbeAnswerMs, this, [this, id] {
        if (pending_.id != id) return;
        finishProbe(false, noAnswer());
    });
}

void TDirectoryTree::probeAnswered(quint64 id, Probe p) {
    if (pending_.id != id) return;  // replaced, cancelled or out of time
    if (!p.entered) {
        finishProbe(false, p.why);
        return;
    }
    const bool shown = pending_.drive ? applyDrive(p.path) : applyDirectory(p);
    finishProbe(shown, shown ? QString() : "the directory list cannot show it");
}

void TDirectoryTree::finishProbe(bool entered, const QString& why) {
    Done done = std::move(pending_.done);
    pending_ = {};
    if (done) done(entered, why);
}

void TDirectoryTree::cancelProbe() {
    if (pending_.id != 0) finishProbe(false, QString());
}

void TDirectoryTree::currentMoved() {
    const QString now = directory();
    if (now == reported_) return;
    reported_ = now;
    emit directoryChanged();
}
