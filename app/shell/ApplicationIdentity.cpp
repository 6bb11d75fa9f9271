/*
 * Registers the organisation name, application name and build version with Qt, before any settings
 * or windows read them.
 */
#include "shell/ApplicationIdentity.h"

#include "shell/BuildInfo.h"

#include <QCoreApplication>

namespace tessaphone::app {

void applyApplicationIdentity() {
    QCoreApplication::setOrganizationName(QStringLiteral("quillmere"));
    QCoreApplication::setApplicationName(QStringLiteral("tessaphone"));
    // An unrecorded version leaves the application version empty.
    QCoreApplication::setApplicationVersion(QString::fromStdString(BuildInfo::current().version));
}

}  // namespace tessaphone::app
