// Drag writes of the master volume on a real thread racing the final write on the main thread:
// whatever the timing, the device ends at the final value.

#include "support/MixerTestFixture.h"

#include "platform/ThreadExecutor.h"

#include <map>
#include <random>

namespace tessaphone::control {
namespace {

// The executor the controller is given, keeping the serial queues it hands out by label, so that
// the test can wait for the work posted to one of them.
class QueueKeepingExecutor final : public platform::Executor {
public:
    explicit QueueKeepingExecutor(platform::Executor& inner) : inner_(inner) {}
    platform::Queue& main() override { return inner_.main(); }
    platform::Queue& background() override { return inner_.background(); }
    std::shared_ptr<platform::Queue> makeSerialQueue(const std::string& label) override {
        return made[label] = inner_.makeSerialQueue(label);
    }
    std::map<std::string, std::shared_ptr<platform::Queue>> made;

private:
    platform::Executor& inner_;
};

TEST(MixerMasterVolumeStressTest, NoDragWriteLandsAfterTheFinalValue) {
    testing::qtTestApp();
    platform::ThreadExecutor executor;
    platform::SystemClock clock;
    platform::SimulatedAudioSystem audio(executor);
    auto speakers = testing::addOutput(audio, "speakers", {{1, {1.0f, true}}, {2, {1.0f, true}}});
    audio.setDefaultOutputDevice(speakers);
    auto devices = std::make_shared<engine::OutputDeviceManager>(audio, executor);
    executor.main().sync([] {});
    {
        QueueKeepingExecutor queues(executor);
        MixerViewModel m(queues, audio, clock, std::make_shared<settings::InMemoryKeyValueStore>(),
                         std::make_shared<testing::FakeTapEngine>(), std::make_shared<testing::FakeDiscovery>(), devices,
                         std::make_shared<testing::FakeSettingsStore>());
        std::mt19937 random(7);
        std::uniform_real_distribution<float> value(0.0f, 1.0f);
        for (int round = 0; round < 300; ++round) {
            const int drags = 1 + round % 17;
            for (int i = 0; i < drags; ++i) m.queueMasterVolumeWrite(value(random));
            const float final = value(random);
            m.setMasterVolume(final);
            // The drag writes run on the master volume's own queue: wait for what was posted to it.
            queues.made.at("com.quillmere.tessaphone.mastervolume")->sync([] {});
            ASSERT_FLOAT_EQ(audio.volumeScalar(speakers, 1).value, final) << "round " << round;
            ASSERT_FLOAT_EQ(audio.volumeScalar(speakers, 2).value, final) << "round " << round;
        }
    }
    executor.main().sync([] {});
}

}  // namespace
}  // namespace tessaphone::control
