#include "engine/RecordingFileName.h"

#include <cerrno>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwctype>

#include <fcntl.h>
#include <locale.h>
#include <unistd.h>

namespace tessaphone::engine {

namespace {

// Unicode classification of the C.UTF-8 locale, independent of the process's own locale;
// absent when the C library lacks it, in which case only ASCII letters and digits are kept.
locale_t unicodeLocale() {
    static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
    return locale;
}

// Combining marks belong to the letter before them ("e" + U+0301 is "é" written in two parts).
bool isCombiningMark(char32_t c) {
    return (c >= 0x0300 && c <= 0x036F) || (c >= 0x1AB0 && c <= 0x1AFF) || (c >= 0x1DC0 && c <= 0x1DFF) ||
           (c >= 0x20D0 && c <= 0x20FF) || (c >= 0xFE20 && c <= 0xFE2F);
}

bool isKept(char32_t c) {
    if (c < 0x80) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
               c == ' ';
    }
    if (isCombiningMark(c)) return true;
    const locale_t locale = unicodeLocale();
    return locale != locale_t{} && iswalnum_l(static_cast<wint_t>(c), locale) != 0;
}

// Decodes one UTF-8 sequence at `i`; returns its length, or 0 for a malformed byte.
std::size_t decodeUtf8(std::string_view text, std::size_t i, char32_t& out) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    std::size_t length;
    char32_t value;
    if (lead < 0x80) {
        out = lead;
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07;
    } else {
        return 0;
    }
    if (i + length > text.size()) return 0;
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        value = (value << 6) | (byte(i + k) & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are malformed.
    if ((length == 3 && value < 0x800) || (length == 4 && value < 0x10000) || value > 0x10FFFF ||
        (value >= 0xD800 && value <= 0xDFFF))
        return 0;
    out = value;
    return length;
}

}  // namespace

std::string RecordingFileName::sanitize(std::string_view appName) {
    std::string withoutDots;
    withoutDots.reserve(appName.size());
    for (std::size_t i = 0; i < appName.size();) {
        if (appName.compare(i, 2, "..") == 0) {
            i += 2;
        } else {
            withoutDots.push_back(appName[i++]);
        }
    }

    std::string joined;
    joined.reserve(withoutDots.size());
    for (std::size_t i = 0; i < withoutDots.size();) {
        char32_t c = 0;
        const std::size_t length = decodeUtf8(withoutDots, i, c);
        if (length == 0) {
            joined.push_back('-');
            ++i;
            continue;
        }
        if (isKept(c)) {
            joined.append(withoutDots, i, length);
        } else {
            joined.push_back('-');
        }
        i += length;
    }

    const auto trimmed = [](char c) { return c == '-' || c == ' '; };
    std::size_t first = 0;
    std::size_t last = joined.size();
    while (first < last && trimmed(joined[first])) ++first;
    while (last > first && trimmed(joined[last - 1])) --last;
    return joined.substr(first, last - first);
}

std::string RecordingFileName::timeStamp(const std::tm& localTime) {
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d_%02d-%02d-%02d", localTime.tm_year + 1900, localTime.tm_mon + 1,
                  localTime.tm_mday, localTime.tm_hour, localTime.tm_min, localTime.tm_sec);
    return text;
}

std::string RecordingFileName::make(std::string_view appName, const std::tm& localTime, RecordingFormat format) {
    return sanitize(appName) + "_" + timeStamp(localTime) + "." + fileExtension(format);
}

std::optional<RecordingFileName::Created> RecordingFileName::createExclusive(const std::filesystem::path& directory,
                                                                             const std::string& fileName,
                                                                             std::string& error) {
    if (fileName.empty() || fileName == "." || fileName == ".." || fileName.find('/') != std::string::npos ||
        fileName.find('\0') != std::string::npos) {
        error = "Invalid file name";
        return std::nullopt;
    }
    const std::size_t dot = fileName.rfind('.');
    const std::string stem = dot == std::string::npos || dot == 0 ? fileName : fileName.substr(0, dot);
    const std::string extension = dot == std::string::npos || dot == 0 ? std::string{} : fileName.substr(dot);

    constexpr int maxAttempts = 10'000;
    for (int attempt = 1; attempt <= maxAttempts; ++attempt) {
        const std::string name = attempt == 1 ? fileName : stem + "-" + std::to_string(attempt) + extension;
        const std::filesystem::path path = directory / name;
        int fd;
        do {
            // O_EXCL also refuses an existing symbolic link, dangling or not.
            fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
        } while (fd < 0 && errno == EINTR);
        if (fd >= 0) return Created{fd, path};
        if (errno != EEXIST) {
            error = std::string(std::strerror(errno)) + ": " + path.string();
            return std::nullopt;
        }
    }
    error = "No free file name for " + (directory / fileName).string();
    return std::nullopt;
}

}  // namespace tessaphone::engine
