#pragma once

#include "AudioHarness.h"

#include <string>

namespace tessaphone::testing {

// The built program run under a private X display (1280 × 800, kWithDisplay) by a shell script, as a returning
// user with auto-tap on whose home is `dir` and whose desktop knows `applications` applications:
// each is bin/<name><number> in `dir` for the numbers from 1, pw-cat under that name, listed as
// "<name> <number>" (the numbers padded with zeros to one width, 01…13, so that the names sort in
// their order). The script runs with $program, $log (the program's log, dir/program.log), $closer
// (close_window) and $work (`dir`) set; it sets $pid to the program's once it starts it. Its
// background jobs are ended and waited for when it ends, and three steps are defined, each waiting
// as long as the program runs: `find_window TITLE` (the window's id once it shows, empty when the
// program ended), `await_taps N` (exits 91 when the program ends first) and `close TITLE` (exits
// 92 when the program ends first). What it prints goes to dir/out. Returns the wait status, or -1 when the script did not end within `seconds`;
// then everything it started is ended.
int runRealProgram(const TempDir& dir, const char* script, const std::string& name, double seconds, int applications = 4);

// The whole text of a file; empty when it cannot be read.
std::string readAll(const std::string& path);

}  // namespace tessaphone::testing
