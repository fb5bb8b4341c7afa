// The drive list follows the mounts while the window is open: a share
// mounted later is listed without a restart. A chosen drive that goes away
// stays chosen and is said in a status panel, never switched for another
// behind the user's back; the run, if any, goes on and meets what it meets.

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QStatusBar>

#include "ui/MainU.h"
#include "ui/drive_list.h"
#include "ui/mount_follower.h"

void TMain::buildDrivePanel() { DrivePanel = addStatusPanel("DrivePanel"); }

void TMain::followMounts() {
    onDriveTable(DriveComboBox1, [this] { showDriveNews(); });
    new TMountFollower(
        this, [this] { startDriveQuery(DriveComboBox1); },
        [this](const QString& why) {
            mountsNotFollowed_ = why;
            showDriveNews();
        });
}

void TMain::showDriveNews() {
    if (!DrivePanel) return;
    QString text, tip;
    const QString gone = chosenDriveGone(DriveComboBox1);
    if (!gone.isEmpty()) {
        text = QString("%1 is no longer mounted").arg(QDir::toNativeSeparators(gone));
        tip = "It was unmounted while chosen. The drive list keeps it chosen; choose another drive to go on.";
    } else if (const QString problem = driveTableProblem(DriveComboBox1); !problem.isEmpty()) {
        text = problem;
    } else if (!mountsNotFollowed_.isEmpty()) {
        text = mountsNotFollowed_;
        tip = "Drives mounted from now on are listed after a restart.";
    }
    DrivePanel->setText(text);
    DrivePanel->setToolTip(tip);
    DrivePanel->setVisible(!text.isEmpty());
}
