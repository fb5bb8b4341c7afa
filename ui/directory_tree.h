#pragma once
// The directory list: a tree of the directories (hidden ones included) of one
// drive, whose current item is the chosen directory.

#include <QAbstractFileIconProvider>
#include <QIcon>
#include <QString>
#include <QTreeView>
#include <functional>
#include <memory>

#include "ui/off_thread.h"

class QFileSystemModel;
class QSortFilterProxyModel;

class TDirectoryTree : public QTreeView {
    Q_OBJECT
public:
    explicit TDirectoryTree(QWidget* parent = nullptr);

    // Every row's height in pixels (before the screen's scaling).
    static constexpr int kRowHeight = 16;

    ~TDirectoryTree() override;

    // The current item's path with the platform's separators; empty while no
    // item is current.
    QString directory() const;

    // Called with whether the directory (or drive) became current, and, when
    // not, why ("it does not exist", ...; empty when the user moved the list
    // himself meanwhile, which ends the request). Not called for a request
    // that a later one replaced.
    using Done = std::function<void(bool entered, const QString& why)>;
    // How long a directory has to answer before it is given up.
    static constexpr int kProbeAnswerMs = 3000;

    // Makes `path` the current item, switching to the drive that holds it
    // when needed, once a probe off the window's thread has found that it is
    // a directory that can be entered; returns at once. A later request, or
    // the user's own move in the list, replaces a pending one (whose answer
    // is then dropped). A probe that does not answer within kProbeAnswerMs
    // (a mount whose server is gone) ends the request with "it does not
    // answer". Emits directoryChanged when the directory differs.
    void enterDirectory(const QString& path, Done done = {});
    // The same for a drive: shows the tree of the drive at `root` and makes
    // its root current.
    void enterDrive(const QString& root, Done done = {});
    // The reason given for a probe that ran out of time.
    static QString noAnswer() { return QStringLiteral("it does not answer (a share whose server has gone?)"); }
    // True while a request above waits for its probe.
    bool probing() const { return pending_.id != 0; }

    // As enterDirectory, but the probe runs on the calling thread, which a
    // dead mount holds as long as it is dead; for callers that know the path
    // answers (a test's own fixture tree). False (and nothing changes) when
    // it is not a directory that can be entered.
    bool setDirectory(const QString& path);

    // The root of the drive whose tree is shown.
    QString driveRoot() const { return driveRoot_; }

signals:
    void directoryChanged();
    // The tree now shows the drive at `root`.
    void driveChanged(const QString& root);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    // With the focus, a frame of kFocusFrame pixels inside the view.
    void paintEvent(QPaintEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    static constexpr int kFocusFrame = 2;
    bool viewportEvent(QEvent* event) override;

private:
    struct Probe {
        bool entered = false;
        QString path;        // cleaned, absolute
        QString volumeRoot;  // of the volume that holds it
        QString why;         // when not entered
    };
    // Asks the file system: blocks on a dead mount.
    static Probe probe(const QString& path);
    void startProbe(const QString& path, bool drive, Done done);
    void probeAnswered(quint64 id, Probe p);
    void finishProbe(bool entered, const QString& why);
    void cancelProbe();
    // Show what a probe found. The model checks each part of the path once
    // more on this thread, right after the probe found it answering.
    bool applyDirectory(const Probe& p);
    bool applyDrive(const QString& root);

    void showDrive(const QString& root);
    void currentMoved();

    struct Pending {
        quint64 id = 0;  // 0: none
        bool drive = false;
        Done done;
    };
    Pending pending_;
    quint64 lastProbe_ = 0;
    std::shared_ptr<ReplyGuard> replies_ = std::make_shared<ReplyGuard>(this);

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
    // The model lists folders in the background, and rows that arrive,
    // leave or are sorted above the current item move it, or push it out of
    // sight. After each such change the view is scrolled so that the current
    // item is where it was on screen; until the user moves the view himself
    // (after a directory was set from outside) it is also brought into
    // sight, wherever the view was.
    bool currentInSight() const;
    void noteSight();
    void restoreSightSoon();
    void restoreSight();
    void bringIntoSight(const QModelIndex& item);
    bool keepCurrentInSight_ = false;
    bool sightPending_ = false;
    bool anchorValid_ = false;  // noted before a change, used after it
    bool wasInSight_ = false;   // after the last restore; kept through a resize
    bool resized_ = false;
    bool anchorInSight_ = false;
    int anchorTop_ = 0;
    QPersistentModelIndex anchor_;
};
