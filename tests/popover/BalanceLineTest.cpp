/*
 * Checks the functions that decide how the balance row looks for a stored float balance: whether a
 * numeric readout shows, whether the balance counts as centre, and which tint the slider and each
 * side letter take. The cases sit on both sides of the 0.05 boundary, and they are tested as float
 * because float is the stored type.
 */
#include "BalanceLine.h"

#include <gtest/gtest.h>

using namespace tessaphone::app;

TEST(BalanceLine, BoundariesOnTheStoredValue) {
    struct Case {
        float balance;
        bool readout;
        bool centre;
        RowTint slider;
        RowTint left;
        RowTint right;
    };
    // Rows run outward from zero. Up to 0.05 either way there is no readout and the slider is
    // neutral; beyond it the slider takes the accent tint. The left letter turns blue by -0.15 and
    // the right turns amber by 0.3, so at ±0.1 both letters stay neutral.
    const Case cases[] = {
        {0.0f, false, true, RowTint::neutral, RowTint::neutral, RowTint::neutral},
        {0.04f, false, true, RowTint::neutral, RowTint::neutral, RowTint::neutral},
        // Exactly 0.05: no readout and neutral tint, but no longer "Center".
        {0.05f, false, false, RowTint::neutral, RowTint::neutral, RowTint::neutral},
        {-0.05f, false, false, RowTint::neutral, RowTint::neutral, RowTint::neutral},
        {-0.08f, true, false, RowTint::accent, RowTint::neutral, RowTint::neutral},
        {0.1f, true, false, RowTint::accent, RowTint::neutral, RowTint::neutral},
        {-0.1f, true, false, RowTint::accent, RowTint::neutral, RowTint::neutral},
        {-0.15f, true, false, RowTint::accent, RowTint::blue, RowTint::neutral},
        {0.3f, true, false, RowTint::accent, RowTint::neutral, RowTint::boostAmber},
    };
    // Each expectation streams the balance, so a failing row names its input.
    for (const Case& c : cases) {
        EXPECT_EQ(balanceShowsReadout(c.balance), c.readout) << c.balance;
        EXPECT_EQ(balanceIsCentre(c.balance), c.centre) << c.balance;
        EXPECT_EQ(balanceSliderTint(c.balance), c.slider) << c.balance;
        EXPECT_EQ(balanceLeftLetterTint(c.balance), c.left) << c.balance;
        EXPECT_EQ(balanceRightLetterTint(c.balance), c.right) << c.balance;
    }
    // The same boundary as a double, as QML holds it, would show a readout.
    EXPECT_GT(static_cast<double>(0.05f), 0.05);
}

TEST(BalanceLine, SideOfTheNumber) {
    // Zero counts as the right side, so only a strictly negative balance reports the left.
    EXPECT_TRUE(balanceIsRight(0.0f));
    EXPECT_TRUE(balanceIsRight(0.3f));
    EXPECT_FALSE(balanceIsRight(-0.08f));
}
