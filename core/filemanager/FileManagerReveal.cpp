/*
 * Shows a file in the desktop's file manager through the session bus's
 * org.freedesktop.FileManager1 ShowItems call. When there is no bus, or the call fails, it falls
 * back to opening the containing folder through a caller-supplied opener.
 * openFolderWithDefaultHandler opens a folder by launching xdg-open detached.
 */
#include "filemanager/FileManagerReveal.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QUrl>

#include "platform/Log.h"

namespace tessaphone::filemanager {

namespace {

// Logged with the controller's lines: the user asked the mixer for this.
const platform::Log& revealLog() {
    static const platform::Log logger("viewModel");
    return logger;
}

// An empty opener counts as a failure; either failure is logged and reported as false.
bool openInstead(const FolderOpener& openFolder, const std::filesystem::path& folder) {
    if (openFolder && openFolder(folder)) return true;
    revealLog().error("Cannot open the folder '%s'", folder.c_str());
    return false;
}

}  // namespace

bool openFolderWithDefaultHandler(const std::filesystem::path& folder) {
    std::error_code error;
    // Absolute, so the argument never reads as an option.
    const std::filesystem::path absolute = std::filesystem::absolute(folder, error);
    if (error) return false;
    // True means only that xdg-open was started, not that the folder opened.
    return QProcess::startDetached(QStringLiteral("xdg-open"), {QFile::decodeName(absolute.c_str())});
}

bool revealInFileManager(const std::filesystem::path& file, FolderOpener openFolder) {
    return revealInFileManager(file, QDBusConnection::sessionBus(), std::move(openFolder));
}

bool revealInFileManager(const std::filesystem::path& file, QDBusConnection bus, FolderOpener openFolder) {
    const std::filesystem::path folder = file.parent_path();
    if (!bus.isConnected()) {
        revealLog().error("Cannot show '%s' in the file manager: no session bus; opening its folder", file.c_str());
        return openInstead(openFolder, folder);
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    const QString url = QUrl::fromLocalFile(QFile::decodeName(file.c_str())).toString(QUrl::FullyEncoded);
    call << QStringList{url} << QString();
    // The answer is not waited for: the window must not freeze while a file manager starts.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call));
    // file, folder and the opener are captured by value because the handler runs after this
    // function has returned. The watcher deletes itself later, from inside its own signal.
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished,
                     [file, folder, openFolder = std::move(openFolder)](QDBusPendingCallWatcher* answered) {
                         answered->deleteLater();
                         if (!answered->isError()) return;
                         revealLog().error("The file manager did not show '%s' (%s); opening its folder", file.c_str(),
                                           answered->error().message().toUtf8().constData());
                         openInstead(openFolder, folder);
                     });
    // True once the call is sent; a failed answer is handled only by the fallback and never
    // reaches the caller.
    return true;
}

}  // namespace tessaphone::filemanager
