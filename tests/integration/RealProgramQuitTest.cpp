// The built program, started as a user starts it on an X display of its own: a real mouse click
// (xdotool) on Quit in the mixer window's footer ends it with exit status 0. The orderly quit's
// work (recordings finished, streams moved back) is shown by ProgramQuitTest; this shows the
// click reaches it in the program as shipped.
#include "support/AudioHarness.h"

#include "platform/pipewire/PipeWireAudioSystem.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>

namespace {

using namespace tessaphone;
using namespace tessaphone::testing;

// Runs inside the private display: starts the program, waits for its window as long as the
// program runs (a loaded machine starts it slowly), checks it still runs, clicks where Quit sits
// (bottom right of the 360 × 520 window: 16 points of padding, half the link's width, 8 points of
// padding and half a line up) and returns the program's status; 90 when it was gone before the
// click, 91 when it outlived the click by 10 s.
constexpr const char* kQuitClickScript = R"(
"$1" >"$2" 2>&1 &
pid=$!
window=
until [ -n "$window" ]; do
  kill -0 "$pid" 2>/dev/null || exit 90
  sleep 0.2
  window=$(xdotool search --onlyvisible --name '^Tessaphone$' 2>/dev/null | head -n 1)
done
sleep 1
kill -0 "$pid" 2>/dev/null || exit 90
xdotool mousemove --window "$window" 333 506 click 1
for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$pid" 2>/dev/null && { kill -KILL "$pid"; exit 91; }
wait "$pid"
)";

std::string readAll(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(RealProgramQuitTest, aClickOnQuitInTheFooterEndsTheProgramWithStatusZero) {
    lockSoundServer();
    ASSERT_TRUE(platform::PipeWireAudioSystem::connect()) << "no PipeWire server answers (scripts/test starts one)";
    const std::string program = std::string(TESSAPHONE_BINARY_DIR) + "/app/shell/tessaphone";
    ASSERT_TRUE(std::filesystem::exists(program)) << "build the program first: " << program;

    TempDir dir;
    const std::string log = dir.file("program.log");
    ChildProcess run({"env", "XDG_CONFIG_HOME=" + dir.file("config"), "XDG_STATE_HOME=" + dir.file("state"),
                      "XDG_DATA_HOME=" + dir.file("data"), "HOME=" + dir.path(), kWithDisplay, "--screen", "1280x800x24",
                      "sh", "-c", kQuitClickScript, "quit-click", program, log});
    const int status = run.wait(240);
    ASSERT_TRUE(WIFEXITED(status)) << "wait status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 0) << readAll(log);
    EXPECT_EQ(readAll(log).find("no receivers"), std::string::npos) << readAll(log);
    // The tray's status text is not a log line.
    EXPECT_EQ(readAll(log).find("Tessaphone \u2014 "), std::string::npos) << readAll(log);
}

}  // namespace
