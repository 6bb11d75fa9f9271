/*
 * Works out where recordings go by default. The first choice is the user's music folder, then the
 * documents folder, then a folder named with the numeric user ID under the temporary folder, and
 * the recording folder's name is appended to whichever wins. userRecordingFolderCandidates
 * collects the candidates from Qt's standard locations, and defaultRecordingDirectory only chooses
 * among them, so candidates can be passed in directly.
 */
#include "control/RecordingFolder.h"

#include <QDir>
#include <QStandardPaths>

#include <string>
#include <system_error>

#include <unistd.h>

namespace tessaphone::control {

namespace {

std::optional<std::filesystem::path> existingUserFolder(QStandardPaths::StandardLocation location) {
    const QString found = QStandardPaths::writableLocation(location);
    if (found.isEmpty()) return std::nullopt;
    const std::filesystem::path folder = QDir::cleanPath(found).toStdString();
    std::error_code error;
    // The error_code overloads make a missing or unreadable folder answer false instead of
    // throwing.
    if (!std::filesystem::is_directory(folder, error)) return std::nullopt;
    const std::filesystem::path home = QDir::cleanPath(QDir::homePath()).toStdString();
    // A location that resolves to the home folder itself is refused, so recordings never land
    // loose in home. A comparison that fails also answers false, and the folder is then kept.
    if (std::filesystem::equivalent(folder, home, error)) return std::nullopt;
    return folder;
}

}  // namespace

std::filesystem::path defaultRecordingDirectory(const RecordingFolderCandidates& candidates) {
    const std::filesystem::path& base = candidates.music       ? *candidates.music
                                        : candidates.documents ? *candidates.documents
                                                               : candidates.temporary;
    return base / kRecordingFolderName;
}

RecordingFolderCandidates userRecordingFolderCandidates() {
    RecordingFolderCandidates candidates;
    candidates.music = existingUserFolder(QStandardPaths::MusicLocation);
    candidates.documents = existingUserFolder(QStandardPaths::DocumentsLocation);
    candidates.temporary =
        std::filesystem::path(QDir::tempPath().toStdString()) / ("tessaphone-" + std::to_string(::getuid()));
    return candidates;
}

}  // namespace tessaphone::control
