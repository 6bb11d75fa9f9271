// One garbage sample from the application (NaN, +Inf, 1e30) in a tone, through the whole chain:
// the output is back at the clean run's level within 50 ms, and the meters stay finite.
#include "engine/RenderCallback.h"

#include "engine/TapState.h"
#include "platform/AudioBufferList.h"
#include "support/FullChainTap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

namespace tessaphone::engine {
namespace {

using platform::AudioBufferListStorage;

// Each cycle hands the callback 512 frames, and 94 cycles make 48128 frames, just over one second
// at the 48 kHz the tone is computed for.
constexpr std::uint32_t kFramesPerCycle = 512;
constexpr int kCyclesInASecond = 94;
// Frame 12000 falls in cycle 23 (23 × 512 = 11776), at offset 224 within that block.
constexpr int kGarbageAt = 12000;  // frame 250 ms in, on the left channel
// Level comparison begins at frame 14400, which is 2400 frames after the garbage sample.
constexpr int kRecovery = 2400;    // 50 ms
// Each window holds 480 frames, exactly ten periods of the 1 kHz tone at 48 samples each. Because
// of this, a window's level does not depend on where in the tone it starts.
constexpr int kWindow = 480;       // levels are compared over 10 ms

// Runs the whole chain over a 1 kHz stereo tone and returns the interleaved output.
std::vector<float> runChain(const std::shared_ptr<TapState>& state, float garbage, bool poisoned) {
    // Each run gets its own cell, and the two runs use separately made taps. Filter and meter
    // state from the clean run therefore cannot carry into the poisoned one.
    AudioCallbackRef cell{state};
    std::vector<float> output;
    for (int cycle = 0; cycle < kCyclesInASecond; ++cycle) {
        // Buffers are rebuilt every cycle, as one interleaved stereo buffer of 512 frames.
        AudioBufferListStorage in(1, 2, kFramesPerCycle), out(1, 2, kFramesPerCycle);
        for (std::uint32_t f = 0; f < kFramesPerCycle; ++f) {
            const int frame = cycle * int(kFramesPerCycle) + int(f);
            const float v = 0.3f * float(std::sin(2.0 * std::numbers::pi * 1000.0 * frame / 48000.0));
            // Only the left sample of one frame is replaced. The right channel keeps the tone, and
            // the clean run never uses `garbage`.
            in.samples(0)[2 * f] = poisoned && frame == kGarbageAt ? garbage : v;
            in.samples(0)[2 * f + 1] = v;
        }
        renderCallback(&in.list(), &out.list(), &cell);
        const std::vector<float> block = out.copy(0);
        output.insert(output.end(), block.begin(), block.end());
    }
    return output;
}

// Returns the mean square of one channel over kWindow frames starting at `from`, in dB. A
// 0.3-amplitude sine gives 0.045, about −13.5 dB.
double channelLevelDB(const std::vector<float>& interleaved, int channel, int from) {
    double sum = 0.0;
    for (int f = from; f < from + kWindow; ++f) {
        const double v = interleaved[std::size_t(2 * f + channel)];
        sum += v * v;
    }
    return 10.0 * std::log10(sum / kWindow);
}

struct GarbageCase {
    std::string name;
    float value;
};

class RenderCallbackGarbageTest : public ::testing::TestWithParam<GarbageCase> {};

TEST_P(RenderCallbackGarbageTest, WholeChainIsBackAtTheCleanLevelWithin50Milliseconds) {
    const GarbageCase& c = GetParam();
    auto clean = testing::makeFullChainTap();
    auto poisoned = testing::makeFullChainTap();
    const std::vector<float> expected = runChain(clean, c.value, false);
    const std::vector<float> result = runChain(poisoned, c.value, true);

    // ASSERT leaves the test at the first non-finite sample, so a bad run is reported once.
    for (float v : result) ASSERT_TRUE(std::isfinite(v)) << c.name << " reached the output";
    EXPECT_TRUE(std::isfinite(poisoned->peakLevel.load()) && std::isfinite(poisoned->rmsLevel.load())) << c.name;
    double worst = 0.0;
    // Windows start at 14400 and step by 480 while a whole window fits in 48128 frames, which
    // gives 70 windows. Both channels are compared, so garbage spreading into the right channel is
    // caught as well.
    for (int from = kGarbageAt + kRecovery; from + kWindow <= kCyclesInASecond * int(kFramesPerCycle); from += kWindow) {
        for (int channel = 0; channel < 2; ++channel) {
            const double difference = channelLevelDB(result, channel, from) - channelLevelDB(expected, channel, from);
            worst = std::max(worst, std::fabs(difference));
        }
    }
    // The largest absolute difference found over all windows and channels must stay below 0.5 dB.
    EXPECT_LT(worst, 0.5) << c.name << ": largest level difference in dB";
}

// The case names become the generated test names.
INSTANTIATE_TEST_SUITE_P(Garbage, RenderCallbackGarbageTest,
                         ::testing::Values(GarbageCase{"NaN", std::numeric_limits<float>::quiet_NaN()},
                                           GarbageCase{"Infinity", std::numeric_limits<float>::infinity()},
                                           GarbageCase{"Huge", 1e30f}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace tessaphone::engine
