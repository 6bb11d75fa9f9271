// The built program, idle for longer than its idle refresh interval, and an application with
// saved settings (tapped, half volume) that starts to play: the speaker hears the tone at its
// saved volume within a moment of first hearing it, not at full level until the next timed
// refresh.
#include "support/AudioHarness.h"
#include "support/RealProgramRun.h"

#include "platform/pipewire/PipeWireAudioSystem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <sys/wait.h>

namespace {

using namespace tessaphone;
using namespace tessaphone::testing;

// Run by runRealProgram with applications named start1…4 (desktop entries org.example.start1…4);
// exits 90 when the window does not appear, 91 when the tap does not, 96 when the recorder ends
// before it records. Records the speaker to $work/speaker.wav from before the tone starts until a
// moment after its tap is made.
constexpr const char* kPlaybackStartScript = R"script(
# What an earlier run saved for start1: tapped, at half volume.
cat >>"$work/config/quillmere/tessaphone.conf" <<'CONF'
com.quillmere.tessaphone.appSettings="@ByteArray({\"org.example.start1\":{\"volume\":0.5,\"isMuted\":false,\"isTapped\":true,\"balance\":0,\"limiterEnabled\":false,\"normalizationEnabled\":false,\"stereoWidth\":1,\"crossfeedAmount\":0}})"
CONF
sox -q -n -r 48000 -c 2 -b 16 "$work/tone.wav" synth 60 sine 440 vol 0.25
"$program" >"$log" 2>&1 &
pid=$!
[ -n "$(find_window Tessaphone)" ] || exit 90
# Longer than the refresh interval while nothing plays.
sleep 12
# The tone starts once the recorder writes the speaker's sound.
record_speaker "$work/speaker.wav"
"$work/bin/start1" --playback "$work/tone.wav" >/dev/null 2>&1 &
await_taps 1
sleep 1.5
stop_recording
kill "$pid"
wait "$pid"
)script";

// Cost: 20 s
TEST(RealProgramPlaybackStartTest, aSavedApplicationThatStartsAfterAnIdleSpellIsHeardAtItsSavedVolumeAtOnce) {
    lockSoundServer();
    TESSAPHONE_NEED_SOUND_SERVER(platform::PipeWireAudioSystem::connect());
    const std::string program = std::string(TESSAPHONE_BINARY_DIR) + "/app/shell/tessaphone";
    ASSERT_TRUE(std::filesystem::exists(program)) << "build the program first: " << program;

    TempDir dir;
    const int status = runRealProgram(dir, kPlaybackStartScript, "start", 120);
    ASSERT_TRUE(WIFEXITED(status)) << "wait status " << status;
    ASSERT_EQ(WEXITSTATUS(status), 0) << readAll(dir.file("program.log"));

    // The level of each 10 ms.
    const auto heard = windowLevelsDb(readWav(dir.file("speaker.wav")), 0.01);
    // The tone (-15 dBFS RMS at full level) is first heard, then held at half volume (-21 dBFS).
    std::optional<std::size_t> first, saved;
    for (std::size_t i = 0; i < heard.size() && !saved; ++i) {
        if (!first && heard[i] > -40) first = i;
        const bool half = i + 20 <= heard.size() && std::all_of(heard.begin() + long(i), heard.begin() + long(i) + 20,
                                                                [](double db) { return db > -23 && db < -19; });
        if (first && half) saved = i;
    }
    ASSERT_TRUE(first) << "the tone was never heard";
    ASSERT_TRUE(saved) << "the saved volume was never heard";
    const double seconds = double(*saved - *first) / 100;
    // The idle refresh would leave it at full level for up to 10 s; a refresh at the stream's
    // start takes a fraction of a second, given time for a loaded machine.
    EXPECT_LT(seconds, 1.5) << "heard at full level for " << seconds << " s";
    RecordProperty("secondsBeforeSavedVolume", std::to_string(seconds));
}

}  // namespace
