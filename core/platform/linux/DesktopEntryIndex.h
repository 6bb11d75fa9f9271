#pragma once

#include "platform/linux/DesktopEntry.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tessaphone::platform {

// What a desktop entry can be matched against for one running process.
struct ProcessIdentity {
    std::vector<std::string> applicationIDs;  // from its systemd unit or the sound server, best first
    std::string executableName;               // file name of its executable ("firefox-esr")
    std::string argumentZeroName;             // file name of its first argument
    std::string shortName;                    // its short name (at most 15 bytes)
};

// The installed applications: every desktop entry under <data dir>/applications of the XDG data
// directories, the first file of a desktop-file id winning (XDG_DATA_HOME before XDG_DATA_DIRS).
// Malformed, hidden and non-application entries are left out; they still hide files of the same
// id further down, as the XDG rules say.
class DesktopEntryIndex {
public:
    using Environment = std::function<std::optional<std::string>(const std::string& name)>;

    // XDG_DATA_HOME (default $HOME/.local/share) then XDG_DATA_DIRS (default
    // /usr/local/share:/usr/share); relative paths are ignored, duplicates dropped.
    static std::vector<std::string> dataDirectories(const Environment& environment);
    // The locale whose Name[…] is preferred: LC_ALL, else LC_MESSAGES, else LANG.
    static std::string locale(const Environment& environment);
    // The process environment.
    static Environment processEnvironment();

    DesktopEntryIndex() = default;
    explicit DesktopEntryIndex(const std::vector<std::string>& dataDirectories, const std::string& locale = {});
    // Reads the directories and the locale from `environment`.
    static DesktopEntryIndex load(const Environment& environment = processEnvironment());

    const std::vector<DesktopEntry>& entries() const { return entries_; }
    // By desktop-file id or application id ("org.gnome.Terminal.desktop" or "org.gnome.Terminal").
    const DesktopEntry* find(const std::string& id) const;
    // The entry of a running process: by application id, then StartupWMClass, then the binary
    // Exec starts. An entry that is displayed (not NoDisplay) is preferred over a hidden one at
    // any step; nothing when none matches.
    const DesktopEntry* match(const ProcessIdentity& process) const;

private:
    void scan(const std::string& applicationsDirectory, const std::string& locale,
              std::map<std::string, bool>& seenIDs);

    std::vector<DesktopEntry> entries_;
    std::map<std::string, std::size_t> byLowerApplicationID_;
};

}  // namespace tessaphone::platform
