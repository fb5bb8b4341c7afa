#pragma once
// The directory list: a tree of the directories (hidden ones included) of one
// drive, whose current item is the chosen directory.

#include <QString>
#include <QTreeView>

class QFileSystemModel;
class QSortFilterProxyModel;

class TDirectoryTree : public QTreeView {
    Q_OBJECT
public:
    explicit TDirectoryTree(QWidget* parent = nullptr);

    // The current item's path with the platform's separators; empty while no
    // item is current.
    QString directory() const;
    // Makes `path` the current item, switching to the drive that holds it when
    // needed. False (and nothing changes) when it is not a directory that can
    // be entered. Emits directoryChanged when the directory differs.
    bool setDirectory(const QString& path);

    // The root of the drive whose tree is shown.
    QString driveRoot() const { return driveRoot_; }
    // Shows the tree of the drive at `root` and makes its root current. False
    // (and nothing changes) when the root cannot be entered.
    bool setDrive(const QString& root);

    // Whether `path` names a directory that can be listed.
    static bool canEnter(const QString& path);

signals:
    void directoryChanged();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void showDrive(const QString& root);
    void currentMoved();

    QFileSystemModel* model_;
    QSortFilterProxyModel* filter_;
    QString driveRoot_;
    QString reported_;
    // The model lists folders in the background, and rows that arrive above
    // the current item push it out of sight; until the user moves the view
    // it is scrolled back each time a folder has been listed.
    bool keepCurrentInSight_ = false;
};
