#include "RealProgramRun.h"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <sstream>

namespace tessaphone::testing {

namespace {

// What every script starts with: its arguments by name, its background jobs ended and waited for
// when it ends (a player or a program left running would play into the next test's speaker), and
// the steps every script takes. The steps wait for what they wait for as long as the program
// runs, not for a set time: on a loaded machine the program takes its time to start, and the run's
// own bound catches a hang.
constexpr const char* kPrelude = R"script(
program=$1 log=$2 closer=$3 work=$4
end_jobs() { kill $(jobs -p) 2>/dev/null; wait; }
trap end_jobs EXIT
running() { kill -0 "$pid" 2>/dev/null; }
# The id of the visible window titled $1 once it shows; nothing when the program ends first.
find_window() {
  local id
  while running; do
    id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1)
    [ -n "$id" ] && { echo "$id"; return; }
    sleep 0.2
  done
}
# Waits until the program has tapped $1 applications; exits 91 when it ends first.
await_taps() {
  until [ "$(pw-cli ls Node 2>/dev/null | grep -c 'node.name = "Tessaphone_')" -ge "$1" ]; do
    running || exit 91
    sleep 0.2
  done
}
# Records the speaker to $1 from the moment the recorder writes its sound (past the file's header)
# until stop_recording; exits 96 when the recorder ends first.
record_speaker() {
  pw-record --target fake_speaker -P '{ stream.capture.sink = true }' "$1" &
  recorder=$!
  until [ "$(stat -c %s "$1" 2>/dev/null || echo 0)" -gt 4096 ]; do
    kill -0 "$recorder" 2>/dev/null || exit 96
    sleep 0.05
  done
}
stop_recording() {
  kill -INT "$recorder"
  wait "$recorder"
}
# For a script's digest of part of the screen, the command $1: a change of the screen is waited
# for, never slept for. until_changed prints the digest once it differs from $2 and fails when
# 100 readings later it has not; until_shows succeeds once it reads $2, and fails when 100
# readings never do; settled prints it once two readings half a second apart agree (the screen
# at rest), or the last of 60.
until_changed() {
  local now
  for _ in $(seq 100); do
    now=$($1)
    [ "$now" != "$2" ] && { echo "$now"; return 0; }
    sleep 0.2
  done
  return 1
}
until_shows() {
  for _ in $(seq 100); do
    [ "$($1)" = "$2" ] && return 0
    sleep 0.2
  done
  return 1
}
settled() {
  local last now
  last=$($1)
  for _ in $(seq 60); do
    sleep 0.5
    now=$($1)
    [ "$now" = "$last" ] && break
    last=$now
  done
  echo "$last"
}
# Asks the window titled $1 to close until it is gone (the program may replace its native
# window), again each second that it stays; exits 92 when the program ends first.
close() {
  local id
  while id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1); [ -n "$id" ]; do
    running || exit 92
    "$closer" "$id"
    for _ in $(seq 10); do
      xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1 || break
      sleep 0.1
    done
  done
}
)script";

}  // namespace

int runRealProgram(const TempDir& dir, const char* script, const std::string& name, double seconds, int applications) {
    std::filesystem::create_directories(dir.file("config/quillmere"));
    std::filesystem::create_directories(dir.file("data/applications"));
    std::filesystem::create_directories(dir.file("bin"));
    std::ofstream(dir.file("config/quillmere/tessaphone.conf"))
        << "[General]\ncom.quillmere.tessaphone.autoTapEnabled=true\n"
           "com.quillmere.tessaphone.hasCompletedOnboarding=true\n";
    const int digits = int(std::to_string(applications).size());
    for (int a = 1; a <= applications; ++a) {
        std::ostringstream number;
        number << std::setw(digits) << std::setfill('0') << a;
        const std::string binary = name + number.str();
        std::filesystem::create_symlink("/usr/bin/pw-cat", dir.file("bin/" + binary));
        std::ofstream(dir.file("data/applications/org.example." + binary + ".desktop"))
            << "[Desktop Entry]\nType=Application\nName=" << name << " " << number.str() << "\nExec=" << binary
            << "\nIcon=audio-x-generic\n";
    }
    const std::string program = std::string(TESSAPHONE_BINARY_DIR) + "/app/shell/tessaphone";
    const std::string closer = std::string(TESSAPHONE_BINARY_DIR) + "/tests/close_window";
    // A process group of its own, so that a run past its bound ends with everything it started.
    ChildProcess run({"setsid", "sh", "-c",
                      "exec env XDG_CONFIG_HOME=\"$1/config\" XDG_STATE_HOME=\"$1/state\" XDG_DATA_HOME=\"$1/data\" "
                      "XDG_CACHE_HOME=\"$1/cache\" HOME=\"$1\" "
                      "\"$7\" --screen 1280x800x24 bash -c \"$2\" real-program \"$3\" \"$4\" \"$5\" \"$1\" >\"$6\"",
                      "run", dir.path(), std::string(kPrelude) + script, program, dir.file("program.log"), closer,
                      dir.file("out"), kWithDisplay});
    const int status = run.wait(seconds);
    if (status == -1) {
        // Past its bound, the run ends with all it started; Xvfb first gets the chance to remove
        // its lock.
        const pid_t group = run.pid();
        ::kill(-group, SIGTERM);
        waitUntil([&] { return !run.running() && ::kill(-group, 0) != 0; }, 5);
        ::kill(-group, SIGKILL);
    }
    return status;
}

std::string readAll(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace tessaphone::testing
