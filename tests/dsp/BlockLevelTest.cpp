/*
 * Checks the block meters peakMagnitude and rootMeanSquare against the one-sample-at-a-time loops
 * below, using seeded noise, special values, and lengths that leave every remainder after the
 * vector part. Peak results must match exactly, since taking a maximum involves no rounding. RMS
 * results get a small relative tolerance, since a different summation order rounds differently.
 */
#include "dsp/BlockLevel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace {

using namespace tessaphone::dsp;

// The meters' original forms: one sample at a time in order.
float referencePeak(const std::vector<float>& block) {
    float peak = 0.0f;
    // std::max keeps peak when the new value is NaN, because peak < NaN is false; the NaN test
    // relies on the meter skipping NaN the same way.
    for (float v : block) peak = std::max(peak, std::fabs(v));
    return peak;
}

float referenceRms(const std::vector<float>& block) {
    if (block.empty()) return 0.0f;
    double sum = 0.0;
    // Squares are summed in double so the reference stays close to exact over blocks of up to 4096
    // samples.
    for (float v : block) sum += double(v) * double(v);
    return float(std::sqrt(sum / double(block.size())));
}

std::vector<float> noise(std::size_t count, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    std::vector<float> block(count);
    for (float& v : block) v = value(random);
    return block;
}

// Lengths around the vector widths, so that every tail length is taken.
const std::size_t kLengths[] = {0, 1, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 1023, 1024, 1025, 2047, 4096};

TEST(BlockLevelTest, PeakEqualsScalarMaximumForEveryPositionOfThePeak) {
    for (std::size_t length : kLengths) {
        // A step of length/13, at least 1, gives about 13 peak positions per block: for 1025 the
        // step is 78, giving 0, 78, … 1014. Length 0 tries no positions.
        for (std::size_t at = 0; at < length; at += std::max<std::size_t>(1, length / 13)) {
            for (float sign : {1.0f, -1.0f}) {
                // Fresh noise each time leaves a single planted sample; noise lies in [-1, 1), so
                // 1.75 is always the unique largest magnitude.
                std::vector<float> block = noise(length, unsigned(length));
                block[at] = sign * 1.75f;
                ASSERT_EQ(peakMagnitude(block.data(), block.size()), referencePeak(block))
                    << "length " << length << " peak at " << at << " sign " << sign;
                ASSERT_EQ(peakMagnitude(block.data(), block.size()), 1.75f);
            }
        }
        const std::vector<float> block = noise(length, unsigned(length) + 7);
        EXPECT_EQ(peakMagnitude(block.data(), block.size()), referencePeak(block)) << "length " << length;
    }
}

TEST(BlockLevelTest, PeakOfNegativeOnlyBlockIsItsLargestMagnitude) {
    std::vector<float> block(21, -0.25f);
    block[20] = -0.5f;  // in the tail after the vector part
    EXPECT_EQ(peakMagnitude(block.data(), block.size()), 0.5f);
    // Negative zero has magnitude zero, so the −0.25 samples decide the peak.
    block[20] = -0.0f;
    EXPECT_EQ(peakMagnitude(block.data(), block.size()), 0.25f);
}

TEST(BlockLevelTest, PeakPassesOverNaNAndTakesInfinityInVectorPartAndTail) {
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();
    // Positions 0 and 5 fall in the vector part of the 19-sample block and 18 falls in its tail.
    for (std::size_t at : {std::size_t(0), std::size_t(5), std::size_t(18)}) {
        std::vector<float> block(19, 0.125f);
        block[3] = -0.5f;
        block[at] = nan;
        const float peak = peakMagnitude(block.data(), block.size());
        EXPECT_EQ(peak, referencePeak(block)) << "NaN at " << at;
        EXPECT_EQ(peak, 0.5f) << "NaN at " << at;
        block[at] = -inf;
        EXPECT_EQ(peakMagnitude(block.data(), block.size()), inf) << "infinity at " << at;
    }
}

TEST(BlockLevelTest, RmsMatchesExactSumWithinFloatRounding) {
    for (std::size_t length : kLengths) {
        const std::vector<float> block = noise(length, unsigned(length) + 3);
        const float expected = referenceRms(block);
        // The bound is 1e-6 relative plus 1e-6 absolute: for noise with an RMS near 0.577 it
        // allows about 1.6e-6.
        EXPECT_NEAR(rootMeanSquare(block.data(), block.size()), expected, 1e-6f * (1.0f + expected)) << "length " << length;
    }
    const std::vector<float> constant(1025, -0.5f);
    // 1025 samples leave a one-sample tail after 1024; every square is 0.25, so the mean square is
    // 0.25 and its root 0.5.
    EXPECT_FLOAT_EQ(rootMeanSquare(constant.data(), constant.size()), 0.5f);
}

TEST(BlockLevelTest, RmsOfBlockHoldingInfinityIsInfinite) {
    std::vector<float> block(13, 0.25f);
    block[11] = -std::numeric_limits<float>::infinity();
    // The square of infinity is infinite, so the sum and its root stay infinite whatever the other
    // samples are.
    EXPECT_EQ(rootMeanSquare(block.data(), block.size()), std::numeric_limits<float>::infinity());
}

}  // namespace
