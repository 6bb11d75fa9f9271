/*
 * Makes a uniquely named folder under the system temporary folder with mkdtemp. Tests write files
 * and symbolic links inside it, and the destructor deletes the whole tree.
 */
#include "support/TemporaryFolder.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <vector>

namespace tessaphone::platform::testing {

TemporaryFolder::TemporaryFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tessaphone-test-XXXXXX").string();
    // mkdtemp rewrites the XXXXXX in place, so it needs a writable, NUL-terminated buffer rather
    // than the string's own storage.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!mkdtemp(buffer.data())) throw std::runtime_error("cannot make a temporary folder");
    path_ = buffer.data();
}

TemporaryFolder::~TemporaryFolder() {
    // The error_code overload keeps the destructor from throwing; a failed removal is ignored.
    std::error_code error;
    std::filesystem::remove_all(path_, error);
}

std::filesystem::path TemporaryFolder::write(const std::string& relative, const std::string& text) const {
    std::filesystem::path file = path_ / relative;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary);
    out << text;
    return file;
}

void TemporaryFolder::link(const std::string& relative, const std::string& target) const {
    std::filesystem::path file = path_ / relative;
    std::filesystem::create_directories(file.parent_path());
    // The target is stored as given and need not exist; a relative target resolves from the link's
    // own folder.
    std::filesystem::create_symlink(target, file);
}

}  // namespace tessaphone::platform::testing
