#include "platform/sim/SimulatedAudioSystem.h"
#include "platform/ThreadExecutor.h"
#include "support/SimulatedPipeline.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace tessaphone::platform;
using tessaphone::platform::testing::makeTappedAggregate;

namespace {

// Shared between the test and the procedure: after `stopped` is set (right after deviceStop
// returned) the procedure must never run again until the next start.
struct Watch {
    std::atomic<bool> stopped{true};
    std::atomic<int> violations{0};
    std::atomic<int> inside{0};
    std::atomic<std::uint64_t> calls{0};
    std::vector<float> scratch = std::vector<float>(8192, 0.0f);  // written only by the procedure
};

OSStatus watchedProc(AudioObjectID, const AudioTimeStamp*, const AudioBufferList* input, const AudioTimeStamp*,
                     AudioBufferList* output, const AudioTimeStamp*, void* clientData) {
    auto* watch = static_cast<Watch*>(clientData);
    if (watch->stopped.load()) watch->violations.fetch_add(1);
    if (watch->inside.fetch_add(1) != 0) watch->violations.fetch_add(1);  // overlapping calls
    const AudioBuffer& in = input->mBuffers[0];
    std::size_t n = std::min<std::size_t>(in.sampleCount(), watch->scratch.size());
    for (std::size_t i = 0; i < n; ++i) watch->scratch[i] = in.mData[i];  // a data race here would show under TSan
    if (output->mNumberBuffers > 0 && output->mBuffers[0].mData) output->mBuffers[0].mData[0] = watch->scratch[0];
    watch->calls.fetch_add(1);
    watch->inside.fetch_sub(1);
    return noErr;
}

}  // namespace

TEST(SimulatedAudioSystemStressTest, StartStopWhileRealtimeAndDrivenCallsRun) {
    ThreadExecutor executor;
    SimulatedAudioSystem::Options options;
    options.realtimeThreads = true;
    options.framesPerCycle = 64;
    SimulatedAudioSystem sim(executor, options);
    SimulatedDevice out;
    out.uid = "out";
    out.name = "Out";
    out.sampleRate = 192000;  // short cycles: many calls per round
    sim.addDevice(out);
    AudioObjectID process = sim.addProcess(9);
    AudioObjectID aggregate = makeTappedAggregate(sim, process, "out", "agg");
    ASSERT_NE(aggregate, kAudioObjectUnknown);
    Watch watch;
    auto proc = sim.createIOProcID(aggregate, watchedProc, &watch);
    ASSERT_TRUE(proc.ok());

    // A second driver renders by hand at the same time as the device's own thread; it stops and is
    // joined however the test leaves.
    std::jthread driver([&](std::stop_token stop) {
        AudioBufferListStorage io(1, 2, 32);
        while (!stop.stop_requested()) {
            sim.render(aggregate, io.list(), io.list());
            std::this_thread::yield();
        }
    });

    for (int round = 0; round < 40; ++round) {
        std::uint64_t before = watch.calls.load();
        watch.stopped.store(false);
        ASSERT_EQ(sim.deviceStart(aggregate, proc.value), noErr);
        // Only a failure waits this long: a loaded machine may starve both drivers for seconds.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (watch.calls.load() < before + 3 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
        ASSERT_GE(watch.calls.load(), before + 3) << "round " << round;
        ASSERT_EQ(sim.deviceStop(aggregate, proc.value), noErr);
        watch.stopped.store(true);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    driver.request_stop();
    driver.join();
    EXPECT_EQ(watch.violations.load(), 0);
    EXPECT_EQ(sim.destroyIOProcID(aggregate, proc.value), noErr);
}
