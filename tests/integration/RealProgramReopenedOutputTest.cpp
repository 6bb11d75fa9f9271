// The built program with auto-tap on and two applications saved at volume 0.25, each started again
// and again as a new process: sox's play, which through ALSA opens its output, closes it and opens
// it again at once, and pw-cat beside it. Each new process is heard at full level only until its
// tap takes it; the player that opens its output twice is not held at full level longer than the
// other (its new stream once waited a second for a handover that had lost its stream).
#include "support/AudioHarness.h"
#include "support/RealProgramRun.h"

#include "platform/pipewire/PipeWireAudioSystem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

using namespace tessaphone;
using namespace tessaphone::testing;

constexpr int kReopenedOutputPlays = 3;

// Run by runRealProgram with one application, reopen1 (pw-cat); exits 90 when the window does not
// appear, 96 when a recorder ends before it records. Records the speaker around each play, to
// $work/cat<n>.wav and $work/sox<n>.wav.
constexpr const char* kReopenedOutputScript = R"script(
saved='{\"volume\":0.25,\"isMuted\":false,\"isTapped\":true,\"balance\":0,\"limiterEnabled\":false,\"normalizationEnabled\":false,\"stereoWidth\":1,\"crossfeedAmount\":0}'
echo "com.quillmere.tessaphone.appSettings=\"@ByteArray({\\\"org.example.reopen1\\\":$saved,\\\"org.example.SoxPlay\\\":$saved})\"" \
  >>"$work/config/quillmere/tessaphone.conf"
printf '[Desktop Entry]\nType=Application\nName=SoxPlay\nExec=play\n' >"$work/data/applications/org.example.SoxPlay.desktop"
sox -q -n -r 48000 -c 2 -b 16 "$work/tone48.wav" synth 1.5 sine 440 vol 0.5
sox -q -n -r 44100 -c 2 -b 16 "$work/tone44.wav" synth 1.5 sine 440 vol 0.5
"$program" >"$log" 2>&1 &
pid=$!
[ -n "$(find_window Tessaphone)" ] || exit 90
for n in $(seq "$plays"); do
  record_speaker "$work/cat$n.wav"
  "$work/bin/reopen1" --playback "$work/tone48.wav" >/dev/null 2>&1
  sleep 0.3
  stop_recording
  record_speaker "$work/sox$n.wav"
  play -q "$work/tone44.wav" >/dev/null 2>&1
  sleep 0.3
  stop_recording
done
kill "$pid"
wait "$pid"
)script";

// Milliseconds of the recording's 10 ms windows at the tone's full level (-9 dBFS RMS; through
// its tap it is 12 dB lower).
int msAtFullLevel(const std::string& path) {
    const auto levels = windowLevelsDb(readWav(path), 0.01);
    return 10 * int(std::count_if(levels.begin(), levels.end(), [](double db) { return db > -15; }));
}

// Whether the take holds the tone through its tap: the application was heard.
bool heardTapped(const std::string& path) {
    const auto levels = windowLevelsDb(readWav(path), 0.01);
    return std::count_if(levels.begin(), levels.end(), [](double db) { return db > -23 && db < -19; }) > 50;
}

int medianOf(std::vector<int> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

TEST(RealProgramReopenedOutputTest, aPlayerThatOpensItsOutputTwiceIsHeldAtFullLevelNoLongerThanAnother) {
    lockSoundServer();
    TESSAPHONE_NEED_SOUND_SERVER(platform::PipeWireAudioSystem::connect());
    const std::string program = std::string(TESSAPHONE_BINARY_DIR) + "/app/shell/tessaphone";
    ASSERT_TRUE(std::filesystem::exists(program)) << "build the program first: " << program;

    TempDir dir;
    const std::string script = "plays=" + std::to_string(kReopenedOutputPlays) + "\n" + kReopenedOutputScript;
    const int status = runRealProgram(dir, script.c_str(), "reopen", 120, 1);
    ASSERT_TRUE(WIFEXITED(status)) << "wait status " << status;
    ASSERT_EQ(WEXITSTATUS(status), 0) << readAll(dir.file("program.log"));

    std::vector<int> cat, sox;
    std::string figures;
    for (int n = 1; n <= kReopenedOutputPlays; ++n) {
        const std::string catTake = dir.file("cat" + std::to_string(n) + ".wav");
        const std::string soxTake = dir.file("sox" + std::to_string(n) + ".wav");
        EXPECT_TRUE(heardTapped(catTake)) << "pw-cat play " << n << " went through its tap";
        EXPECT_TRUE(heardTapped(soxTake)) << "sox play " << n << " went through its tap";
        cat.push_back(msAtFullLevel(catTake));
        sox.push_back(msAtFullLevel(soxTake));
        figures += " " + std::to_string(cat.back()) + "/" + std::to_string(sox.back());
    }
    // A handover that waits for a stream that went leaves the next one at full level for a second.
    EXPECT_LE(medianOf(sox), medianOf(cat) + 200) << "ms at full level, pw-cat/sox:" << figures;
    std::printf("ms at full level, pw-cat/sox:%s\n", figures.c_str());
    RecordProperty("msAtFullLevelCatSox", figures);
}

}  // namespace
