/*
 * Tests the widener's interleaved and planar forms. It checks fixed frames against their expected
 * output, a bit-identical bypass for widths near 1, and a capacity of 8192 frames beyond which a
 * block passes through unchanged.
 */
#include "dsp/StereoWidener.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/DspSignals.h"

namespace tessaphone::dsp {
namespace {

struct WidthCase {
    float width;
    float left, right;                  // one input frame
    float expectedLeft, expectedRight;  // its output
};

class StereoWidenerWidthTest : public ::testing::TestWithParam<WidthCase> {};

TEST_P(StereoWidenerWidthTest, InterleavedAndPlanarFormsAgree) {
    const auto c = GetParam();
    std::vector<float> interleaved{c.left, c.right, c.left, c.right};
    StereoWidener::process(interleaved.data(), 2, c.width);
    EXPECT_FLOAT_EQ(interleaved[2], c.expectedLeft);
    EXPECT_FLOAT_EQ(interleaved[3], c.expectedRight);
    std::vector<float> left{c.left}, right{c.right};
    StereoWidener::processPlanar(left.data(), right.data(), 1, c.width);
    EXPECT_FLOAT_EQ(left[0], c.expectedLeft);
    EXPECT_FLOAT_EQ(right[0], c.expectedRight);
}

// Each case follows mid ± width × side, where mid is half the sum and side half the difference.
// For (1, 0) at width 2, mid and side are both 0.5, giving 0.5 + 1 = 1.5 and 0.5 − 1 = −0.5.
INSTANTIATE_TEST_SUITE_P(Widths, StereoWidenerWidthTest,
                         ::testing::Values(WidthCase{0.0f, 1, 0, 0.5f, 0.5f}, WidthCase{2.0f, 1, 0, 1.5f, -0.5f},
                                           WidthCase{2.5f, 0.2f, 0.6f, -0.1f, 0.9f}, WidthCase{0.5f, 1, -1, 0.5f, -0.5f}));

// Widths of 1.005 and 0.995 both count as 1.
TEST(StereoWidenerTest, WidthNearOneLeavesSamplesBitIdentical) {
    auto left = testing::noise(256, 1.0f, 3);
    auto right = testing::noise(256, 1.0f, 4);
    auto l = left, r = right;
    StereoWidener::processPlanar(l.data(), r.data(), 256, 1.005f);
    EXPECT_EQ(l, left);
    EXPECT_EQ(r, right);
    auto interleaved = testing::noise(512, 1.0f, 5);
    auto copy = interleaved;
    StereoWidener::process(copy.data(), 256, 0.995f);
    EXPECT_EQ(copy, interleaved);
}

TEST(StereoWidenerTest, BlocksBeyondTheCapacityAreNotWidened) {
    auto interleaved = testing::noise(2 * 8193, 1.0f, 6);
    auto copy = interleaved;
    StereoWidener::process(copy.data(), 8193, 0.0f);
    EXPECT_EQ(copy, interleaved);
    StereoWidener::process(copy.data(), 8192, 0.0f);
    // 8192 frames fit, and width 0 makes both samples of a frame equal.
    EXPECT_FLOAT_EQ(copy[2 * 8191], copy[2 * 8191 + 1]);
}

}  // namespace
}  // namespace tessaphone::dsp
