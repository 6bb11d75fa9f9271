#pragma once

#include <optional>
#include <string>

namespace tessaphone::platform {

// What the program takes from one XDG desktop entry (an installed application's .desktop file).
// Nothing read from an entry is ever run or handed to a shell: Exec only yields a binary name to
// compare with running processes.
struct DesktopEntry {
    std::string desktopFileID;   // "org.gnome.Terminal.desktop" (subfolders joined with "-")
    std::string name;            // Name, localised when the entry has the locale's Name[…]
    std::string icon;            // Icon: a theme icon name or an absolute path; empty when it is neither
    bool noDisplay = false;      // NoDisplay=true: installed but not shown as an application
    std::string startupWMClass;  // StartupWMClass; may be empty
    std::string execBinary;      // file name of the program Exec starts ("firefox"); may be empty
    std::string path;            // the file it was read from

    // The desktop-file id without ".desktop": the application id ("org.gnome.Terminal").
    std::string applicationID() const;

    // Parses the text of a desktop entry. Returns nothing for an entry that is malformed (no
    // [Desktop Entry] group first, no Name, binary content), not of Type=Application, or Hidden.
    // `locale` ("de_DE.UTF-8", may be empty) chooses a localised Name.
    static std::optional<DesktopEntry> parse(const std::string& text, const std::string& desktopFileID,
                                             const std::string& locale = {});
    // What an Icon value names: an absolute file path or a theme icon name, as it is; empty for
    // anything else (a relative path, a name with "..", a NUL), which could make the icon lookup
    // read a file outside the icon folders.
    static std::string iconOf(const std::string& value);
    // The file name of the program an Exec value starts: the first word (quotes and escapes as
    // desktop entries define them), skipping an "env" prefix with its VAR=value words; empty for
    // an empty or unbalanced value.
    static std::string execBinaryOf(const std::string& exec);
};

// The last part of a path, after its last slash (all of it when it has none).
std::string baseName(const std::string& path);

}  // namespace tessaphone::platform
