#pragma once

#include "AudioHarness.h"

#include <string>

namespace tessaphone::testing {

// The built program run under a private X display (1280 × 800) by a shell script, as a returning
// user with auto-tap on whose home is `dir` and whose desktop knows four applications: each is
// bin/<name>1…4 in `dir`, pw-cat under that name. The script runs with $program, $log (the
// program's log, dir/program.log), $closer (close_window) and $work (`dir`) set, its background
// jobs killed when it ends, and two steps defined: `find_window TITLE` (the window's id, waiting
// up to 20 s) and `close TITLE` (closes it, or exits 92). What it prints goes to dir/out.
// Returns the wait status, or -1 when the script did not end within `seconds`.
int runRealProgram(const TempDir& dir, const char* script, const std::string& name, double seconds);

// The whole text of a file; empty when it cannot be read.
std::string readAll(const std::string& path);

}  // namespace tessaphone::testing
