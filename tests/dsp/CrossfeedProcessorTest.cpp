/*
 * Checks the crossfeed processor, which adds to each channel a delayed, one-pole low-passed copy
 * of the other channel scaled by the amount, then scales the whole mix down (by 1/1.3 at amount
 * 0.6 and 1/1.5 at amount 1). The tests cover the delay and coefficient that depend on the sample
 * rate, the off state below a small amount, the delay and filter state carried across interleaved
 * and planar calls, and reset.
 */
#include "dsp/CrossfeedProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "support/DspSignals.h"

namespace tessaphone::dsp {
namespace {

using testing::kTestRate;

TEST(CrossfeedProcessorTest, DelayAndLowPassFollowTheSampleRate) {
    CrossfeedProcessor at48(48000.0);
    // The delay in samples follows the rate: 14 at 48 kHz and 13 at 44.1 kHz.
    EXPECT_EQ(at48.delaySamples(), 14);
    // The coefficient is exp(−2π·700/fs), so the one-pole filter's corner sits at 700 Hz whatever
    // the rate.
    EXPECT_FLOAT_EQ(at48.lpCoeff(), static_cast<float>(std::exp(-2.0 * 3.141592653589793 * 700.0 / 48000.0)));
    EXPECT_EQ(CrossfeedProcessor(44100.0).delaySamples(), 13);
    EXPECT_TRUE(at48.isOff());
}

TEST(CrossfeedProcessorTest, ImpulseReachesTheOtherSideDelayedAndLowPassed) {
    CrossfeedProcessor crossfeed(kTestRate);
    crossfeed.setAmount(0.6f);
    const float norm = 1.0f / 1.3f;
    const float c = crossfeed.lpCoeff();
    std::vector<float> left(40, 0.0f), right(40, 0.0f);
    left[0] = 1.0f;
    crossfeed.processPlanar(left.data(), right.data(), 40);
    EXPECT_FLOAT_EQ(left[0], norm);
    // The crossed copy needs 14 samples of delay, which shows that kTestRate gives the 48 kHz
    // delay.
    for (int k = 0; k < 14; ++k) EXPECT_EQ(right[static_cast<size_t>(k)], 0.0f) << k;
    // The filter is y = (1−c)·x + c·y, so the first crossed sample is norm·0.6·(1−c), and each
    // later one is the previous one times c.
    EXPECT_FLOAT_EQ(right[14], norm * 0.6f * (1.0f - c));
    EXPECT_FLOAT_EQ(right[15], norm * 0.6f * (1.0f - c) * c);
    // The right input is silent, so nothing crosses back into the left channel.
    EXPECT_FLOAT_EQ(left[14], 0.0f);
}

TEST(CrossfeedProcessorTest, FullAmountRaisesACommonLowTone) {
    CrossfeedProcessor crossfeed(kTestRate);
    crossfeed.setAmount(1.0f);
    std::vector<float> interleaved(2 * 4800, 0.5f);
    crossfeed.processInterleaved(interleaved.data(), 4800);
    // After 4800 frames the low-pass has settled to unity gain, so each channel gives norm·(1 +
    // amount)·0.5 = 0.5·2/1.5.
    EXPECT_NEAR(interleaved.back(), 0.5f * 2.0f / 1.5f, 1e-5f);
    // The net gain for a tone common to both channels is 2/1.5, about +2.5 dB.
    EXPECT_NEAR(testing::toDB(2.0 / 1.5), 2.5, 0.01);
}

TEST(CrossfeedProcessorTest, AmountBelowOneHundredthDoesNothing) {
    CrossfeedProcessor crossfeed(kTestRate);
    // Amounts under 0.01 count as off, and processing then leaves the samples bit-identical.
    crossfeed.setAmount(0.009f);
    EXPECT_TRUE(crossfeed.isOff());
    auto interleaved = testing::noise(512, 1.0f, 9);
    auto copy = interleaved;
    crossfeed.processInterleaved(copy.data(), 256);
    EXPECT_EQ(copy, interleaved);
}

// One interleaved pass must equal 300 interleaved frames followed by 300 planar frames bit for
// bit, so both formats advance the same delay line and filter.
TEST(CrossfeedProcessorTest, InterleavedAndPlanarBlocksShareOneState) {
    auto left = testing::noise(600, 0.5f, 11);
    auto right = testing::noise(600, 0.5f, 12);
    auto interleave = [&](size_t from, size_t to) {
        std::vector<float> out;
        for (size_t k = from; k < to; ++k) {
            out.push_back(left[k]);
            out.push_back(right[k]);
        }
        return out;
    };

    CrossfeedProcessor reference(kTestRate);
    reference.setAmount(0.8f);
    auto whole = interleave(0, 600);
    reference.processInterleaved(whole.data(), 600);

    CrossfeedProcessor mixed(kTestRate);
    mixed.setAmount(0.8f);
    auto first = interleave(0, 300);
    mixed.processInterleaved(first.data(), 300);
    std::vector<float> l(left.begin() + 300, left.end()), r(right.begin() + 300, right.end());
    mixed.processPlanar(l.data(), r.data(), 300);
    for (size_t k = 0; k < 300; ++k) {
        ASSERT_EQ(first[2 * k], whole[2 * k]);
        ASSERT_EQ(l[k], whole[2 * (300 + k)]) << k;
        ASSERT_EQ(r[k], whole[2 * (300 + k) + 1]) << k;
    }
}

TEST(CrossfeedProcessorTest, ResetEmptiesTheDelayLine) {
    CrossfeedProcessor crossfeed(kTestRate);
    crossfeed.setAmount(1.0f);
    std::vector<float> loud(2 * 100, 1.0f);
    crossfeed.processInterleaved(loud.data(), 100);
    // Without reset, the 14 delayed loud samples would leak into the silent block; every output
    // stays exactly zero, so the filter memory is cleared too.
    crossfeed.reset();
    std::vector<float> silent(2 * 20, 0.0f);
    crossfeed.processInterleaved(silent.data(), 20);
    for (float v : silent) EXPECT_EQ(v, 0.0f);
}

}  // namespace
}  // namespace tessaphone::dsp
