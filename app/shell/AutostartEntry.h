#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace tessaphone::app {

// Launch at login as an XDG autostart entry "com.quillmere.tessaphone.desktop". The user's entry
// (under $XDG_CONFIG_HOME/autostart) overrides one of the same name in a system folder
// ($XDG_CONFIG_DIRS/…/autostart); an entry starts Tessaphone unless it says Hidden=true or
// X-GNOME-Autostart-enabled=false.
class AutostartEntry {
public:
    static const QString fileName;

    // The autostart folders: the user's and the system's, most important first.
    struct Folders {
        QString user;
        QStringList system;
    };
    // From $XDG_CONFIG_HOME (default ~/.config) and $XDG_CONFIG_DIRS (default /etc/xdg); relative
    // paths are ignored, as the base-directory rules say.
    static Folders fromEnvironment();

    explicit AutostartEntry(Folders folders) : folders_(std::move(folders)) {}

    // Whether the entry in effect starts Tessaphone at login.
    bool isEnabled() const;
    // Writes the user's entry (atomically) so that it starts `executable`; an error description
    // when that fails or the path cannot be written into an entry.
    std::optional<QString> enable(const QString& executable) const;
    // Stops the start at login: removes the user's entry, or, when a system entry would still start
    // Tessaphone, writes a user entry with Hidden=true over it. An error description on failure.
    std::optional<QString> disable() const;

    // The Exec value that runs `path` with no arguments, quoted and escaped as desktop entries
    // require; absent when the path holds a control character, which no entry can carry.
    static std::optional<QString> execValue(const QString& path);

    QString userEntryPath() const;

private:
    struct State {
        bool hidden = false;
        bool gnomeDisabled = false;
        bool starts() const { return !hidden && !gnomeDisabled; }
    };
    static std::optional<State> read(const QString& path);
    std::optional<State> systemEntry() const;
    std::optional<QString> write(const QString& contents) const;

    Folders folders_;
};

}  // namespace tessaphone::app
