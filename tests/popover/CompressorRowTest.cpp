/*
 * Checks the helpers behind the compressor row. They cover the gain-reduction bar for each band
 * (its amount, fraction and tint), how many bands the row shows, and a setter that returns a copy
 * of a preset with one field of one band changed. Indices the row cannot show return no preset
 * instead of a resized one.
 */
#include "CompressorRow.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

using namespace tessaphone::app;
using tessaphone::dsp::CompressorPreset;

TEST(CompressorRow, GainReductionBars) {
    // A reduction is capped at 24 and the bar fraction is reduction / 24, so 30 fills the bar and
    // 12 fills half of it. Above 12 the tint is red, above 6 it is amber, and 6 itself stays
    // purple.
    const std::vector<float> reductions{30, 12, 6};
    EXPECT_EQ(gainReductionFor(reductions, 0), 24.0f);
    EXPECT_EQ(gainReductionFraction(gainReductionFor(reductions, 0)), 1.0);
    EXPECT_EQ(gainReductionTint(gainReductionFor(reductions, 0)), RowTint::red);
    EXPECT_EQ(gainReductionTint(gainReductionFor(reductions, 1)), RowTint::boostAmber);
    EXPECT_EQ(gainReductionFraction(12), 0.5);
    EXPECT_EQ(gainReductionTint(gainReductionFor(reductions, 2)), RowTint::purple);
    EXPECT_EQ(gainReductionTint(12.01f), RowTint::red);
    EXPECT_EQ(gainReductionTint(6.01f), RowTint::boostAmber);
}

// A reduction the vector does not hold, or one that is NaN or infinite, reads as zero. A negative
// or NaN reduction gives a fraction of zero, so the bar draws nothing.
TEST(CompressorRow, MissingNegativeAndNonFiniteReductionsDrawNothing) {
    const std::vector<float> two{3, std::numeric_limits<float>::quiet_NaN()};
    EXPECT_EQ(gainReductionFor(two, 1), 0.0f);
    EXPECT_EQ(gainReductionFor(two, 2), 0.0f);
    EXPECT_EQ(gainReductionFor({}, 0), 0.0f);
    const std::vector<float> infinite{std::numeric_limits<float>::infinity()};
    EXPECT_EQ(gainReductionFor(infinite, 0), 0.0f);
    EXPECT_EQ(gainReductionFraction(-5), 0.0);
    EXPECT_EQ(gainReductionFraction(std::numeric_limits<float>::quiet_NaN()), 0.0);
}

TEST(CompressorRow, FieldSetterChangesOneFieldOfOneBand) {
    const CompressorPreset& cinema = CompressorPreset::cinema();
    struct Case {
        int band;
        CompressorField field;
        float value;
    };
    // Each case edits a different band and field on the cinema preset, and the result must equal
    // the preset with only that member replaced.
    for (const Case& c : {Case{0, CompressorField::threshold, -31}, Case{1, CompressorField::ratio, 7.5f},
                          Case{2, CompressorField::makeupGain, 2.5f}}) {
        const auto changed = withCompressorField(cinema, c.band, c.field, c.value);
        ASSERT_TRUE(changed.has_value());
        CompressorPreset expected = cinema;
        auto& band = expected.bands[static_cast<std::size_t>(c.band)];
        if (c.field == CompressorField::threshold) band.threshold = c.value;
        if (c.field == CompressorField::ratio) band.ratio = c.value;
        if (c.field == CompressorField::makeupGain) band.makeupGain = c.value;
        // Attack, release, look-ahead, detection and automatic make-up ride along unchanged.
        EXPECT_EQ(*changed, expected);
        EXPECT_NE(*changed, cinema);
    }
}

TEST(CompressorRow, StoredPresetWithTwoBandsEditsOnlyItsOwnBands) {
    CompressorPreset two = CompressorPreset::music();
    two.bands.resize(2);
    // The row shows at most three bands. A preset trimmed to two bands shows two, and writing to
    // band 2 fails instead of adding a band.
    EXPECT_EQ(compressorBandsShown(two), 2);
    EXPECT_FALSE(withCompressorField(two, 2, CompressorField::ratio, 4).has_value());
    const auto changed = withCompressorField(two, 1, CompressorField::ratio, 4);
    ASSERT_TRUE(changed.has_value());
    EXPECT_EQ(changed->bands.size(), 2u);
    EXPECT_EQ(changed->bands[1].ratio, 4.0f);

    CompressorPreset four = CompressorPreset::music();
    // With four bands stored the row still shows three, so band 3 cannot be edited.
    four.bands.push_back(four.bands[0]);
    EXPECT_EQ(compressorBandsShown(four), 3);
    EXPECT_FALSE(withCompressorField(four, 3, CompressorField::ratio, 4).has_value());
    EXPECT_EQ(compressorBandsShown(CompressorPreset{}), 0);
    // A negative band index is rejected like one past the end.
    EXPECT_FALSE(withCompressorField(CompressorPreset::music(), -1, CompressorField::ratio, 4).has_value());
}
