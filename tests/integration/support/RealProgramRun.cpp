#include "RealProgramRun.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace tessaphone::testing {

namespace {

// What every script starts with: its arguments by name, its background jobs ended with it, and
// the two window steps every script takes.
constexpr const char* kPrelude = R"script(
program=$1 log=$2 closer=$3 work=$4
trap 'kill $(jobs -p) 2>/dev/null' EXIT
find_window() { timeout 20 xdotool search --sync --onlyvisible --name "^$1\$" | head -n 1; }
# Asks the window titled $1 to close until it is gone (the program may replace its native window).
close() {
  for _ in $(seq 10); do
    id=$(xdotool search --onlyvisible --name "^$1\$" | head -n 1)
    [ -n "$id" ] || return 0
    "$closer" "$id"
    sleep 1
  done
  exit 92
}
)script";

}  // namespace

int runRealProgram(const TempDir& dir, const char* script, const std::string& name, double seconds) {
    std::filesystem::create_directories(dir.file("config/quillmere"));
    std::filesystem::create_directories(dir.file("data/applications"));
    std::filesystem::create_directories(dir.file("bin"));
    std::ofstream(dir.file("config/quillmere/tessaphone.conf"))
        << "[General]\ncom.quillmere.tessaphone.autoTapEnabled=true\n"
           "com.quillmere.tessaphone.hasCompletedOnboarding=true\n";
    for (int a = 1; a <= 4; ++a) {
        const std::string binary = name + std::to_string(a);
        std::filesystem::create_symlink("/usr/bin/pw-cat", dir.file("bin/" + binary));
        std::ofstream(dir.file("data/applications/org.example." + binary + ".desktop"))
            << "[Desktop Entry]\nType=Application\nName=" << name << " " << a << "\nExec=" << binary
            << "\nIcon=audio-x-generic\n";
    }
    const std::string program = std::string(TESSAPHONE_BINARY_DIR) + "/app/shell/tessaphone";
    const std::string closer = std::string(TESSAPHONE_BINARY_DIR) + "/tests/close_window";
    ChildProcess run({"sh", "-c",
                      "exec env XDG_CONFIG_HOME=\"$1/config\" XDG_STATE_HOME=\"$1/state\" XDG_DATA_HOME=\"$1/data\" "
                      "HOME=\"$1\" xvfb-run -a -s '-nolisten tcp -screen 0 1280x800x24' bash -c \"$2\" real-program "
                      "\"$3\" \"$4\" \"$5\" \"$1\" >\"$6\"",
                      "run", dir.path(), std::string(kPrelude) + script, program, dir.file("program.log"), closer, dir.file("out")});
    return run.wait(seconds);
}

std::string readAll(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace tessaphone::testing
