// The built program on its own X display with four playing applications tapped: the console's
// content goes when the console closes, so that opening and closing it three times does not add
// up in the program's resident memory.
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

// Runs inside the private display with $1 the program, $2 its log, $3 close_window, $4 a folder
// with bin/tone1…4 (pw-cat under the names of four desktop entries) and tone.wav. Prints the
// resident sizes in kB: before the first opening, with the console open, after the first and
// after the last closing; exits 90 when a window does not appear, 91 when the taps do not, 92 when
// a window does not close.
constexpr const char* kScript = R"script(
program=$1 log=$2 closer=$3 work=$4
trap 'kill $(jobs -p) 2>/dev/null' EXIT
for a in 1 2 3 4; do "$work/bin/tone$a" --playback "$work/tone.wav" >/dev/null 2>&1 & done
"$program" >"$log" 2>&1 &
pid=$!
rss() { awk '/^VmRSS/ { print $2 }' "/proc/$pid/status"; }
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
[ -n "$(find_window Tessaphone)" ] || exit 90
taps=0
for _ in $(seq 150); do
  taps=$(pw-cli ls Node 2>/dev/null | grep -c 'node.name = "Tessaphone_')
  [ "$taps" -ge 4 ] && break
  sleep 0.2
done
[ "$taps" -ge 4 ] || exit 91
sleep 2
close Tessaphone
sleep 2
before=$(rss)
for i in 1 2 3; do
  xdotool key super+shift+c
  [ -n "$(find_window "Tessaphone Command Center")" ] || exit 90
  sleep 2
  opened=$(rss)
  close "Tessaphone Command Center"
  sleep 2
  [ "$i" = 1 ] && first=$(rss)
done
echo "$before $opened $first $(rss)"
kill "$pid"
wait "$pid"
)script";

std::string readAll(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(RealProgramWindowMemoryTest, openingTheConsoleAgainAndAgainDoesNotAddUp) {
    lockSoundServer();
    ASSERT_TRUE(platform::PipeWireAudioSystem::connect()) << "no PipeWire server answers (scripts/test starts one)";
    const std::string program = std::string(TESSAPHONE_BINARY_DIR) + "/app/shell/tessaphone";
    const std::string closer = std::string(TESSAPHONE_BINARY_DIR) + "/tests/close_window";
    ASSERT_TRUE(std::filesystem::exists(program)) << "build the program first: " << program;
    ASSERT_TRUE(std::filesystem::exists(closer)) << "build close_window first: " << closer;

    TempDir dir;
    // A returning user with auto-tap on, and four applications the desktop knows.
    std::filesystem::create_directories(dir.file("config/quillmere"));
    std::filesystem::create_directories(dir.file("data/applications"));
    std::filesystem::create_directories(dir.file("bin"));
    std::ofstream(dir.file("config/quillmere/tessaphone.conf"))
        << "[General]\ncom.quillmere.tessaphone.autoTapEnabled=true\n"
           "com.quillmere.tessaphone.hasCompletedOnboarding=true\n";
    for (int a = 1; a <= 4; ++a) {
        const std::string name = "tone" + std::to_string(a);
        std::filesystem::create_symlink("/usr/bin/pw-cat", dir.file("bin/" + name));
        std::ofstream(dir.file("data/applications/org.example.Tone" + std::to_string(a) + ".desktop"))
            << "[Desktop Entry]\nType=Application\nName=Tone " << a << "\nExec=" << name
            << "\nIcon=audio-x-generic\n";
    }
    writeSineWav(dir.file("tone.wav"), 440, 0.1, 60);

    const std::string log = dir.file("program.log");
    const std::string out = dir.file("out");
    ChildProcess run({"sh", "-c",
                      "exec env XDG_CONFIG_HOME=\"$1/config\" XDG_STATE_HOME=\"$1/state\" XDG_DATA_HOME=\"$1/data\" "
                      "HOME=\"$1\" xvfb-run -a -s '-nolisten tcp -screen 0 1280x800x24' sh -c \"$2\" memory "
                      "\"$3\" \"$4\" \"$5\" \"$1\" >\"$6\"",
                      "run", dir.path(), kScript, program, log, closer, out});
    const int status = run.wait(120);
    ASSERT_TRUE(WIFEXITED(status)) << "wait status " << status;
    ASSERT_EQ(WEXITSTATUS(status), 0) << readAll(log);

    long before = 0, opened = 0, first = 0, last = 0;
    std::istringstream(readAll(out)) >> before >> opened >> first >> last;
    ASSERT_GT(before, 0) << readAll(out);
    EXPECT_GT(opened, before) << "the console showed nothing";
    EXPECT_LE(last - first, 3 * 1024) << "kB before " << before << ", open " << opened << ", after the first closing "
                                      << first << ", after the third " << last;
}

}  // namespace
