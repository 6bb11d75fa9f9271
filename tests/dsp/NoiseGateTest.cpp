/*
 * Tests a noise gate. The gate is built from three values: whether it is open, how many quiet
 * samples it has counted, and its fade gain. advance moves it one block at a time, given the
 * block's RMS, its sample count, a threshold and a hold. Parameterised cases each feed one block
 * from a set state. Two further tests cover a full run from open to silent and how process scales
 * samples by the fade gain.
 */
#include "dsp/NoiseGate.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace tessaphone::dsp {
namespace {

constexpr float kThreshold = 0.001f;   // -60 dB
constexpr std::uint64_t kHold = 9600;  // 200 ms at 48 kHz

struct GateCase {
    const char* name;
    bool open;
    std::uint64_t silentCount;
    float fadeGain;
    float rms;
    std::uint64_t window;
    bool expectedOpen;
    std::uint64_t expectedSilentCount;
    float expectedFadeGain;
};

// Lets Google Test print a failing case by its name instead of dumping its bytes.
void PrintTo(const GateCase& c, std::ostream* out) { *out << c.name; }

class NoiseGateStepTest : public ::testing::TestWithParam<GateCase> {};

TEST_P(NoiseGateStepTest, OneBlockMovesTheGateByItsRules) {
    const GateCase& c = GetParam();
    NoiseGate gate(c.open, c.silentCount, c.fadeGain);
    gate.advance(c.rms, c.window, kThreshold, kHold);
    EXPECT_EQ(gate.open(), c.expectedOpen) << c.name;
    EXPECT_EQ(gate.silentCount(), c.expectedSilentCount) << c.name;
    EXPECT_FLOAT_EQ(gate.fadeGain(), c.expectedFadeGain) << c.name;
}

// The cases move the fade 0.02 per block in either direction and clamp it at 0 and 1. For example,
// 8576 quiet samples plus a block of 1024 make 9600, equal to kHold, so the gate closes and the
// fade drops from 1.0 to 0.98. A fade of 0.99 rising by 0.02 would pass 1.0 and is held there
// instead.
INSTANTIATE_TEST_SUITE_P(
    Blocks, NoiseGateStepTest,
    ::testing::Values(
        GateCase{"signal keeps an open gate open", true, 0, 1.0f, 0.1f, 1024, true, 0, 1.0f},
        GateCase{"a block at the threshold counts as signal", true, 5000, 1.0f, kThreshold, 1024, true, 0, 1.0f},
        GateCase{"quiet within the hold counts samples and stays open", true, 0, 1.0f, 0.0005f, 1024, true, 1024, 1.0f},
        GateCase{"the block that reaches the hold closes and starts the fade", true, 8576, 1.0f, 0.0f, 1024, false, 9600,
                 0.98f},
        GateCase{"a closed gate keeps fading", false, 20000, 0.5f, 0.0f, 1024, false, 21024, 0.48f},
        GateCase{"the last step lands on zero", false, 20000, 0.02f, 0.0f, 1024, false, 21024, 0.0f},
        GateCase{"a closed gate at zero stays there", false, 20000, 0.0f, 0.0f, 1024, false, 21024, 0.0f},
        GateCase{"signal reopens a closed gate and the fade climbs", false, 20000, 0.0f, 0.5f, 1024, true, 0, 0.02f},
        GateCase{"quiet after reopening, within the hold, keeps climbing", true, 0, 0.4f, 0.0f, 512, true, 512, 0.42f},
        GateCase{"a fade within a step of the target lands on it", true, 0, 0.99f, 0.5f, 512, true, 0, 1.0f}));

TEST(NoiseGateTest, FiftyStepsAfterClosingTheGainIsExactlyZero) {
    NoiseGate gate(true, 0, 1.0f);
    int blocks = 0;
    // Interleaved stereo blocks of 512 frames: the hold of 9600 samples is over after ten.
    while (gate.open()) {
        gate.advance(0.0f, 1024, kThreshold, kHold);
        ++blocks;
    }
    // Nine blocks make 9216 samples, short of 9600. The tenth makes 10240, closes the gate and
    // takes the first 0.02 step.
    EXPECT_EQ(blocks, 10);
    // After that first step, 49 more steps of 0.02 bring 1.0 to exactly 0. The gain must stay
    // above zero before each of them.
    for (int step = 1; step < 50; ++step) {
        EXPECT_GT(gate.fadeGain(), 0.0f) << "step " << step;
        gate.advance(0.0f, 1024, kThreshold, kHold);
    }
    EXPECT_EQ(gate.fadeGain(), 0.0f);
}

TEST(NoiseGateTest, ProcessScalesBelowTheBypassAndLeavesNearUnityAlone) {
    struct Case {
        float fadeGain;
        float expected;
    };
    // A fade of 0.998 still scales 0.5 to 0.499, while 0.999 and 1.0 leave 0.5 untouched. The
    // bypass therefore begins between those two values.
    for (const Case c : {Case{0.5f, 0.25f}, Case{0.0f, 0.0f}, Case{0.998f, 0.499f}, Case{0.999f, 0.5f}, Case{1.0f, 0.5f}}) {
        std::vector<float> samples(3, 0.5f);
        NoiseGate(true, 0, c.fadeGain).process(samples.data(), samples.size());
        for (float sample : samples) EXPECT_FLOAT_EQ(sample, c.expected) << "fade gain " << c.fadeGain;
    }
}

}  // namespace
}  // namespace tessaphone::dsp
