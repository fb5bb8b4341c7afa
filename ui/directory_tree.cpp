#include "ui/directory_tree.h"

#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QSortFilterProxyModel>
#include <QStorageInfo>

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

private:
    QString root_;
};

}  // namespace

TDirectoryTree::TDirectoryTree(QWidget* parent)
    : QTreeView(parent), model_(new QFileSystemModel(this)), filter_(new DriveOnly(this)) {
    model_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::Drives);
    model_->setReadOnly(true);
    model_->setRootPath(QString());
    filter_->setSourceModel(model_);
    setModel(filter_);
    for (int c = 1; c < model_->columnCount(); ++c) hideColumn(c);
    header()->hide();
    setUniformRowHeights(true);
    setEditTriggers(NoEditTriggers);
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { currentMoved(); });
    connect(model_, &QFileSystemModel::directoryLoaded, this, [this] {
        if (keepCurrentInSight_ && currentIndex().isValid()) scrollTo(currentIndex());
    });
}

void TDirectoryTree::mousePressEvent(QMouseEvent* event) {
    keepCurrentInSight_ = false;
    QTreeView::mousePressEvent(event);
}

void TDirectoryTree::keyPressEvent(QKeyEvent* event) {
    keepCurrentInSight_ = false;
    QTreeView::keyPressEvent(event);
}

void TDirectoryTree::wheelEvent(QWheelEvent* event) {
    keepCurrentInSight_ = false;
    QTreeView::wheelEvent(event);
}

QString TDirectoryTree::directory() const {
    const QModelIndex current = currentIndex();
    if (!current.isValid()) return {};
    return QDir::toNativeSeparators(model_->filePath(filter_->mapToSource(current)));
}

bool TDirectoryTree::canEnter(const QString& path) {
    const QFileInfo info(path);
    return info.isDir() && info.isExecutable() && QDir(path).isReadable();
}

void TDirectoryTree::showDrive(const QString& root) {
    driveRoot_ = root;
    static_cast<DriveOnly*>(filter_)->setRoot(root);
    const QModelIndex rootItem = model_->index(root);
    setRootIndex(filter_->mapFromSource(rootItem.parent()));
}

bool TDirectoryTree::setDrive(const QString& root) {
    const QString r = cleaned(root);
    if (!canEnter(r)) return false;
    showDrive(r);
    const QModelIndex item = filter_->mapFromSource(model_->index(r));
    if (!item.isValid()) return false;
    setCurrentIndex(item);
    expand(item);
    scrollTo(item);
    keepCurrentInSight_ = true;
    return true;
}

bool TDirectoryTree::setDirectory(const QString& path) {
    const QString p = cleaned(QDir(path).absolutePath());
    if (!canEnter(p)) return false;
    if (driveRoot_.isEmpty() || !isWithin(p, driveRoot_)) {
        const QStorageInfo volume(p);
        showDrive(volume.isValid() ? cleaned(volume.rootPath()) : QDir::rootPath());
    }
    const QModelIndex item = filter_->mapFromSource(model_->index(p));
    if (!item.isValid()) return false;
    scrollTo(item);  // expands the parents
    setCurrentIndex(item);
    keepCurrentInSight_ = true;
    return true;
}

void TDirectoryTree::currentMoved() {
    const QString now = directory();
    if (now == reported_) return;
    reported_ = now;
    emit directoryChanged();
}
