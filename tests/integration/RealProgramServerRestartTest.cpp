// A restart of the sound server under the program (MixerProgram, as main() runs it), with two
// applications saved as tapped that play through the sound server's PulseAudio server, as most
// desktop applications do: one keeps its process and connects again, as a browser does; the other's
// player ends with the server and a new one starts once the server is back. Each is heard through
// its tap at its saved volume within 3 s of the server's return, and its saved record still says
// tapped, so that the next start of the program taps it too.
#include "platform/Log.h"

#include "settings/QSettingsKeyValueStore.h"
#include "platform/pipewire/PipeWireAudioSystem.h"
#include "shell/MixerProgram.h"
#include "support/AudioHarness.h"
#include "support/LinkWatch.h"
#include "support/Listening.h"
#include "support/ProgramChild.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <signal.h>
#include <sys/wait.h>

namespace {

using namespace tessaphone;
using namespace tessaphone::testing;
using Clock = std::chrono::steady_clock;

constexpr double kReturnSeconds = 3.0;
const double kToneDb = 20 * std::log10(0.25 / std::sqrt(2.0));

// Child mode: TESSAPHONE_RESTART_CHILD=1 runs the program as a user starts it, until SIGTERM.
class RestartProgramChild : public ::testing::Environment {
public:
    void SetUp() override {
        if (std::getenv("TESSAPHONE_RESTART_CHILD")) runProgramInChild([](app::MixerProgram& program) { program.start(); });
    }
};

[[maybe_unused]] const auto* const restartProgramChild = ::testing::AddGlobalTestEnvironment(new RestartProgramChild);

class RealProgramServerRestartTest : public ::testing::Test {
protected:
    void SetUp() override {
        lockSoundServer();
        TESSAPHONE_NEED_SOUND_SERVER(platform::PipeWireAudioSystem::connect());
        services = privateServicesFolder();
        if (services.empty()) {
            if (soundServerRequired()) GTEST_FAIL() << "the private server that scripts/test starts is not found";
            GTEST_SKIP() << "only the private server that scripts/test starts is restarted";
        }
        std::filesystem::create_directories(dir.file("data/applications"));
        std::filesystem::create_directories(dir.file("config/quillmere"));
        std::ofstream(dir.file("data/applications/org.example.PulseApp.desktop"))
            << "[Desktop Entry]\nType=Application\nName=PulseApp\nExec=pulse-app\n";
        std::ofstream(dir.file("data/applications/org.example.ToneApp.desktop"))
            << "[Desktop Entry]\nType=Application\nName=ToneApp\nExec=paplay\n";
        const std::string rest = R"("isMuted": false, "isTapped": true, "balance": 0, "limiterEnabled": false, )"
                                 R"("normalizationEnabled": false, "stereoWidth": 1, "crossfeedAmount": 0})";
        tessaphone::settings::QSettingsKeyValueStore(QString::fromStdString(settingsFile()))
            .setData(kAppSettings, R"({"org.example.PulseApp": {"volume": 0.5, )" + rest +
                                       R"(, "org.example.ToneApp": {"volume": 0.25, )" + rest + "}");
        // The PulseAudio client is this executable under the name its desktop entry gives.
        std::filesystem::create_symlink(selfExecutable(), dir.file("pulse-app"));
        writeSineWav(dir.file("tone.wav"), 440, 0.25, kToneSeconds);
    }

    std::string settingsFile() const { return dir.file("config/quillmere/tessaphone.conf"); }

    std::unique_ptr<ChildProcess> startProgram() const {
        return std::make_unique<ChildProcess>(std::vector<std::string>{
            "env", "TESSAPHONE_RESTART_CHILD=1", "XDG_CONFIG_HOME=" + dir.file("config"),
            "XDG_STATE_HOME=" + dir.file("state"), "XDG_DATA_HOME=" + dir.file("data"), selfExecutable()});
    }

    std::unique_ptr<ChildProcess> startTonePlayer() const {
        return std::make_unique<ChildProcess>(
            std::vector<std::string>{"paplay", "--client-name=ToneApp", dir.file("tone.wav")});
    }

    // Restarts the sound server; returns when it answers again.
    Clock::time_point restartServer() const {
        ChildProcess restart({TESSAPHONE_SOURCE_DIR "/scripts/audio-services", "restart", services});
        EXPECT_EQ(restart.wait(kGraphSeconds), 0) << "the sound server restarted";
        return Clock::now();
    }

    // Whether the program's settings file says the application is saved as tapped.
    bool savedAsTapped(const std::string& key) const {
        auto blob = tessaphone::settings::QSettingsKeyValueStore(QString::fromStdString(settingsFile())).data(kAppSettings);
        if (!blob) return false;
        auto json = nlohmann::json::parse(*blob, nullptr, false);
        return json.is_object() && json.contains(key) && json[key].value("isTapped", false);
    }

    // Seconds from `returned` until `stream` plays into `tapSink` only; absent when it never does.
    // The registry tells of each link as it comes and goes, so the time is when the graph changed,
    // not when a poll that starts pw-link twice got round to seeing it on a busy machine.
    std::optional<double> secondsUntilTapped(const std::string& stream, const std::string& tapSink,
                                             Clock::time_point returned) const {
        LinkWatch links;
        EXPECT_TRUE(links.ok()) << "the test's own registry watch listed the returned server's graph";
        if (!waitUntil([&] { return links.linkedNow(stream, tapSink) && !links.linkedNow(stream, "fake_speaker"); },
                       kGraphSeconds))
            return std::nullopt;
        return std::chrono::duration<double>(Clock::now() - returned).count();
    }

    static constexpr const char* kAppSettings = "com.quillmere.tessaphone.appSettings";
    TempDir dir;
    std::string services;
};

TEST_F(RealProgramServerRestartTest, tappedApplicationsAreHeardThroughTheirTapsSoonAfterTheServerReturns) {
    // A client that keeps its process across the restart.
    ChildProcess pulse({"env", "TESSAPHONE_PULSE_CLIENT=440", dir.file("pulse-app")});
    const std::string pulseTap = "Tessaphone_" + std::to_string(pulse.pid());
    ASSERT_TRUE(waitUntil([&] { return linked("pulse-client", "fake_speaker"); }, kGraphSeconds));
    auto program = startProgram();
    ASSERT_TRUE(waitUntil([&] { return linked("pulse-client", pulseTap); }, kGraphSeconds)) << "restored at start";

    auto returned = restartServer();
    auto after = secondsUntilTapped("pulse-client", pulseTap, returned);
    ASSERT_TRUE(after) << "the same process, connected again, is tapped again";
    std::printf("the reconnected client played through its tap %.2f s after the server's return\n", *after);
    EXPECT_LE(*after, kReturnSeconds);
    EXPECT_TRUE(hearsLevel("fake_speaker", kToneDb - 6.02, 0.5, dir.file("pulse.wav"))) << "at its saved volume 0.5";
    EXPECT_TRUE(savedAsTapped("org.example.PulseApp"));

    // The client quits for good; a player that ends with the server takes the speaker.
    pulse.signal(SIGKILL);
    pulse.wait();
    auto player = startTonePlayer();
    ASSERT_TRUE(waitUntil([&] { return linked("ToneApp", "Tessaphone_" + std::to_string(player->pid())); }, kGraphSeconds))
        << "restored when it starts";

    returned = restartServer();
    auto replacement = startTonePlayer();
    after = secondsUntilTapped("ToneApp", "Tessaphone_" + std::to_string(replacement->pid()), returned);
    ASSERT_TRUE(after) << "a new process of the application is tapped";
    std::printf("the new player played through its tap %.2f s after the server's return\n", *after);
    EXPECT_LE(*after, kReturnSeconds);
    EXPECT_TRUE(hearsLevel("fake_speaker", kToneDb - 12.04, 0.5, dir.file("player.wav"))) << "at its saved volume 0.25";
    EXPECT_NE(player->wait(kGraphSeconds), -1) << "the first player ended with the server";

    program->signal(SIGTERM);
    const int status = program->wait(kGraphSeconds);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status;
    EXPECT_TRUE(savedAsTapped("org.example.ToneApp")) << "the next start taps it too";
}

}  // namespace
