/*
 * Tests a loudness normaliser that measures channel 0 over 400 ms windows and takes a target gain
 * from each closed window. Its current gain ramps toward that target at 2 dB per second of
 * processed audio. The tests trace when a window closes and compare its level with a plain
 * K-weighted measurement. They also check the correction limits, the ramp speed, the per-call
 * measurement cap, the role of other channels, reset and calls that must do nothing.
 */
#include "dsp/NormalizationProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "dsp/Biquad.h"
#include "support/DspSignals.h"

namespace tessaphone::dsp {
namespace {

using testing::kTestRate;

// Runs `seconds` of `signal` (repeated) through channel 0 in blocks of `block` samples.
void feed(NormalizationProcessor& stage, const std::vector<float>& signal, double seconds, int block = 512) {
    // The call count truncates: 0.41 s at 48 kHz in 512-sample blocks is 38.4 calls, so 38 run
    // (19456 samples). Each call copies the first block samples, so signal must hold at least that
    // many.
    const int calls = static_cast<int>(seconds * kTestRate / block);
    std::vector<float> buffer(static_cast<size_t>(block));
    for (int call = 0; call < calls; ++call) {
        std::copy(signal.begin(), signal.begin() + block, buffer.begin());
        stage.process(buffer.data(), block, 0);
    }
}

TEST(NormalizationProcessorTest, WindowClosesAtTheCallThatReachesFourHundredMilliseconds) {
    NormalizationProcessor stage(kTestRate);
    EXPECT_EQ(stage.windowSizeInSamples(), 19200);
    auto tone = testing::sine(1000, 0.1f, 512);
    // 37 calls make 18944 samples, under the 19200 of a window, so the gain stays 1. The 38th call
    // reaches 19456 and closes the window.
    for (int call = 1; call <= 37; ++call) {
        auto block = tone;
        stage.process(block.data(), 512, 0);
        ASSERT_EQ(stage.targetGainLinear(), 1.0f) << call;
        ASSERT_EQ(block, tone) << "gain still 1: samples must stay bit-identical";
    }
    auto block = tone;
    stage.process(block.data(), 512, 0);
    EXPECT_NE(stage.targetGainLinear(), 1.0f);
}

// The measurement as plainly written: both K-weighting sections in turn through runBiquad, the
// squares summed in 64 bits. The stage's one-pass form must give the same window level.
TEST(NormalizationProcessorTest, WindowLevelMatchesThePlainKWeighting) {
    NormalizationProcessor stage(kTestRate);
    stage.setMaxCorrectionDB(40.0f);  // keep the correction clear of its limit
    auto signal = testing::noise(19200, 0.3f, 17);
    for (size_t k = 0; k < signal.size(); ++k) signal[k] += 0.2f * std::sin(0.01f * static_cast<float>(k));
    // 64 blocks of 300 make exactly one 19200-sample window.
    for (size_t at = 0; at < signal.size(); at += 300) {
        std::vector<float> block(signal.begin() + static_cast<long>(at), signal.begin() + static_cast<long>(at + 300));
        stage.process(block.data(), 300, 0);
    }
    auto weighted = signal;
    BiquadState<float> first, second;
    runBiquad(BiquadCoefficients<float>{1.5351249f, -2.6916962f, 1.1983929f, -1.6906593f, 0.7324808f}, first,
              weighted.data(), weighted.data(), 19200);
    runBiquad(BiquadCoefficients<float>{1.0f, -2.0f, 1.0f, -1.9900475f, 0.9900723f}, second, weighted.data(),
              weighted.data(), 19200);
    double sum = 0;
    for (float v : weighted) sum += static_cast<double>(v) * v;
    const double levelDB = 10 * std::log10(sum / 19200);
    // The target gain in dB must equal −14 minus the window's mean-square level in dB.
    EXPECT_NEAR(testing::toDB(stage.targetGainLinear()), -14.0 - levelDB, 1e-3);
}

TEST(NormalizationProcessorTest, SilenceAimsAtTheLargestBoost) {
    NormalizationProcessor stage(kTestRate);
    std::vector<float> silence(512, 0.0f);
    feed(stage, silence, 0.41);
    // On silence the correction clamps at its default largest boost of 12 dB.
    EXPECT_NEAR(stage.targetGainLinear(), std::pow(10.0f, 12.0f / 20.0f), 1e-5f);
    // The ramp has just started: at most 2 dB per second of processed audio.
    EXPECT_GT(stage.currentGainLinear(), 1.0f);
    EXPECT_LT(stage.currentGainDB(), 0.1f);
}

TEST(NormalizationProcessorTest, GainFallsAtTwoDecibelsPerSecondAndSettlesOnTheCorrection) {
    NormalizationProcessor stage(kTestRate);
    auto loud = testing::sine(1000, 4.0f, 512);  // far above the target: correction clamped to −12
    feed(stage, loud, 19456.0 / kTestRate);      // the first window closes on its 38th block
    ASSERT_NEAR(stage.targetGainLinear(), std::pow(10.0f, -12.0f / 20.0f), 1e-5f);
    const float startDB = stage.currentGainDB();
    // Three seconds at 2 dB per second lower the gain by 6 dB. The further 3.5 s exceed the 3 s
    // the ramp needs for the remaining 6 dB down to −12.
    feed(stage, loud, 3.0);
    EXPECT_NEAR(stage.currentGainDB() - startDB, -6.0f, 0.05f);
    feed(stage, loud, 3.5);
    EXPECT_NEAR(stage.currentGainDB(), -12.0f, 1e-3f);
    // The ramp rests once it is within 0.001 of its target.
    EXPECT_NEAR(stage.currentGainLinear(), stage.targetGainLinear(), 0.001f);
}

// Only the first 8192 samples of a call feed the window. Two calls measure 16384, under 19200; the
// third brings 24576 and closes the window.
TEST(NormalizationProcessorTest, LongCallsMeasureTheirFirst8192SamplesButScaleThemAll) {
    NormalizationProcessor stage(kTestRate);
    auto tone = testing::sine(1000, 1.0f, 10000);
    auto block = tone;
    stage.process(block.data(), 10000, 0);
    block = tone;
    stage.process(block.data(), 10000, 0);
    // 2 × 10,000 would fill a window; 2 × 8192 measured samples do not.
    EXPECT_EQ(stage.targetGainLinear(), 1.0f);
    block = tone;
    stage.process(block.data(), 10000, 0);
    EXPECT_LT(stage.targetGainLinear(), 1.0f);
    // The next call applies a gain below 1 to every sample, the 10,000th included.
    block = tone;
    stage.process(block.data(), 10000, 0);
    const float g = stage.currentGainLinear();
    ASSERT_LT(g, 0.999f);
    EXPECT_FLOAT_EQ(block[9999], tone[9999] * g);
    EXPECT_FLOAT_EQ(block[8500], tone[8500] * g);
}

TEST(NormalizationProcessorTest, OtherChannelsAdvanceTheRampButNotTheMeasurement) {
    NormalizationProcessor stage(kTestRate);
    std::vector<float> silence(512, 0.0f);
    feed(stage, silence, 19456.0 / kTestRate);
    const float readingDB = stage.currentGainDB();
    const float gain = stage.currentGainLinear();
    auto loud = testing::sine(1000, 4.0f, 512);
    // Channel 1 calls leave the dB reading alone but still move the ramp. 100 calls of 512 samples
    // are 51200 samples, so the gain rises by 100 × 2 × 512 / 48000 ≈ 2.13 dB.
    for (int call = 0; call < 100; ++call) {
        auto block = loud;
        stage.process(block.data(), 512, 1);
    }
    EXPECT_EQ(stage.currentGainDB(), readingDB);
    EXPECT_GT(stage.currentGainLinear(), gain);
    EXPECT_NEAR(testing::toDB(stage.currentGainLinear() / gain), 100 * 2.0 * 512 / kTestRate, 1e-3);
}

TEST(NormalizationProcessorTest, ResetStartsOverFromACleanState) {
    NormalizationProcessor stage(kTestRate);
    auto noise = testing::noise(512, 0.5f, 7);
    feed(stage, noise, 1.0);
    ASSERT_NE(stage.currentGainLinear(), 1.0f);
    stage.reset();
    EXPECT_EQ(stage.currentGainDB(), 0.0f);
    EXPECT_EQ(stage.currentGainLinear(), 1.0f);
    EXPECT_EQ(stage.targetGainLinear(), 1.0f);

    NormalizationProcessor fresh(kTestRate);
    auto tone = testing::sine(200, 0.3f, 512);
    // After reset the stage must match a new one sample for sample. 60 calls of 512 cover 30720
    // samples, enough to close a window and start the ramp.
    for (int call = 0; call < 60; ++call) {
        auto a = tone;
        auto b = tone;
        stage.process(a.data(), 512, 0);
        fresh.process(b.data(), 512, 0);
        ASSERT_EQ(a, b) << call;
    }
    EXPECT_EQ(stage.targetGainLinear(), fresh.targetGainLinear());
}

TEST(NormalizationProcessorTest, DisabledOrEmptyCallsDoNothing) {
    NormalizationProcessor stage(kTestRate);
    std::vector<float> silence(512, 0.0f);
    feed(stage, silence, 1.0);
    const float gain = stage.currentGainLinear();
    ASSERT_GT(gain, 1.001f);
    auto tone = testing::sine(1000, 0.1f, 512);
    auto block = tone;
    // A call with zero samples, and one made while disabled, must leave both the samples and the
    // ramp unchanged.
    stage.process(block.data(), 0, 0);
    stage.setEnabled(false);
    stage.process(block.data(), 512, 0);
    EXPECT_EQ(block, tone);
    EXPECT_EQ(stage.currentGainLinear(), gain);
}

}  // namespace
}  // namespace tessaphone::dsp
