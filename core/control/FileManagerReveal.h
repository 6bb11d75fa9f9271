#pragma once

#include <filesystem>

namespace tessaphone::control {

// Asks the desktop's file manager (org.freedesktop.FileManager1 on the session bus) to open the
// file's folder with the file selected. Returns at once; false when no session bus is reachable.
// The path goes over D-Bus as an encoded file URL, never through a shell.
bool revealInFileManager(const std::filesystem::path& file);

}  // namespace tessaphone::control
