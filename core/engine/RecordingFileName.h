#pragma once

#include "engine/RecordingFormat.h"

#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tessaphone::engine {

// The name of a recording file: the application's name made safe for a file name, the start
// time and the format's extension; and its exclusive creation, so that no earlier recording is
// ever overwritten.
class RecordingFileName {
public:
    // Removes every "..", replaces each character that is not a letter, a digit, "-", "_" or a
    // space by "-" (path separators, dots, control and format characters included) and trims "-"
    // and spaces from both ends. The result never contains "/", "." or a control character, so
    // the file stays in its folder.
    static std::string sanitize(std::string_view appName);
    // "yyyy-MM-dd_HH-mm-ss" of a broken-down local time.
    static std::string timeStamp(const std::tm& localTime);
    // sanitised name + "_" + time stamp + "." + extension.
    static std::string make(std::string_view appName, const std::tm& localTime, RecordingFormat format);

    struct Created {
        int fd = -1;  // open for writing; the caller owns it
        std::filesystem::path path;
    };
    // Creates `fileName` in `directory` exclusively (never following or replacing an existing
    // entry); when the name is taken, tries "-2", "-3", … before the extension. On failure returns
    // nothing and describes the error in `error`.
    static std::optional<Created> createExclusive(const std::filesystem::path& directory, const std::string& fileName,
                                                  std::string& error);
    // Creates every missing folder of `directory` for the user alone (0700): recordings of calls
    // are private. Existing folders are kept as they are, except one that sits in a temporary
    // folder shared by every user (world-writable and sticky, such as /tmp): it must be a real
    // folder of this user that no one else may write to, or it is refused. On failure describes
    // the error in `error`.
    static bool createFolder(const std::filesystem::path& directory, std::string& error);
};

}  // namespace tessaphone::engine
