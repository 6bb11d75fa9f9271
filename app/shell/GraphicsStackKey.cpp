/*
 * Builds a text key describing the graphics stack without loading OpenGL. It joins, one per line,
 * Qt's version and platform, the X server's identity and extensions, the kernel GPU drivers, the
 * OpenGL vendor libraries with their sizes and times, and the environment variables that steer
 * them. Each helper returns an empty string when its source cannot be read, so that line is blank
 * but the key is still built.
 */
#include "GraphicsStackKey.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QStringList>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace tessaphone::app {

namespace {

QString fileText(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    // Only the first 256 bytes are read and trimmed; an unreadable file gives an empty value.
    return QString::fromLatin1(file.read(256)).trimmed();
}

// The X server: a virtual server (Xvfb, Xvnc) lacks the extensions a GPU-backed one has.
QString x11Server() {
    // Off X11 there is no native interface, so the server part is empty.
    const auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection) return {};
    const xcb_setup_t* setup = xcb_get_setup(connection);
    QString server = QString::fromLatin1(xcb_setup_vendor(setup), xcb_setup_vendor_length(setup)) + QLatin1Char(' ') +
                     QString::number(setup->release_number);
    const std::unique_ptr<xcb_list_extensions_reply_t, decltype(&std::free)> reply(
        xcb_list_extensions_reply(connection, xcb_list_extensions(connection), nullptr), &std::free);
    // If the extension query fails, the key keeps only vendor and release.
    if (!reply) return server;
    QStringList extensions;
    for (auto names = xcb_list_extensions_names_iterator(reply.get()); names.rem; xcb_str_next(&names))
        extensions << QString::fromLatin1(xcb_str_name(names.data), xcb_str_name_length(names.data));
    // Sorting keeps the key independent of the order the server lists extensions in.
    extensions.sort();
    return server + QLatin1Char(' ') + extensions.join(QLatin1Char(','));
}

// Each GPU the kernel drives: its driver and its PCI ids.
QString gpuDrivers() {
    QStringList gpus;
    const QDir drm(QStringLiteral("/sys/class/drm"));
    for (const QString& card : drm.entryList({QStringLiteral("card*")}, QDir::Dirs | QDir::System)) {
        // Example: "card0-HDMI-A-1" is skipped and "card0" kept.
        if (card.contains(QLatin1Char('-'))) continue;  // a connector, not a GPU
        const QString device = drm.filePath(card + QStringLiteral("/device"));
        // The driver name is the last part of the driver link's target, followed by the vendor and
        // device ids from sysfs, e.g. "name 0x8086:0x1234".
        gpus << QFileInfo(device + QStringLiteral("/driver")).symLinkTarget().section(QLatin1Char('/'), -1) +
                    QLatin1Char(' ') + fileText(device + QStringLiteral("/vendor")) + QLatin1Char(':') +
                    fileText(device + QStringLiteral("/device"));
    }
    // Without that module the file is unreadable and an empty entry is appended.
    gpus << fileText(QStringLiteral("/sys/module/nvidia/version"));
    return gpus.join(QLatin1Char(';'));
}

// The OpenGL vendor libraries beside the dispatch library Qt links (Mesa's and NVIDIA's) and
// Mesa's driver folder, by size and time: an upgrade changes them.
QString openGLLibraries() {
    QString folder;
    QFile maps(QStringLiteral("/proc/self/maps"));
    // A file of /proc has no size: read to its end, not by lines until atEnd().
    if (maps.open(QIODevice::ReadOnly))
        for (const QByteArray& line : maps.readAll().split('\n')) {
            // The mapped path is the last space-separated field of a maps line.
            const QString path = QString::fromLatin1(line).section(QLatin1Char(' '), -1);
            // The first libGLX mapping found decides the folder.
            if (!path.contains(QLatin1String("/libGLX.so."))) continue;
            folder = QFileInfo(path).path();
            break;
        }
    // No libGLX mapped means no OpenGL library part.
    if (folder.isEmpty()) return {};
    QStringList libraries;
    const QDir dir(folder);
    for (const QFileInfo& library :
         dir.entryInfoList({QStringLiteral("libGLX_*"), QStringLiteral("libEGL_*"), QStringLiteral("dri")},
                           QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
        libraries << library.fileName() + QLatin1Char(' ') + QString::number(library.size()) + QLatin1Char(' ') +
                         QString::number(library.lastModified().toSecsSinceEpoch());
    // Entries are sorted by name, each with its size and modification time, so an upgrade that
    // replaces a file changes the key.
    return folder + QLatin1Char(' ') + libraries.join(QLatin1Char(','));
}

QString steeringVariables() {
    QStringList set;
    for (const char* name :
         {"LIBGL_ALWAYS_SOFTWARE", "LIBGL_ALWAYS_INDIRECT", "GALLIUM_DRIVER", "MESA_LOADER_DRIVER_OVERRIDE",
          "__GLX_VENDOR_LIBRARY_NAME", "__EGL_VENDOR_LIBRARY_FILENAMES", "QT_XCB_GL_INTEGRATION", "QT_OPENGL"})
        if (qEnvironmentVariableIsSet(name))
            set << QString::fromLatin1(name) + QLatin1Char('=') + qEnvironmentVariable(name);
    // Only variables that are set appear, as name=value pairs separated by spaces.
    return set.join(QLatin1Char(' '));
}

}  // namespace

QString GraphicsStackKey::current() {
    // Each part takes one line; an empty part leaves a blank line, so every part keeps its
    // position in the key.
    return QStringList{QStringLiteral("Qt ") + QString::fromLatin1(qVersion()),
                       QGuiApplication::platformName(),
                       x11Server(),
                       gpuDrivers(),
                       openGLLibraries(),
                       steeringVariables()}
        .join(QLatin1Char('\n'));
}

}  // namespace tessaphone::app
