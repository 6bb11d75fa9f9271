/*
 * Turns the text of one desktop entry into a DesktopEntry: trimmed lines are read, only keys of
 * the first group, which must be [Desktop Entry], are kept, and the first value of each key wins.
 * parse then checks Type and Hidden, picks a Name through localeKeys and unescapes what it keeps,
 * with iconOf and execBinaryOf narrowing Icon and Exec to what the program compares or looks up.
 */
#include "platform/linux/DesktopEntry.h"

#include <sstream>
#include <vector>

namespace tessaphone::platform {

namespace {

std::string trim(const std::string& text) {
    // Carriage returns count as blanks, so lines of a file with CRLF endings trim like LF ones.
    auto begin = text.find_first_not_of(" \t\r");
    if (begin == std::string::npos) return {};
    auto end = text.find_last_not_of(" \t\r");
    return text.substr(begin, end - begin + 1);
}

// The escapes of string values: \s \n \t \r \\.
std::string unescapeValue(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out.push_back(text[i]);
            continue;
        }
        char next = text[++i];
        switch (next) {
        case 's': out.push_back(' '); break;
        case 'n': out.push_back('\n'); break;
        case 't': out.push_back('\t'); break;
        case 'r': out.push_back('\r'); break;
        case '\\': out.push_back('\\'); break;
        // An unknown escape, such as a backslash before q, keeps both characters as they are.
        default: out.push_back('\\'); out.push_back(next);
        }
    }
    return out;
}

// Splits an Exec value into words: double quotes group, and inside them a backslash escapes the
// next character. Returns nothing for an unbalanced quote.
std::optional<std::vector<std::string>> execWords(const std::string& exec) {
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < exec.size()) {
        while (i < exec.size() && (exec[i] == ' ' || exec[i] == '\t')) ++i;
        if (i == exec.size()) break;
        std::string word;
        if (exec[i] == '"') {
            ++i;
            bool closed = false;
            while (i < exec.size()) {
                char c = exec[i++];
                if (c == '"') {
                    closed = true;
                    break;
                }
                // Outside quotes a backslash is an ordinary character; inside them it makes the
                // next character literal, so an escaped quote does not close the word, while a
                // backslash that ends the text is kept and the word stays unclosed.
                if (c == '\\' && i < exec.size()) c = exec[i++];
                word.push_back(c);
            }
            if (!closed) return std::nullopt;
        } else {
            while (i < exec.size() && exec[i] != ' ' && exec[i] != '\t') word.push_back(exec[i++]);
        }
        words.push_back(word);
    }
    return words;
}

// Only the exact text true counts; True, 1 or yes all give false.
bool parseBool(const std::string& value) { return value == "true"; }

// The locale's lookup keys, most specific first: "de_DE@euro" gives de_DE@euro, de_DE, de@euro, de.
std::vector<std::string> localeKeys(const std::string& locale) {
    std::string text = locale;
    std::string modifier;
    if (auto at = text.find('@'); at != std::string::npos) {
        modifier = text.substr(at);
        text.resize(at);
    }
    // The modifier is cut off before the encoding, so de_DE.UTF-8 becomes de_DE and gives the keys
    // de_DE and de, while a bare de gives only de.
    if (auto dot = text.find('.'); dot != std::string::npos) text.resize(dot);
    // C and POSIX have no localised names, so they give no keys and the plain Name is used.
    if (text.empty() || text == "C" || text == "POSIX") return {};
    std::string language = text.substr(0, text.find('_'));
    std::vector<std::string> keys;
    if (!modifier.empty()) keys.push_back(text + modifier);
    keys.push_back(text);
    if (!modifier.empty() && language != text) keys.push_back(language + modifier);
    if (language != text) keys.push_back(language);
    return keys;
}

}  // namespace

std::string baseName(const std::string& path) {
    auto slash = path.rfind('/');
    // /usr/bin/firefox gives firefox; a path ending in a slash gives an empty string.
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string DesktopEntry::applicationID() const {
    const std::string suffix = ".desktop";
    // The strict greater-than leaves an id that is nothing but .desktop unchanged rather than
    // empty.
    if (desktopFileID.size() > suffix.size() &&
        desktopFileID.compare(desktopFileID.size() - suffix.size(), suffix.size(), suffix) == 0)
        return desktopFileID.substr(0, desktopFileID.size() - suffix.size());
    return desktopFileID;
}

std::string DesktopEntry::iconOf(const std::string& value) {
    if (value.empty() || value.find('\0') != std::string::npos) return {};
    // An absolute path is returned before the other checks, so only relative values are tested for
    // slashes and ..: icons/app.png gives empty, firefox stays firefox.
    if (value.front() == '/') return value;
    if (value.find('/') != std::string::npos || value.find("..") != std::string::npos) return {};
    return value;
}

std::string DesktopEntry::execBinaryOf(const std::string& exec) {
    auto words = execWords(exec);
    if (!words) return {};
    std::size_t i = 0;
    // Example: env -u HOME LANG=C /usr/bin/app --x skips env, -u with HOME, and LANG=C, giving
    // app.
    if (i < words->size() && baseName((*words)[i]) == "env") {
        ++i;
        while (i < words->size()) {
            const std::string& word = (*words)[i];
            if (word == "-u" || word == "-C" || word == "--unset" || word == "--chdir") {
                i += 2;  // the option's argument follows as its own word
            } else if (word.find('=') != std::string::npos || word.rfind("-", 0) == 0) {
                ++i;
            } else {
                break;
            }
        }
    }
    if (i >= words->size()) return {};
    return baseName((*words)[i]);
}

std::optional<DesktopEntry> DesktopEntry::parse(const std::string& text, const std::string& desktopFileID,
                                                const std::string& locale) {
    if (text.find('\0') != std::string::npos) return std::nullopt;
    std::istringstream lines(text);
    bool sawGroup = false;
    bool inMainGroup = false;
    std::vector<std::pair<std::string, std::string>> values;
    for (std::string raw; std::getline(lines, raw);) {
        std::string line = trim(raw);
        if (line.empty() || line[0] == '#') continue;
        if (line[0] == '[') {
            if (line.back() != ']') return std::nullopt;
            std::string group = line.substr(1, line.size() - 2);
            if (!sawGroup && group != "Desktop Entry") return std::nullopt;  // must come first
            // Only the first group is the main one; keys of any later group, even a second
            // [Desktop Entry], are ignored.
            inMainGroup = !sawGroup;
            sawGroup = true;
            continue;
        }
        if (!sawGroup) return std::nullopt;  // a key before any group
        if (!inMainGroup) continue;
        auto equals = line.find('=');
        if (equals == std::string::npos || equals == 0) continue;  // a line that says nothing: skipped
        std::string key = trim(line.substr(0, equals));
        // The first occurrence of a key counts.
        bool seen = false;
        for (const auto& [k, v] : values) seen = seen || k == key;
        if (!seen) values.emplace_back(key, trim(line.substr(equals + 1)));
    }
    auto get = [&](const std::string& key) -> std::optional<std::string> {
        for (const auto& [k, v] : values)
            if (k == key) return v;
        return std::nullopt;
    };
    // Text with no group at all, only blank or comment lines, is rejected here.
    if (!sawGroup) return std::nullopt;
    if (get("Type").value_or("") != "Application") return std::nullopt;
    if (parseBool(get("Hidden").value_or(""))) return std::nullopt;
    auto name = get("Name");
    for (const std::string& key : localeKeys(locale)) {
        // The Name[…] values are tried most specific locale key first; an empty localised Name
        // falls through to the next key and in the end to plain Name.
        if (auto localised = get("Name[" + key + "]"); localised && !localised->empty()) {
            name = localised;
            break;
        }
    }
    if (!name || unescapeValue(*name).empty()) return std::nullopt;

    DesktopEntry entry;
    entry.desktopFileID = desktopFileID;
    entry.name = unescapeValue(*name);
    entry.icon = iconOf(unescapeValue(get("Icon").value_or("")));
    entry.noDisplay = parseBool(get("NoDisplay").value_or(""));
    entry.startupWMClass = unescapeValue(get("StartupWMClass").value_or(""));
    // Exec is unescaped before its words are split, so escape sequences are resolved first and
    // quotes then group the words; path stays empty here and the index sets it.
    entry.execBinary = execBinaryOf(unescapeValue(get("Exec").value_or("")));
    return entry;
}

}  // namespace tessaphone::platform
