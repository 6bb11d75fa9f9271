/*
 * Checks the mixer controller's master volume against the real default output in both directions.
 * The controller is built with in-memory settings on the ThreadExecutor's main queue, and every
 * call into it goes through main().sync, its destruction included. A second connection,
 * independent of the controller, reads what the controller wrote and writes a value the controller
 * must read back.
 */
#include "settings/InMemoryKeyValueStore.h"
#include "control/MixerViewModel.h"
#include "control/SettingsStore.h"
#include "platform/Clock.h"
#include "platform/ThreadExecutor.h"
#include "platform/pipewire/PipeWireAudioSystem.h"
#include "support/AudioHarness.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tessaphone;
using namespace tessaphone::platform;
using namespace tessaphone::testing;

namespace {

// The controller's master volume on the real speaker: what it writes is what the server holds,
// and what the server holds is what it reads.
TEST(MasterVolumeOnPipeWireTest, theMasterVolumeRoundTripsThroughTheSpeaker) {
    lockSoundServer();
    auto system = PipeWireAudioSystem::connect();
    TESSAPHONE_NEED_SOUND_SERVER(system);
    AudioObjectID speaker = system->defaultOutputDevice().value;
    ASSERT_NE(speaker, kAudioObjectUnknown);
    SpeakerVolumeKept speakerKept;

    ThreadExecutor executor;
    SystemClock clock;
    auto defaults = std::make_shared<tessaphone::settings::InMemoryKeyValueStore>();
    auto store = std::make_shared<control::SettingsStore>(defaults);
    std::unique_ptr<control::MixerViewModel> model;
    executor.main().sync([&] {
        model =
            std::make_unique<control::MixerViewModel>(executor, *system, clock, defaults, nullptr, nullptr, nullptr, store);
    });

    // Read back through another connection so the value comes from the server, not the
    // controller's cache.
    executor.main().sync([&] { model->setMasterVolume(0.4f); });
    auto other = PipeWireAudioSystem::connect();
    ASSERT_TRUE(other);
    AudioObjectID seen = other->defaultOutputDevice().value;
    EXPECT_TRUE(waitUntil([&] { return std::fabs(other->volumeScalar(seen, 0).value - 0.4f) < 1e-3f; }, kGraphSeconds))
        << "the server holds the new volume";

    // A write that does not go through the controller; the controller must pick it up.
    ASSERT_EQ(other->setVolumeScalar(seen, 0, 0.7f), noErr);  // another mixer moves it
    float read = 0;
    EXPECT_TRUE(waitUntil(
        [&] {
            // Polled again on each try, on the main queue where the controller lives.
            executor.main().sync([&] { read = model->readDeviceVolume(speaker); });
            return std::fabs(read - 0.7f) < 1e-3f;
        },
        kGraphSeconds))
        << "the controller reads what the server holds, last read " << read;

    // Destroyed on the main queue like every other call into it, while the executor and system are
    // still alive.
    executor.main().sync([&] { model.reset(); });
}

}  // namespace
