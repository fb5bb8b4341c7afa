// The program's start: its title, the main window, then the About window
// (shown by the main window as the splash), and the message loop.

#include <QApplication>

#include "ui/About_u.h"
#include "ui/MainU.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("Morvick");
    QApplication::setOrganizationName("Tolvane");
    QApplication::setApplicationDisplayName("Tolvane Morvick");
    QGuiApplication::setDesktopFileName("morvick");

    TMain main;
    TAbout about;
    main.setAboutWindow(&about);
    main.show();
    return QApplication::exec();
}
