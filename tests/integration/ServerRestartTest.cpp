/*
 * Checks that the tap manager survives a restart of the private sound server. An `AudioTapManager`
 * is built on the executor's main thread and taps a stream client at volume 0.5. The server is
 * restarted by script. The client's new stream must then reach its tap again and be heard 6 dB
 * down. The audio system must also announce the states lost, recovering and running, which
 * `AnnouncedStates` collects from a property listener under its mutex.
 */
#include "engine/AudioTapManager.h"
#include "platform/Clock.h"
#include "platform/ThreadExecutor.h"
#include "platform/pipewire/PipeWireAudioSystem.h"
#include "support/AudioHarness.h"
#include "support/Listening.h"

#include <gtest/gtest.h>

#include <cmath>
#include <mutex>
#include <vector>

using namespace tessaphone;
using namespace tessaphone::platform;
using namespace tessaphone::testing;

namespace {

// The service states that the audio system announced, in order.
struct AnnouncedStates {
    explicit AnnouncedStates(AudioSystem& s) : system(&s) {}
    AudioSystem* system;
    std::mutex mutex;
    std::vector<ServiceState> states;

    // The listener gets this object back through `data` and reads the current state from the
    // system rather than from the property address; the mutex lets `seen()` copy the list from the
    // test's thread while callbacks add to it.
    static OSStatus note(AudioObjectID, std::uint32_t, const AudioObjectPropertyAddress*, void* data) {
        auto* self = static_cast<AnnouncedStates*>(data);
        const ServiceState state = self->system->serviceState();
        std::lock_guard lock(self->mutex);
        self->states.push_back(state);
        return noErr;
    }
    std::vector<ServiceState> seen() {
        std::lock_guard lock(mutex);
        return states;
    }
};

// Cost: 14 s
TEST(ServerRestartTest, aRestartedServerGetsTheTapsBackAndTheClientsNextStreamIsTappedAgain) {
    lockSoundServer();
    auto system = PipeWireAudioSystem::connect();
    TESSAPHONE_NEED_SOUND_SERVER(system);
    const std::string services = privateServicesFolder();
    if (services.empty()) {
        if (soundServerRequired()) GTEST_FAIL() << "the private server that scripts/test starts is not found";
        GTEST_SKIP() << "only the private server that scripts/test starts is restarted";
    }
    ThreadExecutor executor;
    SystemClock clock;
    std::unique_ptr<engine::AudioTapManager> manager;
    // The manager is made, called and destroyed only inside `main().sync`, so all its work runs on
    // the executor's main thread.
    executor.main().sync([&] { manager = std::make_unique<engine::AudioTapManager>(*system, executor, clock); });

    auto client = startStreamClient(440);
    const std::string sink = "Tessaphone_" + std::to_string(client->pid());
    ASSERT_TRUE(waitUntil([&] { return linked("stream-client", "fake_speaker"); }, kGraphSeconds));
    bool tapped = false;
    // `createTap` is retried until it succeeds or `kGraphSeconds` pass.
    ASSERT_TRUE(waitUntil(
        [&] {
            executor.main().sync([&] { tapped = manager->createTap(client->pid(), std::nullopt); });
            return tapped;
        },
        kGraphSeconds));
    executor.main().sync([&] { manager->setVolume(client->pid(), 0.5f); });
    ASSERT_TRUE(waitUntil([&] { return linked("stream-client", sink); }, kGraphSeconds));

    // The listener is added only after the tap is set up, so the collected states must come from
    // the restart alone and match `wholeRestart` exactly.
    AnnouncedStates announced(*system);
    ASSERT_EQ(
        system->addPropertyListener(kAudioObjectSystemObject, kServiceStateAddress, &AnnouncedStates::note, &announced),
        noErr);
    ChildProcess restart({TESSAPHONE_SOURCE_DIR "/scripts/audio-services", "restart", services});
    ASSERT_EQ(restart.wait(kGraphSeconds), 0);
    EXPECT_TRUE(
        waitUntil([&] { return linked("stream-client", sink) && !linked("stream-client", "fake_speaker"); }, kGraphSeconds))
        << "the client's new stream is tapped again";
    TempDir dir;
    // A 0.25 sine has RMS 0.25/√2, about -15.05 dBFS; volume 0.5 takes off 6.02 dB, giving about
    // -21.07.
    EXPECT_TRUE(hearsLevel("fake_speaker", 20 * std::log10(0.25 / std::sqrt(2.0)) - 6.02, 0.1, dir.file("speaker.wav")))
        << "through the tap with the volume set before the restart";
    const std::vector<ServiceState> wholeRestart{ServiceState::lost, ServiceState::recovering, ServiceState::running};
    EXPECT_TRUE(waitUntil([&] { return announced.seen() == wholeRestart; }, kGraphSeconds))
        << "lost, connected again, and running once the processes from before had their time to come back";
    system->removePropertyListener(kAudioObjectSystemObject, kServiceStateAddress, &AnnouncedStates::note, &announced);

    // The manager goes before the system it holds by reference.
    executor.main().sync([&] { manager.reset(); });
    system.reset();
    EXPECT_TRUE(tapTargets().empty()) << "the streams go back when the mixer quits";
}

}  // namespace
