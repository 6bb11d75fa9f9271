/*
 * Reads and writes the XDG autostart entry that starts the program at login. Folders come from the
 * environment once. isEnabled lets the user's file win over the first system file found. enable
 * and disable write only the user's folder, turning the program path into an escaped Exec value
 * and committing the file atomically. Errors come back as text rather than exceptions.
 */
#include "shell/AutostartEntry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace tessaphone::app {

namespace {

// A relative value counts as unset, so the defaults below apply instead.
QString absoluteOrEmpty(const QString& path) { return QDir::isAbsolutePath(path) ? path : QString(); }

bool isControl(QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; }

// Characters that make an Exec argument need quotes.
bool isReserved(QChar c) {
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    return reserved.contains(c);
}

}  // namespace

const QString AutostartEntry::fileName = QStringLiteral("com.quillmere.tessaphone.desktop");

AutostartEntry::Folders AutostartEntry::fromEnvironment() {
    Folders folders;
    QString configHome = absoluteOrEmpty(qEnvironmentVariable("XDG_CONFIG_HOME"));
    if (configHome.isEmpty()) configHome = QDir::homePath() + QStringLiteral("/.config");
    folders.user = configHome + QStringLiteral("/autostart");

    QString dirs = qEnvironmentVariable("XDG_CONFIG_DIRS");
    if (dirs.isEmpty()) dirs = QStringLiteral("/etc/xdg");
    // Empty parts are skipped, so "/a::/b" yields two folders; relative ones are dropped.
    for (const QString& dir : dirs.split(QLatin1Char(':'), Qt::SkipEmptyParts))
        if (QDir::isAbsolutePath(dir)) folders.system << dir + QStringLiteral("/autostart");
    return folders;
}

QString AutostartEntry::userEntryPath() const { return folders_.user + QLatin1Char('/') + fileName; }

std::optional<AutostartEntry::State> AutostartEntry::read(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    State state;
    bool inMainGroup = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            // Only keys inside [Desktop Entry] count; a later group switches reading off until
            // that header appears again.
            inMainGroup = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (!inMainGroup) continue;
        const auto equals = line.indexOf(QLatin1Char('='));
        if (equals < 0) continue;
        const QString key = line.left(equals).trimmed();
        const QString value = line.mid(equals + 1).trimmed();
        // Any value but exactly "true" leaves the flag clear; a key given twice takes its last
        // value.
        if (key == QLatin1String("Hidden")) state.hidden = value == QLatin1String("true");
        if (key == QLatin1String("X-GNOME-Autostart-enabled")) state.gnomeDisabled = value == QLatin1String("false");
    }
    return state;
}

std::optional<AutostartEntry::State> AutostartEntry::systemEntry() const {
    for (const QString& folder : folders_.system)
        if (auto state = read(folder + QLatin1Char('/') + fileName)) return state;
    return std::nullopt;
}

bool AutostartEntry::isEnabled() const {
    auto entry = read(userEntryPath());
    // A user file, whatever it says, hides every system file; with neither present the start is
    // off.
    if (!entry) entry = systemEntry();
    return entry && entry->starts();
}

std::optional<QString> AutostartEntry::execValue(const QString& path) {
    QString argument;
    bool needsQuotes = false;
    for (QChar c : path) {
        // A control character anywhere rejects the whole path before anything is built.
        if (isControl(c)) return std::nullopt;
        needsQuotes = needsQuotes || isReserved(c);
    }
    // Field codes are expanded last, so a literal percent sign is always doubled.
    for (QChar c : path) {
        // Example: "/opt/50%/run" becomes "/opt/50%%/run".
        if (c == QLatin1Char('%')) argument += QLatin1Char('%');
        argument += c;
    }
    // Example: "/opt/my app" becomes "/opt/my app" wrapped in double quotes; a literal quote,
    // backtick, dollar or backslash inside gets a backslash first.
    if (needsQuotes) {
        QString quoted = QStringLiteral("\"");
        for (QChar c : argument) {
            if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
                quoted += QLatin1Char('\\');
            quoted += c;
        }
        argument = quoted + QLatin1Char('"');
    }
    // The value is a string first: its own escapes are undone before the quotes are.
    argument.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    return argument;
}

std::optional<QString> AutostartEntry::write(const QString& contents) const {
    std::error_code error;
    // The user's folder may not exist yet; creating it first lets the save file open.
    std::filesystem::create_directories(folders_.user.toStdString(), error);
    if (error) return QStringLiteral("%1: %2").arg(folders_.user, QString::fromStdString(error.message()));
    // QSaveFile writes to a temporary file and replaces the entry only on commit, so a failed
    // write leaves the old entry whole.
    QSaveFile file(userEntryPath());
    if (!file.open(QIODevice::WriteOnly)) return file.errorString();
    file.write(contents.toUtf8());
    if (!file.commit()) return file.errorString();
    return std::nullopt;
}

std::optional<QString> AutostartEntry::enable(const QString& executable) const {
    const auto exec = execValue(executable);
    if (!exec) return QStringLiteral("the program's path holds a control character");
    return write(QStringLiteral("[Desktop Entry]\nType=Application\nName=Tessaphone\nExec=%1\n").arg(*exec));
}

std::optional<QString> AutostartEntry::disable() const {
    // Removing the user's file would let the active system entry start the program, so a
    // Hidden=true entry masks it instead.
    if (auto system = systemEntry(); system && system->starts())
        return write(QStringLiteral("[Desktop Entry]\nType=Application\nName=Tessaphone\nHidden=true\n"));
    const QString path = userEntryPath();
    // A missing file already means disabled, so ENOENT is not an error.
    if (std::remove(path.toLocal8Bit().constData()) != 0 && errno != ENOENT)
        return QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
    return std::nullopt;
}

}  // namespace tessaphone::app
