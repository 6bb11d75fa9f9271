#pragma once

#include "AudioHarness.h"

#include <string>

namespace tessaphone::testing {

// The built program run under a private X display (1280 × 800) by a shell script, as a returning
// user with auto-tap on whose home is `dir` and whose desktop knows four applications: each is
// bin/<name>1…4 in `dir`, pw-cat under that name. The script gets $1 the program, $2 the
// program's log (dir/program.log), $3 close_window and $4 `dir`; what it prints goes to dir/out.
// Returns the wait status, or -1 when the script did not end within `seconds`.
int runRealProgram(const TempDir& dir, const char* script, const std::string& name, double seconds);

// The whole text of a file; empty when it cannot be read.
std::string readAll(const std::string& path);

}  // namespace tessaphone::testing
