#pragma once

#include <filesystem>
#include <functional>

class QDBusConnection;

namespace tessaphone::filemanager {

// Opens a folder some other way than the file manager's D-Bus service; true when it started.
using FolderOpener = std::function<bool(const std::filesystem::path& folder)>;

// The desktop's default handler for the folder: xdg-open, started detached with the folder's
// absolute path as its one argument (no shell).
bool openFolderWithDefaultHandler(const std::filesystem::path& folder);

// Asks the desktop's file manager (org.freedesktop.FileManager1 on the session bus) to open the
// file's folder with the file selected, and returns at once. When the file manager answers with
// an error, none answers, or no session bus is reachable, the folder is opened with `openFolder`
// instead. False only when neither could be started. The path goes over D-Bus as an encoded file
// URL, never through a shell.
bool revealInFileManager(const std::filesystem::path& file, FolderOpener openFolder = openFolderWithDefaultHandler);
// The same on the given bus.
bool revealInFileManager(const std::filesystem::path& file, QDBusConnection bus, FolderOpener openFolder);

}  // namespace tessaphone::filemanager
