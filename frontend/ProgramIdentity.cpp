// ProgramIdentity.cpp: the application's name and version.
#include "frontend/ProgramIdentity.h"

#include <QCoreApplication>
#include <QString>

void ProgramIdentity::apply() {
    // Not the display name: Qt would add that to the title of every window.
    QCoreApplication::setApplicationName(QString::fromLatin1(kName));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(kVersion));
}
