#pragma once

#include <filesystem>
#include <optional>

namespace tessaphone::control {

// Name of the folder that new recordings go to, inside the user's music folder.
inline constexpr const char* kRecordingFolderName = "Tessaphone Recordings";

// The user's folders that can hold the recording folder; absent = the user has no such folder.
struct RecordingFolderCandidates {
    std::optional<std::filesystem::path> music;
    std::optional<std::filesystem::path> documents;
    std::filesystem::path temporary;
};

// The music folder, else the documents folder, else the user's own folder in the temporary
// folder, with the recording folder's name appended. Nothing is created.
std::filesystem::path defaultRecordingDirectory(const RecordingFolderCandidates& candidates);

// The user's XDG music and documents folders (user-dirs.dirs, else ~/Music and ~/Documents) and
// the user's own folder in the temporary folder ("tessaphone-<uid>": the temporary folder is
// shared by every user; the recorder makes it private). A folder counts only when it exists as a directory and is not the home
// folder itself, which is what a disabled XDG folder points at.
RecordingFolderCandidates userRecordingFolderCandidates();

}  // namespace tessaphone::control
