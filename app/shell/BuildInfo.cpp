#include "shell/BuildInfo.h"

namespace tessaphone::app {

// Both fields come from macros the build system defines at compile time.
BuildInfo BuildInfo::current() { return {TESSAPHONE_VERSION, TESSAPHONE_BUILD_NUMBER}; }

}  // namespace tessaphone::app
