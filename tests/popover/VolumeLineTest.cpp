/*
 * Checks the colour rules of a volume row: the tint for a stored volume, when a volume counts as
 * boosted, and when the level meter shows its fill and which tint its tip takes.
 */
#include "VolumeLine.h"

#include <gtest/gtest.h>

using namespace tessaphone::app;

TEST(VolumeLine, TintByStoredVolume) {
    struct Case {
        float volume;
        RowTint tint;
    };
    const Case cases[] = {
        {2.0f, RowTint::red},         {1.51f, RowTint::red},       {1.5f, RowTint::boostAmber},
        {1.01f, RowTint::boostAmber}, {1.0f, RowTint::warmOrange}, {0.81f, RowTint::warmOrange},
        {0.8f, RowTint::accent},      {0.51f, RowTint::accent},    {0.5f, RowTint::green},
        {0.0f, RowTint::green},
    };
    // Each tint's upper edge is inclusive: 1.5 is still amber, 1.0 orange, 0.8 accent and 0.5
    // green.
    for (const Case& c : cases) EXPECT_EQ(volumeTint(c.volume), c.tint) << c.volume;
}

TEST(VolumeLine, BoostedAboveUnity) {
    EXPECT_FALSE(isBoosted(1.0f));
    EXPECT_TRUE(isBoosted(1.01f));
    EXPECT_TRUE(isBoosted(1.2f));
    // A double just above the stored 1.0 must not count: callers pass the stored float.
    EXPECT_FALSE(isBoosted(static_cast<float>(1.0000000001)));
}

TEST(VolumeLine, MeterFillAndTipFollowTheLevel) {
    EXPECT_FALSE(meterShowsFill(0.005, false));
    // The fill shows only above 0.005, and never while the second argument is true.
    EXPECT_TRUE(meterShowsFill(0.0051, false));
    EXPECT_FALSE(meterShowsFill(0.9, true));

    EXPECT_EQ(meterTipTint(0.6), RowTint::green);
    // Tip tints switch just above 0.6 and just above 0.85.
    EXPECT_EQ(meterTipTint(0.6001), RowTint::boostAmber);
    EXPECT_EQ(meterTipTint(0.85), RowTint::boostAmber);
    EXPECT_EQ(meterTipTint(0.8501), RowTint::red);
}
