#include "engine/AudioTapManager.h"
#include "platform/Clock.h"
#include "platform/ThreadExecutor.h"
#include "platform/pipewire/PipeWireAudioSystem.h"
#include "support/AudioHarness.h"
#include "support/Listening.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

using namespace tessaphone;
using namespace tessaphone::platform;
using namespace tessaphone::testing;

namespace {

// The folder of the private sound server that scripts/audio-services started (its runtime folder
// is DIR/run), or empty when the server is someone else's.
std::string servicesFolder()
{
    const char* runtime = std::getenv("PIPEWIRE_RUNTIME_DIR");
    if (!runtime) return {};
    std::filesystem::path dir = std::filesystem::path(runtime).parent_path();
    return std::filesystem::exists(dir / "pipewire.pid") ? dir.string() : std::string();
}

TEST(ServerRestartTest, aRestartedServerGetsTheTapsBackAndTheClientsNextStreamIsTappedAgain)
{
    lockSoundServer();
    auto system = PipeWireAudioSystem::connect();
    TESSAPHONE_NEED_SOUND_SERVER(system);
    const std::string services = servicesFolder();
    if (services.empty()) {
        if (soundServerRequired()) GTEST_FAIL() << "the private server that scripts/test starts is not found";
        GTEST_SKIP() << "only the private server that scripts/test starts is restarted";
    }
    ThreadExecutor executor;
    SystemClock clock;
    std::unique_ptr<engine::AudioTapManager> manager;
    executor.main().sync([&] { manager = std::make_unique<engine::AudioTapManager>(*system, executor, clock); });

    auto client = startStreamClient(440);
    const std::string sink = "Tessaphone_" + std::to_string(client->pid());
    ASSERT_TRUE(waitUntil([&] { return linked("stream-client", "fake_speaker"); }, kGraphSeconds));
    bool tapped = false;
    ASSERT_TRUE(waitUntil(
        [&] {
            executor.main().sync([&] { tapped = manager->createTap(client->pid(), std::nullopt); });
            return tapped;
        },
        kGraphSeconds));
    executor.main().sync([&] { manager->setVolume(client->pid(), 0.5f); });
    ASSERT_TRUE(waitUntil([&] { return linked("stream-client", sink); }, kGraphSeconds));

    ChildProcess restart({TESSAPHONE_SOURCE_DIR "/scripts/audio-services", "restart", services});
    ASSERT_EQ(restart.wait(kGraphSeconds), 0);
    EXPECT_TRUE(waitUntil([&] { return linked("stream-client", sink) && !linked("stream-client", "fake_speaker"); },
                          kGraphSeconds))
        << "the client's new stream is tapped again";
    TempDir dir;
    EXPECT_TRUE(hearsLevel("fake_speaker", 20 * std::log10(0.25 / std::sqrt(2.0)) - 6.02, 0.1, dir.file("speaker.wav")))
        << "through the tap with the volume set before the restart";

    executor.main().sync([&] { manager.reset(); });
    system.reset();
    EXPECT_TRUE(tapTargets().empty()) << "the streams go back when the mixer quits";
}

}  // namespace
