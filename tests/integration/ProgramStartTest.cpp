// The program's start (MixerProgram, as main() runs it) on the real sound server: an application
// saved as tapped and muted is tapped and muted before the windows are built, which takes
// seconds, so it never plays at its own level meanwhile.
#include "platform/Log.h"

#include "settings/QSettingsKeyValueStore.h"
#include "platform/pipewire/PipeWireAudioSystem.h"
#include "shell/MixerProgram.h"
#include "support/AudioHarness.h"
#include "support/ProgramChild.h"

#include <QCoreApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>

namespace {

using namespace tessaphone;
using namespace tessaphone::testing;

// Child mode: TESSAPHONE_START_CHILD=<player pid>:<folder>. Builds the program, writes to
// <folder>/started whether the player was tapped and muted when the windows were there and how
// long the start took, then quits in order.
[[noreturn]] void runProgram(const std::string& request) {
    // The request is "<player pid>:<folder>"; "4321:/tmp/x" gives player 4321 and folder "/tmp/x".
    const auto colon = request.find(':');
    const pid_t player = pid_t(std::atoi(request.substr(0, colon).c_str()));
    const std::string folder = request.substr(colon + 1);

    // Timed from before the program is built, so seconds covers everything up to the callback.
    const auto begun = std::chrono::steady_clock::now();
    runProgramInChild([&](app::MixerProgram& program) {
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count();
        auto& mixer = program.mixer();
        // Written to started.tmp and then renamed, so the parent, which polls only for started,
        // never reads a half-written line.
        std::ofstream(folder + "/started.tmp")
            << mixer.isTapped(player) << " " << mixer.isMuted(player) << " " << seconds << "\n";
        std::filesystem::rename(folder + "/started.tmp", folder + "/started");
        // Posted with a zero delay, so the quit runs from the event loop after this callback
        // returns.
        QTimer::singleShot(0, [] { QCoreApplication::quit(); });
    });
}

class ProgramChild : public ::testing::Environment {
public:
    // Environments set up before any test runs, so in child mode runProgram takes over and, never
    // returning, runs no test.
    void SetUp() override {
        if (const char* request = std::getenv("TESSAPHONE_START_CHILD")) runProgram(request);
    }
};

// Registered during static initialisation, so every run of this executable, parent or child,
// passes through ProgramChild::SetUp.
[[maybe_unused]] const auto* const programChild = ::testing::AddGlobalTestEnvironment(new ProgramChild);

TEST(ProgramStartTest, anApplicationSavedAsTappedAndMutedIsSoBeforeTheWindowsAreBuilt) {
    lockSoundServer();
    ASSERT_TRUE(platform::PipeWireAudioSystem::connect()) << "no PipeWire server answers (scripts/test starts one)";
    TempDir dir;
    const std::string folder = dir.path();
    std::filesystem::create_directories(folder + "/data/applications");
    std::filesystem::create_directories(folder + "/config/quillmere");
    // The desktop entry gives ToneApp's Exec as pw-play; the settings below save
    // org.example.ToneApp as tapped and muted at volume 0.8.
    std::ofstream(folder + "/data/applications/org.example.ToneApp.desktop")
        << "[Desktop Entry]\nType=Application\nName=ToneApp\nExec=pw-play\n";
    tessaphone::settings::QSettingsKeyValueStore(QString::fromStdString(folder + "/config/quillmere/tessaphone.conf"))
        .setData("com.quillmere.tessaphone.appSettings",
                 R"({"org.example.ToneApp": {"volume": 0.8, "isMuted": true, "isTapped": true, "balance": 0,)"
                 R"( "limiterEnabled": false, "normalizationEnabled": false, "stereoWidth": 1, "crossfeedAmount": 0}})");

    writeSineWav(dir.file("tone.wav"), 440, 0.25, kToneSeconds);
    auto player = startPlayer(dir.file("tone.wav"), "ToneApp");
    // The player is already reaching fake_speaker untapped before the program starts, so the
    // program has to tap a stream that is playing.
    ASSERT_TRUE(waitUntil([&] { return linked("pw-play", "fake_speaker"); }, kGraphSeconds));
    // The tap's sink is named from the player's pid: pid 4321 gives "Tessaphone_4321".
    const std::string tapSink = "Tessaphone_" + std::to_string(player->pid());

    const auto launched = std::chrono::steady_clock::now();
    // The XDG folders point into the temp folder, so the child reads the settings written above;
    // selfExecutable reruns this test binary, whose environment takes the child branch.
    ChildProcess program({"env", "TESSAPHONE_START_CHILD=" + std::to_string(player->pid()) + ":" + folder,
                          "XDG_CONFIG_HOME=" + folder + "/config", "XDG_STATE_HOME=" + folder + "/state",
                          "XDG_DATA_HOME=" + folder + "/data", selfExecutable()});
    std::optional<double> linkedAfter;
    ASSERT_TRUE(waitUntil(
        [&] {
            // The first moment the stream reaches its tap is recorded once and only printed, as -1
            // if never seen.
            if (!linkedAfter && linked("pw-play", tapSink))
                linkedAfter = std::chrono::duration<double>(std::chrono::steady_clock::now() - launched).count();
            return std::filesystem::exists(folder + "/started");
        },
        kGraphSeconds))
        << "the program started";
    int tapped = 0, muted = 0;
    double windowsAfter = 0;
    // The child wrote the bools as 0 and 1, so they are read back as ints.
    std::ifstream(folder + "/started") >> tapped >> muted >> windowsAfter;
    EXPECT_EQ(tapped, 1) << "tapped before the windows were built";
    EXPECT_EQ(muted, 1) << "and muted";
    std::printf("program built in %.2f s; the player's stream reached its tap %.2f s after launch\n", windowsAfter,
                linkedAfter.value_or(-1));

    // The child quits by itself after writing started; exit status 0 means an orderly shutdown.
    const int status = program.wait(kGraphSeconds);
    ASSERT_TRUE(WIFEXITED(status)) << "wait status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // After the program has gone, the player's stream must reach fake_speaker again.
    EXPECT_TRUE(waitUntil([&] { return linked("pw-play", "fake_speaker"); }, kGraphSeconds)) << "the stream is back";
}

}  // namespace
