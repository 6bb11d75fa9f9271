#pragma once

#include "platform/linux/DesktopEntry.h"

#include <cstdint>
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
// id further down, as the XDG rules say. refreshIfChanged() reads the folders again once one of
// them changed, so that applications installed while the mixer runs are found.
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

    // Reads the folders again when a file was added, removed or replaced in one of them (or one
    // appeared or went) since the last read; true when it did. Costs one stat per folder
    // otherwise. Entries and pointers from before a refresh are then invalid.
    bool refreshIfChanged();

    const std::vector<DesktopEntry>& entries() const { return entries_; }
    // By desktop-file id or application id ("org.gnome.Terminal.desktop" or "org.gnome.Terminal").
    const DesktopEntry* find(const std::string& id) const;
    // The entry of a running process: by application id, then StartupWMClass, then the binary
    // Exec starts. An entry that is displayed (not NoDisplay) is preferred over a hidden one at
    // any step; nothing when none matches.
    const DesktopEntry* match(const ProcessIdentity& process) const;

private:
    // A folder as the last read saw it; a change of its modification time means an entry was
    // added, removed or renamed in it.
    struct FolderStamp {
        std::string path;
        bool exists = false;
        std::int64_t modifiedNanoseconds = 0;
        friend bool operator==(const FolderStamp&, const FolderStamp&) = default;
    };
    static FolderStamp stamp(const std::string& path);

    void read();
    void scan(const std::string& applicationsDirectory, std::map<std::string, bool>& seenIDs);

    std::vector<std::string> dataDirectories_;
    std::string locale_;
    std::vector<FolderStamp> folders_;
    // A folder changed within the clock's resolution of the read: a later change could leave its
    // time as it is, so the next refresh reads again.
    bool readTooSoon_ = false;
    // Appends entry `index` to the lookups below.
    void addToLookups(std::size_t index);

    std::vector<DesktopEntry> entries_;
    // Lookups built with the entries, so that matching one process costs the same however many
    // entries are installed; each maps to entry positions in order.
    std::map<std::string, std::size_t> byLowerApplicationID_;
    std::map<std::string, std::size_t> byID_;  // desktop-file id and application id, first entry wins
    std::map<std::string, std::vector<std::size_t>> byLowerWMClass_;
    std::map<std::string, std::vector<std::size_t>> byExecBinary_;
    std::map<std::string, std::vector<std::size_t>> byExecBinaryStart_;  // its first 15 bytes, as a short name holds
};

}  // namespace tessaphone::platform
