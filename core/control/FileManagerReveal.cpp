// Before any Qt header: Log.h declares a member named like Qt's emit macro.
#include "platform/Log.h"

#include "control/FileManagerReveal.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QFile>
#include <QStringList>
#include <QUrl>

namespace tessaphone::control {

bool revealInFileManager(const std::filesystem::path& file) {
    static const platform::Log log("viewModel");
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        log.error("Cannot show '%s' in the file manager: no session bus", file.c_str());
        return false;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    const QString url = QUrl::fromLocalFile(QFile::decodeName(file.c_str())).toString(QUrl::FullyEncoded);
    call << QStringList{url} << QString();
    // No reply is awaited: the window must not freeze while a file manager starts.
    return bus.send(call);
}

}  // namespace tessaphone::control
