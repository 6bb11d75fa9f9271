#pragma once

#include <cstdarg>
#include <string>
#include <string_view>

namespace tessaphone::platform {

// A log message formatted twice: as given, and as one line of text in which every string
// argument has its control and format characters escaped, so that a name from outside can
// neither start a line of its own nor reorder what a reader sees (bidirectional overrides).
struct LogText {
    std::string message;
    std::string line;
};

// printf formatting of `format` with `args` into both forms. A newline that ends the message is
// left out of the line (the line ends there anyway).
LogText formatLogText(const char* format, va_list args);

// `text` with C0 and C1 controls, DEL, Unicode format characters (bidirectional controls, zero
// widths, the byte order mark …), line and paragraph separators and bytes that are not UTF-8
// written as escapes (\n, \t, \x1b, \u202e); a backslash is doubled so escapes stay unambiguous.
std::string escapeLogText(std::string_view text);

}  // namespace tessaphone::platform
