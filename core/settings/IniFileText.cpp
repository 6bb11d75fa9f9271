/*
 * Finds the raw text of a key's value in INI file text. It walks the text one logical line at a
 * time, joining lines that end in a backslash, and tracks whether it is inside the top-level or
 * [General] part. It keeps the value of the last matching line. Keys with characters other than
 * letters, digits, underscore, hyphen and dot are refused outright.
 */
#include "settings/IniFileText.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace tessaphone::settings {

namespace {

// Characters that a settings file keeps as they are in a key.
bool plainKey(const std::string& key) {
    // An empty key is refused as well.
    return !key.empty() && std::all_of(key.begin(), key.end(),
                                       [](unsigned char c) { return std::isalnum(c) || c == '_' || c == '-' || c == '.'; });
}

std::string_view trimmed(std::string_view text) {
    // Newlines are not blanks here, since lines are already split at '\n'.
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace

std::optional<std::string> iniValueText(const std::string& fileText, const std::string& key) {
    if (!plainKey(key)) return std::nullopt;
    std::optional<std::string> found;
    bool topLevel = true;
    std::size_t position = 0;
    while (position < fileText.size()) {
        // One logical line: a line that ends in a backslash goes on in the next one.
        std::size_t end = position;
        // A backslash just before "\n" or "\r\n" continues the line. "a=1\\\n2\n" gives the single
        // line "a=1\\\n2", backslash and newline kept as they are.
        for (;;) {
            end = fileText.find('\n', end);
            if (end == std::string::npos) {
                end = fileText.size();
                break;
            }
            std::size_t last = end;
            if (last > position && fileText[last - 1] == '\r') --last;
            if (last > position && fileText[last - 1] == '\\') {
                ++end;
                continue;
            }
            break;
        }
        const std::string_view line(fileText.data() + position, end - position);
        // At the end of the text, end equals its size, so position goes one past it and the loop
        // stops.
        position = end + 1;

        const std::string_view content = trimmed(line);
        if (content.empty() || content.front() == ';' || content.front() == '#') continue;
        if (content.front() == '[') {
            const auto close = content.find(']');
            // Only a [General] header, in any case, turns top-level back on. A header with no
            // closing bracket turns it off, so keys after it are ignored until a valid [General]
            // header.
            topLevel = close != std::string_view::npos && equalsIgnoringCase(content.substr(1, close - 1), "General");
            continue;
        }
        // The first '=' splits the line, so "a=b=c" gives "b=c". The name before it is compared
        // with the key after trimming, case included.
        const auto equals = line.find('=');
        if (!topLevel || equals == std::string_view::npos || trimmed(line.substr(0, equals)) != key) continue;
        std::string_view value = line.substr(equals + 1);
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
        if (!value.empty() && value.back() == '\r') value.remove_suffix(1);
        // Later matches overwrite earlier ones, so the last line of the key wins.
        found = std::string(value);
    }
    return found;
}

}  // namespace tessaphone::settings
