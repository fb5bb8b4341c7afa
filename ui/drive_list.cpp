#include "ui/drive_list.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QSignalBlocker>
#include <QStorageInfo>
#include <QTimer>
#include <functional>
#include <map>
#include <set>
#include <vector>

#include "platform/file_access.h"
#include "platform/mount_table.h"
#include "ui/answers_in_child.h"
#include "ui/engine_text.h"
#include "ui/off_thread.h"

namespace {

enum class Answer { Pending, Answered, NotAnswering, Refused, Gone };

constexpr int kAnswerRole = Qt::UserRole + 1;
constexpr int kTypeRole = Qt::UserRole + 2;
// What is mounted there (source and type), to tell a volume mounted anew.
constexpr int kMountRole = Qt::UserRole + 3;

QString driveText(const QString& root, const QString& name) {
    const QString shown = QDir::toNativeSeparators(root);
    return name.isEmpty() || name == root ? shown : shown + "  [" + name + "]";
}

struct Table {
    std::vector<morvick::platform::MountedVolume> volumes;
    bool read = false;
    int error = 0;
};

struct VolumeAnswer {
    QString root;
    bool valid = false;
    qint64 bytesTotal = 0;
    QString name;
    bool answered = true;  // false: the child asked was given up
};

// How long a volume's child may take before it is killed; an answer up to
// then still comes in after the list said "not answering".
constexpr int kVolumeLastAnswerMs = 5 * kVolumeAnswerMs;

// Owned by the list: the answers of the threads, the time limit.
class DriveQuery : public QObject {
public:
    explicit DriveQuery(QComboBox* list) : QObject(list), list_(list), guard_(std::make_shared<ReplyGuard>(this)) {
        setObjectName("DriveQuery");
    }
    ~DriveQuery() override { guard_->close(); }

    void start() {
        pending_ = true;
        const quint64 generation = ++generation_;
        runOffThread(
            guard_,
            [] {
                Table t;
                t.read = morvick::platform::listMountedVolumes(t.volumes, &t.error);
                return t;
            },
            [this, generation](Table t) {
                // A table read before a later change came in is out of date.
                if (generation == generation_) tableRead(std::move(t));
            });
    }
    bool pending() const { return pending_; }
    QString chosenGone() const { return chosenGone_; }
    QString tableProblem() const { return tableProblem_; }
    void setTableHandler(std::function<void()> handler) { told_ = std::move(handler); }

private:
    void tableRead(Table t) {
        const QSignalBlocker quiet(list_);
        const QString current = currentDriveRoot(list_);
        const QString currentText = list_->currentText();
        if (!t.read) {
            // The list shown is the last one that could be read: better an
            // old list than none, and the problem is said beside it.
            tableProblem_ = QString("The list of mounted drives cannot be read: %1.")
                                .arg(fromEngineText(morvick::platform::errorText(t.error)));
            pending_ = false;
            if (told_) told_();
            return;
        }
        tableProblem_.clear();
        // A volume still mounted as it was keeps its answer, so a change
        // elsewhere neither asks it again nor blinks its name.
        struct Kept {
            QString text;
            int answer;
        };
        std::map<QString, Kept> kept;
        for (int i = 0; i < list_->count(); ++i) {
            const int answer = list_->itemData(i, kAnswerRole).toInt();
            if (answer == int(Answer::Answered) || answer == int(Answer::Refused))
                kept[list_->itemData(i).toString() + '\n' + list_->itemData(i, kMountRole).toString()] = {
                    list_->itemText(i), answer};
        }
        list_->clear();
        bool anyAsked = false;
        for (const auto& v : t.volumes) {
            const QString root = fromEngineText(v.root);
            if (list_->findData(root) >= 0) continue;  // mounted over: one item
            const QString type = fromEngineText(v.type);
            const QString mount = fromEngineText(v.source) + '\n' + type;
            if (hidden_.count(root + '\n' + mount) && root != current) continue;
            const auto same = kept.find(root + '\n' + mount);
            if (same != kept.end()) {
                list_->addItem(same->second.text, root);
                const int at = list_->count() - 1;
                list_->setItemData(at, same->second.answer, kAnswerRole);
                list_->setItemData(at, type, kTypeRole);
                list_->setItemData(at, mount, kMountRole);
                continue;
            }
            list_->addItem(driveText(root, type), root);
            const int at = list_->count() - 1;
            list_->setItemData(at, int(Answer::Pending), kAnswerRole);
            list_->setItemData(at, type, kTypeRole);
            list_->setItemData(at, mount, kMountRole);
            anyAsked = true;
            runOffThread(
                guard_,
                [root] {
                    if (!answersInTime(QFile::encodeName(root).toStdString(), kVolumeLastAnswerMs))
                        return VolumeAnswer{root, false, 0, QString(), false};
                    const QStorageInfo info(root);
                    return VolumeAnswer{root, info.isValid() && info.isReady(), info.bytesTotal(), info.name()};
                },
                [this](VolumeAnswer a) { answered(a); });
        }
        chosenGone_.clear();
        if (!current.isEmpty()) {
            int at = list_->findData(current);
            if (at < 0) {
                // The chosen volume went away: it stays chosen, and says so,
                // rather than the list choosing another behind the user's back.
                // A root the table never had (shown before it came in) is not
                // one that went away.
                const bool wasMounted = everListed_.count(current) > 0;
                list_->addItem(wasMounted ? driveText(current, "no longer mounted") : currentText, current);
                at = list_->count() - 1;
                if (wasMounted) {
                    list_->setItemData(at, int(Answer::Gone), kAnswerRole);
                    chosenGone_ = current;
                }
            }
            list_->setCurrentIndex(at);
        }
        for (int i = 0; i < list_->count(); ++i)
            if (list_->itemData(i, kAnswerRole).toInt() != int(Answer::Gone))
                everListed_.insert(list_->itemData(i).toString());
        timeUp_ = !anyAsked;
        if (anyAsked) {
            const quint64 generation = generation_;
            QTimer::singleShot(kVolumeAnswerMs, this, [this, generation] {
                if (generation == generation_) timeIsUp();
            });
        }
        refreshPending();
        if (told_) told_();
    }

    void answered(const VolumeAnswer& a) {
        const int at = list_->findData(a.root);
        if (at < 0 || !a.answered) return;
        const QSignalBlocker quiet(list_);
        // A volume of no size is one of the system's own (a bind of a
        // pseudo file system); it is left out unless it is the current one.
        if (a.valid && a.bytesTotal == 0 && at != list_->currentIndex()) {
            hidden_.insert(a.root + '\n' + list_->itemData(at, kMountRole).toString());
            list_->removeItem(at);
        } else {
            const QString type = list_->itemData(at, kTypeRole).toString();
            list_->setItemText(at, a.valid ? driveText(a.root, a.name.isEmpty() ? type : a.name)
                                           : driveText(a.root, type + ", cannot be read"));
            list_->setItemData(at, int(a.valid ? Answer::Answered : Answer::Refused), kAnswerRole);
        }
        refreshPending();
    }

    void timeIsUp() {
        timeUp_ = true;
        const QSignalBlocker quiet(list_);
        for (int i = 0; i < list_->count(); ++i) {
            if (list_->itemData(i, kAnswerRole).toInt() != int(Answer::Pending)) continue;
            const QString root = list_->itemData(i).toString();
            list_->setItemText(i, driveText(root, list_->itemData(i, kTypeRole).toString() + ", not answering"));
            list_->setItemData(i, int(Answer::NotAnswering), kAnswerRole);
        }
        refreshPending();
    }

    void refreshPending() {
        bool any = false;
        for (int i = 0; i < list_->count(); ++i)
            if (list_->itemData(i, kAnswerRole).toInt() == int(Answer::Pending)) any = true;
        pending_ = any && !timeUp_;
    }

    QComboBox* list_;
    std::shared_ptr<ReplyGuard> guard_;
    bool pending_ = false;
    bool timeUp_ = false;
    // Each start of a query; an answer of an earlier one is dropped.
    quint64 generation_ = 0;
    QString chosenGone_, tableProblem_;
    std::set<QString> everListed_;
    // Volumes of no size left out, by root and mount, so that a later table
    // does not ask them again.
    std::set<QString> hidden_;
    std::function<void()> told_;
};

// DriveQuery has no meta-object of its own, so it is found by name.
DriveQuery* queryOf(const QComboBox* list) {
    return static_cast<DriveQuery*>(list->findChild<QObject*>("DriveQuery", Qt::FindDirectChildrenOnly));
}

}  // namespace

void startDriveQuery(QComboBox* list) {
    DriveQuery* query = queryOf(list);
    if (!query) query = new DriveQuery(list);
    query->start();
}

bool driveQueryPending(const QComboBox* list) {
    const DriveQuery* query = queryOf(list);
    return query && query->pending();
}

QString chosenDriveGone(const QComboBox* list) {
    const DriveQuery* query = queryOf(list);
    if (!query || query->chosenGone().isEmpty() || currentDriveRoot(list) != query->chosenGone()) return QString();
    return query->chosenGone();
}

QString driveTableProblem(const QComboBox* list) {
    const DriveQuery* query = queryOf(list);
    return query ? query->tableProblem() : QString();
}

void onDriveTable(QComboBox* list, std::function<void()> told) {
    DriveQuery* query = queryOf(list);
    if (!query) query = new DriveQuery(list);
    query->setTableHandler(std::move(told));
}

void showDrive(QComboBox* list, const QString& root) {
    const QSignalBlocker quiet(list);
    int at = list->findData(root);
    if (at < 0) {
        list->addItem(driveText(root, QString()), root);
        at = list->count() - 1;
    }
    list->setCurrentIndex(at);
}

QString currentDriveRoot(const QComboBox* list) { return list->currentData().toString(); }

namespace {

// Sits on the open list's view before the list's own handler: it claims Enter
// while the list is open, so that no shortcut sees the key, and lets the
// list's handler choose the item as before.
class EnterStaysInList : public QObject {
public:
    explicit EnterStaysInList(QComboBox* list) : QObject(list), list_(list) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::ShortcutOverride) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if ((key == Qt::Key_Return || key == Qt::Key_Enter) && list_->view()->isVisible()) event->accept();
        }
        return false;
    }

private:
    QComboBox* list_;
};

}  // namespace

void keepEnterInOpenList(QComboBox* list) {
    // view() makes the list's popup and its handler, so this one is installed
    // after it and runs first.
    list->view()->installEventFilter(new EnterStaysInList(list));
}
