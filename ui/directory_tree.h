#pragma once
// The directory list: a tree of the directories (hidden ones included) of one
// drive, whose current item is the chosen directory.

#include <QAbstractFileIconProvider>
#include <QIcon>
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

    // One folder icon for every entry. The model would otherwise look up a
    // themed icon and a MIME type for each name it lists, files included,
    // which on a large tree with no icon theme held the event loop for a
    // second at a time.
    // The model's file gatherer thread uses it too, until the model is gone,
    // so it lives as long as the program.
    class FolderIcons : public QAbstractFileIconProvider {
    public:
        explicit FolderIcons(QIcon folder) : folder_(std::move(folder)) {}
        QIcon icon(IconType) const override { return folder_; }
        QIcon icon(const QFileInfo&) const override { return folder_; }
        QString type(const QFileInfo&) const override { return QStringLiteral("Folder"); }

    private:
        QIcon folder_;
    };
    QFileSystemModel* model_;
    QSortFilterProxyModel* filter_;
    QString driveRoot_;
    QString reported_;
    // The model lists folders in the background, and rows that arrive above
    // the current item push it out of sight; until the user moves the view
    // it is scrolled back each time a folder has been listed.
    bool keepCurrentInSight_ = false;
};
