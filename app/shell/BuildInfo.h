#pragma once

#include <string>

namespace tessaphone::app {

// What the build system recorded about this build; an empty field was not recorded.
struct BuildInfo {
    std::string version;
    std::string build;

    static BuildInfo current();
};

}  // namespace tessaphone::app
