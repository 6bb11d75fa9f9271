/*
 * Builds recording file names and creates the files and folders that hold them. sanitize works in
 * three passes: it drops each "..", then replaces every code point that isKept rejects, and every
 * undecodable byte, by "-", then trims. make joins the sanitised name, the time stamp and the
 * extension. createExclusive opens with O_EXCL and O_NOFOLLOW and numbers the stem when a name is
 * taken. createFolder walks the path one component at a time and checks ownership only for a
 * folder found directly inside a world-writable, sticky folder.
 */
#include "engine/RecordingFileName.h"

#include "engine/UnicodeText.h"

#include <cerrno>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwctype>

#include <fcntl.h>
#include <sys/stat.h>
#include <locale.h>
#include <unistd.h>

namespace tessaphone::engine {

namespace {

// In ASCII only letters, digits, "-", "_" and space pass, so ".", "/" and control characters are
// replaced. Beyond ASCII, combining marks pass, and otherwise alphanumerics of the Unicode locale;
// without that locale every such character is replaced.
bool isKept(char32_t c) {
    if (c < 0x80) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
               c == ' ';
    }
    if (unicode::isCombiningMark(c)) return true;
    const locale_t locale = unicode::locale();
    return locale != locale_t{} && iswalnum_l(static_cast<wint_t>(c), locale) != 0;
}

}  // namespace

std::string RecordingFileName::sanitize(std::string_view appName) {
    std::string withoutDots;
    withoutDots.reserve(appName.size());
    for (std::size_t i = 0; i < appName.size();) {
        // Pairs are removed left to right without rescanning, so "a...b" keeps one dot ("a.b"),
        // which the next pass turns into "a-b".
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
        const std::size_t length = unicode::decodeUtf8(withoutDots, i, c);
        // A length of 0 means no valid sequence starts here; that byte becomes one "-" and
        // decoding resumes at the next byte.
        if (length == 0) {
            joined.push_back('-');
            ++i;
            continue;
        }
        if (isKept(c)) {
            // A kept character is copied as its original bytes, not re-encoded.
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
    // A name made only of separators yields an empty string: "..//" becomes "//", then "--", then
    // "".
    return joined.substr(first, last - first);
}

std::string RecordingFileName::timeStamp(const std::tm& localTime) {
    char text[64];
    // tm_year counts from 1900 and tm_mon from 0, hence the offsets; the 64-byte buffer leaves
    // room for fields wider than their minimum width.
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
    // Refuses names that are empty, that name the folder or its parent, that contain a separator,
    // or that contain a NUL, which c_str() would cut short.
    if (fileName.empty() || fileName == "." || fileName == ".." || fileName.find('/') != std::string::npos ||
        fileName.find('\0') != std::string::npos) {
        error = "Invalid file name";
        return std::nullopt;
    }
    const std::size_t dot = fileName.rfind('.');
    // With no dot, or only a leading one, the whole name is the stem: ".hidden" becomes
    // ".hidden-2"; "a.b.wav" splits into "a.b" and ".wav", giving "a.b-2.wav".
    const std::string stem = dot == std::string::npos || dot == 0 ? fileName : fileName.substr(0, dot);
    const std::string extension = dot == std::string::npos || dot == 0 ? std::string{} : fileName.substr(dot);

    constexpr int maxAttempts = 10'000;
    for (int attempt = 1; attempt <= maxAttempts; ++attempt) {
        // The first attempt uses the name unchanged, so numbering starts at "-2".
        const std::string name = attempt == 1 ? fileName : stem + "-" + std::to_string(attempt) + extension;
        const std::filesystem::path path = directory / name;
        int fd;
        do {
            // O_EXCL also refuses an existing symbolic link, dangling or not.
            fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
        } while (fd < 0 && errno == EINTR);
        if (fd >= 0) return Created{fd, path};
        // Only a taken name moves on to the next number; any other error ends the search at once.
        if (errno != EEXIST) {
            error = std::string(std::strerror(errno)) + ": " + path.string();
            return std::nullopt;
        }
    }
    // Reached after fileName and "-2" through "-10000" were all taken.
    error = "No free file name for " + (directory / fileName).string();
    return std::nullopt;
}

namespace {

// A temporary folder shared by every user (/tmp: anyone writes, the sticky bit keeps each entry
// to its owner) lets another user plant an entry under the name we want. A world-writable folder
// without the sticky bit (a FAT drive mounted for everyone) protects nothing in it: left alone.
bool sharedByEveryone(const struct stat& folder) {
    return (folder.st_mode & S_IWOTH) != 0 && (folder.st_mode & S_ISVTX) != 0;
}

// The folder `path`, found existing in a folder every user may write to, is acceptable only as
// a real folder of ours that no one else may write to.
bool ownedPrivately(const std::filesystem::path& path, std::string& error) {
    struct stat entry {};
    // lstat does not follow a link, so a symbolic link in place of the folder fails S_ISDIR.
    if (::lstat(path.c_str(), &entry) != 0) {
        error = std::string(std::strerror(errno)) + ": " + path.string();
        return false;
    }
    // Any group or other write bit refuses the folder, as does an owner other than the real user
    // id.
    if (!S_ISDIR(entry.st_mode) || entry.st_uid != ::getuid() || (entry.st_mode & (S_IWGRP | S_IWOTH))) {
        error = "Not a private folder of this user: " + path.string();
        return false;
    }
    return true;
}

}  // namespace

bool RecordingFileName::createFolder(const std::filesystem::path& directory, std::string& error) {
    std::filesystem::path built;
    bool parentShared = false;
    for (const auto& part : directory) {
        built /= part;
        // An existing entry passes here even if it is not a folder; the checks below decide. The
        // umask can only narrow 0700.
        if (::mkdir(built.c_str(), 0700) != 0 && errno != EEXIST) {
            error = std::string(std::strerror(errno)) + ": " + built.string();
            return false;
        }
        // Only a component directly inside a shared folder is checked: for "/tmp/rec/x", "rec"
        // must be private, and "x" is checked only if "rec" is itself shared.
        if (parentShared && !ownedPrivately(built, error)) return false;
        struct stat folder {};
        // stat follows links, so an existing link to a folder passes here unless the ownership
        // check above ran.
        if (::stat(built.c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode)) {
            error = "Not a folder: " + built.string();
            return false;
        }
        parentShared = sharedByEveryone(folder);
    }
    return true;
}

}  // namespace tessaphone::engine
