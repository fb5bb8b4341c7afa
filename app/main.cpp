// The program's start: its identity, the main window, then the About window
// (shown by the main window as the splash), and the message loop.

#include <QApplication>
#include <cstdio>
#include <cstdlib>

#include "ui/About_u.h"
#include "ui/MainU.h"
#include "ui/application_identity.h"
#include "ui/disk_writes.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    setApplicationIdentity();

    TMain main;
    TAbout about;
    main.setAboutWindow(&about);
    main.show();
    const int code = QApplication::exec();
    // The settings' write started when the window was hidden, and the last
    // history line perhaps just before: each has its time to answer, after
    // which it is left to the system. One that hangs (a home folder on a
    // share that stopped answering) is not waited for beyond it. A thread that
    // waits on a mount that does not answer (the directory list's own lister,
    // which the list's destructor waits for) would hold the program for as
    // long as the mount is dead, so it ends here, without the destructors.
    TDiskWrites::waitForThoseInTime();
    std::fflush(nullptr);
    std::_Exit(code);
}
