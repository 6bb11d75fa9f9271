#pragma once

#include <filesystem>
#include <string>

namespace tessaphone::platform::testing {

// A fresh folder under the system's temporary folder, removed with everything in it at the end.
class TemporaryFolder {
public:
    TemporaryFolder();
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // Writes `text` to `relative` (folders created as needed); returns the full path.
    std::filesystem::path write(const std::string& relative, const std::string& text) const;
    // Makes `relative` a symbolic link to `target`.
    void link(const std::string& relative, const std::string& target) const;

private:
    std::filesystem::path path_;
};

}  // namespace tessaphone::platform::testing
