/*
 * Registers with Qt the organisation, application and desktop file names that the program runs
 * under.
 */
#include "ui/application_identity.h"

#include <QGuiApplication>

void setApplicationIdentity() {
    QCoreApplication::setOrganizationName("Tolvane");
    QCoreApplication::setApplicationName("Morvick");
    QGuiApplication::setDesktopFileName("morvick");
}
