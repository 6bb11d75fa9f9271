#include "dsp/LimiterProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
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
    // The spike leaves 48 samples later with the gain of an envelope that has decayed 48 times.
    const float release = limiter.releaseCoeff();
    EXPECT_NEAR(block[48], 2.0f / (2.0f * std::pow(release, 48.0f)), 1e-5f);
    // The quiet samples behind it stay under unity gain while the envelope decays.
    for (size_t k = 49; k < block.size(); ++k) {
        const float envelope = 2.0f * std::pow(release, static_cast<float>(k));
        EXPECT_NEAR(block[k], input[k - 48] / envelope, 1e-5f) << k;
        EXPECT_LT(block[k], input[k - 48]);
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

// A +6 dB overload leaves within 0.2 dB of the ceiling once the limiter has settled, at any
// frequency: the look-ahead is shorter than the envelope can decay by 0.2 dB.
struct OverloadCase {
    double frequency;
    float ceilingDB;
};

class LimiterOverloadTest : public ::testing::TestWithParam<OverloadCase> {};

TEST_P(LimiterOverloadTest, OutputPeaksStayWithinTwoTenthsOfADecibelOfTheCeiling) {
    const auto [frequency, ceilingDB] = GetParam();
    LimiterProcessor limiter(kTestRate, 2);
    limiter.setCeiling(ceilingDB);
    const float ceilingLinear = std::pow(10.0f, ceilingDB / 20.0f);
    auto signal = testing::sine(frequency, 2.0f * ceilingLinear, 48000);
    for (size_t at = 0; at < signal.size(); at += 512)
        limiter.process(signal.data() + at, static_cast<int>(std::min<size_t>(512, signal.size() - at)), 1);
    const double peakDB = testing::toDB(testing::peakOf(signal, 9600));
    EXPECT_NEAR(peakDB, ceilingDB, 0.2) << frequency << " Hz";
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
