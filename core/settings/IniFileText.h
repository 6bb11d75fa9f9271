#pragma once

#include <optional>
#include <string>

namespace tessaphone::settings {

// The text of a top-level key's value in a settings file of the INI form that QSettings writes,
// exactly as the file holds it: what follows the "=" (and the blanks after it) up to the end of
// the line, continuation lines included. The last line of the key counts, as it does for
// QSettings. Absent when the key has no line in the "[General]" part (or before any section),
// or holds characters that the file would escape.
std::optional<std::string> iniValueText(const std::string& fileText, const std::string& key);

}  // namespace tessaphone::settings
