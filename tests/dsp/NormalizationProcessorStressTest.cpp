// The normaliser switched off while its render thread runs: run under ThreadSanitizer too.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "dsp/NormalizationProcessor.h"
#include "support/DspSignals.h"

namespace tessaphone::dsp {
namespace {

// The render side calls the normaliser only while its switch is on, as the render callback does;
// the main side switches it off and resets it while a call may be under way. Once that call has
// returned, the reading must be the neutral one, although the call may have stored a ramp step
// after the reset.
TEST(NormalizationProcessorStress, ReadingIsNeutralAfterSwitchingOffDuringACall) {
    NormalizationProcessor normalizer(testing::kTestRate);
    const std::vector<float> loud = testing::sine(1000.0, 0.9f, 4096);
    std::vector<float> buffer(loud.size());
    std::atomic<bool> switchedOn{true};
    std::atomic<bool> done{false};
    std::atomic<long> calls{0};

    std::thread render([&] {
        while (!done.load(std::memory_order_acquire)) {
            if (switchedOn.load(std::memory_order_acquire)) {
                buffer = loud;
                normalizer.process(buffer.data(), static_cast<int>(buffer.size()), 0);
            }
            calls.fetch_add(1, std::memory_order_acq_rel);
        }
    });

    int stale = 0;
    for (int round = 0; round < 200; ++round) {
        switchedOn.store(true, std::memory_order_release);
        // A loud tone drives the gain down; wait until the ramp is moving.
        while (normalizer.currentGainDB() > -0.3f) std::this_thread::yield();
        switchedOn.store(false, std::memory_order_release);
        normalizer.reset();
        // Two more passes of the loop: the call that may have been under way has returned.
        const long seen = calls.load(std::memory_order_acquire);
        while (calls.load(std::memory_order_acquire) < seen + 2) std::this_thread::yield();
        if (normalizer.currentGainDB() != 0.0f || normalizer.currentGainLinear() != 1.0f) ++stale;
    }
    done.store(true, std::memory_order_release);
    render.join();
    EXPECT_EQ(stale, 0) << "rounds whose reading stayed stale after switching off";
}

}  // namespace
}  // namespace tessaphone::dsp
