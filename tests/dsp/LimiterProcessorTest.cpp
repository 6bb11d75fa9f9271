#include "dsp/LimiterProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "support/DspSignals.h"

namespace tessaphone::dsp {
namespace {

using testing::kTestRate;

TEST(LimiterProcessorTest, LookAheadAndReleaseFollowTheSampleRate) {
    LimiterProcessor at48(48000.0, 2);
    EXPECT_EQ(at48.lookAheadSamples(), 48);
    EXPECT_FLOAT_EQ(at48.releaseCoeff(), static_cast<float>(std::exp(-1.0 / 2400.0)));
    EXPECT_EQ(LimiterProcessor(44100.0, 2).lookAheadSamples(), 44);
    EXPECT_EQ(LimiterProcessor(500.0, 2).lookAheadSamples(), 1);
}

TEST(LimiterProcessorTest, SignalBelowTheCeilingLeavesOneLookAheadLater) {
    LimiterProcessor limiter(kTestRate, 2);
    auto input = testing::sine(440, 0.5f, 96);
    std::vector<float> first(input.begin(), input.begin() + 48);
    std::vector<float> second(input.begin() + 48, input.end());
    limiter.process(first.data(), 48, 0);
    for (float v : first) EXPECT_EQ(v, 0.0f);
    limiter.process(second.data(), 48, 0);
    for (int k = 0; k < 48; ++k) EXPECT_EQ(second[static_cast<size_t>(k)], input[static_cast<size_t>(k)]);
    EXPECT_EQ(limiter.gainReductionDB(), 0.0f);
}

TEST(LimiterProcessorTest, PeakLowersTheGainAtOnceAndReleasesSlowly) {
    LimiterProcessor limiter(kTestRate, 1);
    std::vector<float> block(200, 0.0f);
    block[0] = 2.0f;
    for (size_t k = 1; k < block.size(); ++k) block[k] = 0.25f;
    auto input = block;
    limiter.process(block.data(), static_cast<int>(block.size()), 0);
    EXPECT_NEAR(limiter.gainReductionDB(), 6.0206f, 1e-3f);
    // The spike leaves 48 samples later exactly at the ceiling: the gain has held at its target
    // through the look-ahead.
    EXPECT_EQ(block[48], 1.0f);
    // From there the envelope decays by the release coefficient per sample, and the quiet samples
    // behind the spike stay under unity gain while it does.
    const float release = limiter.releaseCoeff();
    for (size_t k = 49; k < block.size(); ++k) {
        const float envelope = 2.0f * std::pow(release, static_cast<float>(k - 48));
        EXPECT_NEAR(block[k], input[k - 48] / envelope, 1e-5f) << k;
        EXPECT_LT(block[k], input[k - 48]);
    }
}

// The gain reaches its target before the peak leaves, whatever the signal, its level over the
// ceiling, the rate or the block sizes: no sample leaves over the ceiling, not by one float step.
struct BurstCase {
    const char* signal;  // "sine" or "noise"
    float overDB;
    double rate;
    float ceilingDB;
};

class LimiterBurstTest : public ::testing::TestWithParam<BurstCase> {};

TEST_P(LimiterBurstTest, NoSampleLeavesOverTheCeiling) {
    const BurstCase c = GetParam();
    LimiterProcessor limiter(c.rate, 2);
    limiter.setCeiling(c.ceilingDB);
    const float ceiling = limiter.ceilingLinear();
    const float amplitude = ceiling * std::pow(10.0f, c.overDB / 20.0f);
    const int burst = static_cast<int>(c.rate * 0.05);  // 50 ms bursts with 30 ms of quiet between
    const int quiet = static_cast<int>(c.rate * 0.03);
    std::vector<float> signal;
    for (int round = 0; round < 20; ++round) {
        // Bursts start at varying levels and phases so that peaks land everywhere in a block.
        const float level = amplitude * (0.7f + 0.3f * static_cast<float>(round % 4) / 3.0f);
        auto part = std::string(c.signal) == "sine" ? testing::sine(997.0 + 131.0 * round, level, burst, c.rate, round * 7)
                                                    : testing::noise(burst, level, static_cast<std::uint32_t>(round + 1));
        signal.insert(signal.end(), part.begin(), part.end());
        auto soft = testing::sine(220.0, 0.3f * ceiling, quiet, c.rate);
        signal.insert(signal.end(), soft.begin(), soft.end());
    }
    // Half a second of quiet at the end: ten release time constants.
    auto tail = testing::sine(220.0, 0.3f * ceiling, static_cast<int>(c.rate * 0.5), c.rate);
    signal.insert(signal.end(), tail.begin(), tail.end());
    const std::vector<float> input = signal;
    const int blockSizes[] = {512, 333, 1, 48, 1024, 7};
    size_t at = 0;
    for (int i = 0; at < signal.size(); ++i) {
        const int n = std::min<int>(blockSizes[i % 6], static_cast<int>(signal.size() - at));
        limiter.process(signal.data() + at, n, 1);
        at += static_cast<size_t>(n);
    }
    const int lookAhead = limiter.lookAheadSamples();
    float peak = 0.0f;
    for (size_t k = 0; k < signal.size(); ++k) {
        ASSERT_LE(std::fabs(signal[k]), ceiling)
            << c.signal << " +" << c.overDB << " dB at " << c.rate << " Hz, sample " << k;
        peak = std::max(peak, std::fabs(signal[k]));
    }
    // It limits rather than mutes: the loudest peaks reach the ceiling.
    EXPECT_GT(peak, 0.99f * ceiling);
    // And it still delays by its look-ahead: the quiet tail, far past the release, comes out as it
    // went in, one look-ahead later.
    for (size_t k = signal.size() - 200; k < signal.size(); ++k)
        EXPECT_NEAR(signal[k], input[k - static_cast<size_t>(lookAhead)], 1e-3f * ceiling) << k;
}

INSTANTIATE_TEST_SUITE_P(Bursts, LimiterBurstTest,
                         ::testing::Values(BurstCase{"sine", 6, 48000, 0}, BurstCase{"sine", 12, 48000, 0},
                                           BurstCase{"sine", 20, 48000, 0}, BurstCase{"noise", 6, 48000, 0},
                                           BurstCase{"noise", 12, 48000, 0}, BurstCase{"noise", 20, 48000, 0},
                                           BurstCase{"sine", 6, 44100, 0}, BurstCase{"sine", 12, 44100, 0},
                                           BurstCase{"sine", 20, 44100, 0}, BurstCase{"noise", 6, 44100, 0},
                                           BurstCase{"noise", 12, 44100, 0}, BurstCase{"noise", 20, 44100, 0},
                                           BurstCase{"noise", 12, 48000, -6}, BurstCase{"sine", 20, 44100, -3}),
                         [](const auto& info) {
                             const BurstCase& c = info.param;
                             return std::string(c.signal) + "Plus" + std::to_string(int(c.overDB)) + "dBAt" +
                                    std::to_string(int(c.rate)) + "Ceiling" + (c.ceilingDB < 0 ? "Minus" : "") +
                                    std::to_string(int(std::fabs(c.ceilingDB)));
                         });

// Whole blocks that stay under the ceiling take a shortcut; one sample at a time never does. Both
// must leave the same samples to the bit, also where a quiet block follows a limited one (its
// envelope still released), comes before a burst or a lower ceiling (the window it leaves
// behind), and a block at the ceiling or one look-ahead long.
TEST(LimiterProcessorTest, QuietBlocksLeaveExactlyWhatSampleBySampleDoes) {
    for (double rate : {48000.0, 44100.0}) {
        LimiterProcessor whole(rate, 2);
        LimiterProcessor single(rate, 2);
        whole.setCeiling(-1.0f);
        single.setCeiling(-1.0f);
        const float ceiling = whole.ceilingLinear();
        const int lookAhead = whole.lookAheadSamples();
        std::vector<float> signal;
        auto add = [&](std::vector<float> part) { signal.insert(signal.end(), part.begin(), part.end()); };
        add(testing::sine(440.0, 0.5f * ceiling, 3000, rate));
        add(testing::noise(700, 2.0f * ceiling, 3));                       // limited
        add(testing::sine(330.0, 0.9f * ceiling, 5000, rate));             // released over several blocks
        add(std::vector<float>(static_cast<size_t>(lookAhead), ceiling));  // at the ceiling exactly
        add(testing::noise(2000, 0.2f * ceiling, 4));
        add(testing::sine(1000.0, 1.5f * ceiling, 300, rate));  // a burst
        add(testing::noise(4000, 0.5f * ceiling, 5));
        std::vector<float> blocks = signal;
        std::vector<float> samples = signal;
        const int sizes[] = {1024, 256, lookAhead, 700, 2048, lookAhead - 1};
        size_t at = 0;
        for (int i = 0; at < blocks.size(); ++i) {
            // A lower ceiling after a quiet block: what that block left in the window now limits.
            if (i == 11) {
                whole.setCeiling(-6.0f);
                single.setCeiling(-6.0f);
            }
            const int n = std::min<int>(sizes[i % 6], static_cast<int>(blocks.size() - at));
            whole.process(blocks.data() + at, n, 1);
            for (size_t k = at; k < at + static_cast<size_t>(n); ++k) single.process(&samples[k], 1, 1);
            at += static_cast<size_t>(n);
        }
        for (size_t k = 0; k < signal.size(); ++k) ASSERT_EQ(blocks[k], samples[k]) << rate << " Hz, sample " << k;
    }
}

TEST(LimiterProcessorTest, ReadingFallsByTenPercentPerBlockWithoutLimiting) {
    LimiterProcessor limiter(kTestRate, 1);
    std::vector<float> loud(64, 4.0f);
    limiter.process(loud.data(), 64, 0);
    const float start = limiter.gainReductionDB();
    EXPECT_NEAR(start, 12.04f, 0.01f);
    // Far past the release, quiet blocks reduce nothing.
    std::vector<float> quiet(48000, 0.0f);
    limiter.process(quiet.data(), static_cast<int>(quiet.size()), 0);
    const float after = limiter.gainReductionDB();
    limiter.process(quiet.data(), 64, 0);
    EXPECT_FLOAT_EQ(limiter.gainReductionDB(), 0.9f * after);
}

TEST(LimiterProcessorTest, HugePeakReportsTheFloorNotInfinity) {
    LimiterProcessor limiter(kTestRate, 1);
    std::vector<float> block{1e12f};
    limiter.process(block.data(), 1, 0);
    EXPECT_FLOAT_EQ(limiter.gainReductionDB(), 200.0f);
}

TEST(LimiterProcessorTest, CeilingSetsItsLinearValue) {
    LimiterProcessor limiter(kTestRate, 1);
    EXPECT_EQ(limiter.ceilingLinear(), 1.0f);
    limiter.setCeiling(-6.0f);
    EXPECT_EQ(limiter.ceiling(), -6.0f);
    EXPECT_NEAR(limiter.ceilingLinear(), 0.501f, 1e-3f);
}

// A steady +6 dB overload settles at the ceiling, at any frequency: it never passes it and the
// gain is not pulled further down than the peaks ask for.
struct OverloadCase {
    double frequency;
    float ceilingDB;
};

class LimiterOverloadTest : public ::testing::TestWithParam<OverloadCase> {};

TEST_P(LimiterOverloadTest, OutputPeaksSettleAtTheCeiling) {
    const auto [frequency, ceilingDB] = GetParam();
    LimiterProcessor limiter(kTestRate, 2);
    limiter.setCeiling(ceilingDB);
    const float ceilingLinear = limiter.ceilingLinear();
    auto signal = testing::sine(frequency, 2.0f * ceilingLinear, 48000);
    for (size_t at = 0; at < signal.size(); at += 512)
        limiter.process(signal.data() + at, static_cast<int>(std::min<size_t>(512, signal.size() - at)), 1);
    const float peak = testing::peakOf(signal, 9600);
    EXPECT_LE(peak, ceilingLinear) << frequency << " Hz";
    EXPECT_NEAR(testing::toDB(peak), ceilingDB, 0.2) << frequency << " Hz";
    EXPECT_NEAR(limiter.gainReductionDB(), 6.0f, 0.3f);
}

INSTANTIATE_TEST_SUITE_P(Frequencies, LimiterOverloadTest,
                         ::testing::Values(OverloadCase{30, 0}, OverloadCase{100, 0}, OverloadCase{1000, 0},
                                           OverloadCase{5000, 0}, OverloadCase{15000, 0}, OverloadCase{1000, -6}));

TEST(LimiterProcessorTest, RefusedCallsChangeNeitherSamplesNorState) {
    auto input = testing::sine(1000, 3.0f, 256);
    LimiterProcessor limiter(kTestRate, 2);
    auto samples = input;
    limiter.process(samples.data(), 256, 2);
    limiter.process(samples.data(), 0, 0);
    limiter.setEnabled(false);
    limiter.process(samples.data(), 256, 0);
    EXPECT_EQ(samples, input);
    EXPECT_EQ(limiter.gainReductionDB(), 0.0f);

    // Nothing was stored: it now behaves as a fresh limiter.
    limiter.setEnabled(true);
    LimiterProcessor fresh(kTestRate, 2);
    auto expected = input;
    fresh.process(expected.data(), 256, 0);
    limiter.process(samples.data(), 256, 0);
    EXPECT_EQ(samples, expected);
}

TEST(LimiterProcessorTest, ChannelsKeepTheirOwnRingAndEnvelope) {
    LimiterProcessor limiter(kTestRate, 2);
    std::vector<float> loud(100, 2.0f);
    limiter.process(loud.data(), 100, 1);
    auto quiet = testing::sine(300, 0.5f, 100);
    auto samples = quiet;
    limiter.process(samples.data(), 100, 0);
    for (size_t k = 48; k < 100; ++k) EXPECT_EQ(samples[k], quiet[k - 48]);
}

TEST(LimiterProcessorTest, ResetClearsRingAndReading) {
    LimiterProcessor limiter(kTestRate, 1);
    std::vector<float> loud(100, 2.0f);
    limiter.process(loud.data(), 100, 0);
    ASSERT_GT(limiter.gainReductionDB(), 0.0f);
    limiter.reset();
    EXPECT_EQ(limiter.gainReductionDB(), 0.0f);
    auto samples = testing::sine(300, 0.5f, 48);
    limiter.process(samples.data(), 48, 0);
    for (float v : samples) EXPECT_EQ(v, 0.0f);
}

}  // namespace
}  // namespace tessaphone::dsp
