// The program's start: its identity, the main window, then the About window
// (shown by the main window as the splash), and the message loop.

#include <QApplication>
#include <cstdio>
#include <cstdlib>

#include "ui/About_u.h"
#include "ui/MainU.h"
#include "ui/application_identity.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    setApplicationIdentity();

    TMain main;
    TAbout about;
    main.setAboutWindow(&about);
    main.show();
    const int code = QApplication::exec();
    // The settings were written when the window was hidden. A thread that
    // waits on a mount that does not answer (the directory list's own lister,
    // which the list's destructor waits for) would hold the program for as
    // long as the mount is dead, so it ends here, without the destructors.
    std::fflush(nullptr);
    std::_Exit(code);
}
