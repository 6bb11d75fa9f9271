/*
 * Checks stripsPaneWidth, which sizes the strips pane from the window width and the strip count.
 * It also checks loudestChannel, which returns the earliest index of the highest level, 0 when all
 * channels are silent, and nothing when there are no channels.
 */
#include "console/ConsoleLayout.h"

#include <gtest/gtest.h>

namespace tessaphone::app {
namespace {

TEST(ConsoleLayout, StripsPaneGrowsPerStripFromItsFloorAndLeavesTheDetailPaneItsShare) {
    struct Case {
        double width;
        int strips;
        double expected;
    };
    // At 1400 wide, 9 strips want 123 × 9 + 18 = 1125 but get 1400 − 360 = 1040. At 700 wide the
    // cap is 0.55 × 700 = 385.
    const Case cases[] = {
        {860, 1, 150},                     // floor
        {860, 3, 387},                     // 123 × 3 + 18
        {860, 4, 500},                     // 510 capped at 860 − 360
        {1400, 8, 1002}, {1400, 9, 1040},  // cap W − 360
        {700, 4, 385},                     // below 800 the cap is 0.55 × W
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(stripsPaneWidth(c.width, c.strips), c.expected) << c.width << " wide, " << c.strips << " strips";
    }
}

TEST(ConsoleLayout, LoudestChannelKeepsTheEarliestAmongEqualsAndTheFirstInSilence) {
    struct Case {
        std::vector<float> levels;
        std::optional<std::size_t> expected;
    };
    const Case cases[] = {
        {{0.2f, 0.5f, 0.5f}, 1}, {{0.0f, 0.0f, 0.0f}, 0}, {{0.1f}, 0}, {{0.1f, 0.3f, 0.9f}, 2}, {{}, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(loudestChannel(c.levels), c.expected);
}

}  // namespace
}  // namespace tessaphone::app
