/*
 * Pins the app row's display rules. Volume, balance, gate threshold, band gain and compressor
 * values become text, tint names and spoken values. Other cases cover gain from a drag, gain
 * reduction bars, equaliser flatness, the current device name and editing one compressor field in
 * a variant map. Most cases are tables checked in a loop, with the input streamed into each
 * failure message. Boundary inputs sit where a stored float, widened to a double, lands just above
 * or below a limit.
 */
#include "AppRowRules.h"

#include <gtest/gtest.h>

#include <limits>

#include "control/CompressorVariant.h"
#include "dsp/CompressorPreset.h"

using namespace tessaphone::app;

namespace {

// QML hands the row the stored single-precision values as doubles; the rules take them back as
// floats. These helpers pass what QML would pass.
double asQml(float stored) { return static_cast<double>(stored); }

}  // namespace

TEST(AppRowRules, VolumePercentageTintAndSpokenValue) {
    const AppRowRules rules;
    struct Case {
        float volume;
        const char* percent;
        const char* tint;
        const char* spoken;
    };
    // Tints go green up to 0.5, accent above it, warmOrange at exactly 1.0, boostAmber above 1.0
    // up to 1.5 and red beyond; only values above 1.0 get ", boosted". 0.555 shows 55%.
    const Case cases[] = {
        {1.5f, "150%", "boostAmber", "150 percent, boosted"},
        {1.51f, "151%", "red", "151 percent, boosted"},
        {1.0f, "100%", "warmOrange", "100 percent"},
        {0.5f, "50%", "green", "50 percent"},
        {0.51f, "51%", "accent", "51 percent"},
        // 0.53 × 100 is a hair below 53 in floating point; a plain truncation showed 52%.
        {0.53f, "53%", "accent", "53 percent"},
        {0.555f, "55%", "accent", "55 percent"},
        {1.2f, "120%", "boostAmber", "120 percent, boosted"},
        {0.0f, "0%", "green", "0 percent"},
    };
    // Each case checks the percentage text, tint and spoken value for the same volume.
    for (const Case& c : cases) {
        EXPECT_EQ(rules.volumePercentText(c.volume), QString::fromUtf8(c.percent)) << c.volume;
        EXPECT_EQ(rules.volumeTint(c.volume), QString::fromUtf8(c.tint)) << c.volume;
        EXPECT_EQ(rules.volumeAccessibilityValue(c.volume), QString::fromUtf8(c.spoken)) << c.volume;
    }
}

TEST(AppRowRules, BalanceReadoutAndSpokenValue) {
    const AppRowRules rules;
    struct Case {
        float balance;
        const char* readout;
        const char* spoken;
        const char* slider;
        const char* left;
        const char* right;
    };
    // 0.04 is spoken as Center but 0.05 is not, and a readout first appears at 0.08. The slider
    // turns accent only when a readout shows. Left goes blue at -0.15 but not -0.08, and right
    // goes boostAmber at 0.3 but not 0.1.
    const Case cases[] = {
        {0.0f, "", "Center", "neutral", "neutral", "neutral"},
        {0.04f, "", "Center", "neutral", "neutral", "neutral"},
        // A stored 0.05 is 0.0500000007 as a QML number: still no readout.
        {0.05f, "", "5 percent right", "neutral", "neutral", "neutral"},
        {-0.05f, "", "5 percent left", "neutral", "neutral", "neutral"},
        {-0.08f, "8% Left", "8 percent left", "accent", "neutral", "neutral"},
        {0.1f, "10% Right", "10 percent right", "accent", "neutral", "neutral"},
        {-0.15f, "15% Left", "15 percent left", "accent", "blue", "neutral"},
        {0.3f, "30% Right", "30 percent right", "accent", "neutral", "boostAmber"},
        {-0.5f, "50% Left", "50 percent left", "accent", "blue", "neutral"},
        {1.0f, "100% Right", "100 percent right", "accent", "neutral", "boostAmber"},
        {-1.0f, "100% Left", "100 percent left", "accent", "blue", "neutral"},
    };
    for (const Case& c : cases) {
        // Widening to double and narrowing back to float copies the path a stored value takes
        // through QML.
        const auto b = static_cast<float>(asQml(c.balance));
        EXPECT_EQ(rules.balanceReadout(b), QString::fromUtf8(c.readout)) << c.balance;
        // The readout flag must be true exactly when the expected readout text is non-empty.
        EXPECT_EQ(rules.balanceShowsReadout(b), *c.readout != '\0') << c.balance;
        EXPECT_EQ(rules.balanceAccessibilityValue(b), QString::fromUtf8(c.spoken)) << c.balance;
        EXPECT_EQ(rules.balanceSliderTint(b), QString::fromUtf8(c.slider)) << c.balance;
        EXPECT_EQ(rules.balanceLeftTint(b), QString::fromUtf8(c.left)) << c.balance;
        EXPECT_EQ(rules.balanceRightTint(b), QString::fromUtf8(c.right)) << c.balance;
    }
}

TEST(AppRowRules, GateThresholdTruncatesToWholeDecibels) {
    const AppRowRules rules;
    // Both -60.5 and -79.9 lose their fraction toward zero, giving -60 and -79 rather than rounded
    // values.
    EXPECT_EQ(rules.gateThresholdText(-60.5f), QStringLiteral("-60dB"));
    EXPECT_EQ(rules.gateThresholdAccessibilityValue(-60.5f), QStringLiteral("-60 decibels"));
    EXPECT_EQ(rules.gateThresholdText(-20.0f), QStringLiteral("-20dB"));
    EXPECT_EQ(rules.gateThresholdText(-79.9f), QStringLiteral("-79dB"));
}

TEST(AppRowRules, BandGainTexts) {
    const AppRowRules rules;
    struct Case {
        float gain;
        const char* value;
        const char* signedText;
        const char* spoken;
        const char* colour;
    };
    // The plain value has no sign below 0.05 in magnitude, and the signed text always has one.
    // Halves round to even, so 0.5 shows +0 and 2.5 shows +2. Colour stays neutral up to ±0.5,
    // then boostAmber for positive and blue for negative.
    const Case cases[] = {
        {0.0f, "0", "+0", "+0 decibels", "neutral"},     {0.04f, "0", "+0", "+0 decibels", "neutral"},
        {0.05f, "+0", "+0", "+0 decibels", "neutral"},   {-0.05f, "-0", "-0", "-0 decibels", "neutral"},
        {0.5f, "+0", "+0", "+0 decibels", "neutral"},  // printf rounds halves to even
        {-0.5f, "-0", "-0", "-0 decibels", "neutral"},   {0.51f, "+1", "+1", "+1 decibels", "boostAmber"},
        {-0.51f, "-1", "-1", "-1 decibels", "blue"},     {2.5f, "+2", "+2", "+2 decibels", "boostAmber"},
        {6.0f, "+6", "+6", "+6 decibels", "boostAmber"}, {-12.0f, "-12", "-12", "-12 decibels", "blue"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(rules.gainValueText(c.gain), QString::fromUtf8(c.value)) << c.gain;
        EXPECT_EQ(rules.signedGainText(c.gain), QString::fromUtf8(c.signedText)) << c.gain;
        EXPECT_EQ(rules.gainAccessibilityValue(c.gain), QString::fromUtf8(c.spoken)) << c.gain;
        EXPECT_EQ(rules.eqGainColor(c.gain), QString::fromUtf8(c.colour)) << c.gain;
    }
}

TEST(AppRowRules, DragWithoutHeightGivesNoGain) {
    const AppRowRules rules;
    // A zero height gives an invalid QVariant instead of a number; a 20 drag over an 80 height
    // gives exactly 6.0.
    EXPECT_FALSE(rules.gainForDrag(10, 0).isValid());
    EXPECT_EQ(rules.gainForDrag(20, 80).toDouble(), 6.0);
}

TEST(AppRowRules, CompressorTexts) {
    const AppRowRules rules;
    // Ratios use ":1" in text and "to 1" when spoken, and round halves to even, so 2.5 gives 2 and
    // 3.5 gives 4. Decibel values always carry a sign, +0 included.
    EXPECT_EQ(rules.compressorValueText(2.5f, QStringLiteral(":1")), QStringLiteral("2:1"));
    EXPECT_EQ(rules.compressorAccessibilityValue(2.5f, QStringLiteral(":1")), QStringLiteral("2 to 1"));
    EXPECT_EQ(rules.compressorValueText(3.5f, QStringLiteral(":1")), QStringLiteral("4:1"));
    EXPECT_EQ(rules.compressorValueText(-20.0f, QStringLiteral("dB")), QStringLiteral("-20dB"));
    EXPECT_EQ(rules.compressorAccessibilityValue(-20.0f, QStringLiteral("dB")), QStringLiteral("-20 dB"));
    EXPECT_EQ(rules.compressorValueText(0.0f, QStringLiteral("dB")), QStringLiteral("+0dB"));
    EXPECT_EQ(rules.compressorValueText(4.5f, QStringLiteral("dB")), QStringLiteral("+4dB"));
}

TEST(AppRowRules, GainReductionBars) {
    const AppRowRules rules;
    // The 30 at index 0 is expected back as 24, and 24 tints red. 12 is boostAmber and 6 purple. A
    // negative reduction gives fraction 0, and an index past the list's end or an infinite value
    // reads as 0.
    const QVariantList reductions{30, 12, 6};
    EXPECT_EQ(rules.gainReductionFor(reductions, 0), 24.0);
    EXPECT_EQ(rules.gainReductionTint(static_cast<float>(rules.gainReductionFor(reductions, 0))), QStringLiteral("red"));
    EXPECT_EQ(rules.gainReductionTint(12), QStringLiteral("boostAmber"));
    EXPECT_EQ(rules.gainReductionTint(6), QStringLiteral("purple"));
    EXPECT_EQ(rules.gainReductionFraction(-3), 0.0);
    EXPECT_EQ(rules.gainReductionFor(QVariantList{1.5}, 2), 0.0);
    EXPECT_EQ(rules.gainReductionFor(QVariantList{std::numeric_limits<double>::infinity()}, 0), 0.0);
}

TEST(AppRowRules, EqualiserIsFlatOnlyBelowTheLimit) {
    const AppRowRules rules;
    // Ten zero gains are flat, ±0.04 leaves them flat, and ±0.05 in any band does not, the same
    // limit at which band text gains a sign.
    QVariantList gains(10, 0.0);
    EXPECT_TRUE(rules.eqIsFlat(gains));
    gains[4] = asQml(0.04f);
    gains[9] = asQml(-0.04f);
    EXPECT_TRUE(rules.eqIsFlat(gains));
    gains[2] = asQml(0.05f);
    EXPECT_FALSE(rules.eqIsFlat(gains));
    gains[2] = asQml(-0.05f);
    EXPECT_FALSE(rules.eqIsFlat(gains));
}

TEST(AppRowRules, CurrentDeviceName) {
    const AppRowRules rules;
    // Each device is a map with id, uid and name; lookups go by uid, the second argument being the
    // routed uid and the third the default uid.
    const QVariantList devices{QVariantMap{{"id", 1}, {"uid", "speakers"}, {"name", "Built-in Speakers"}},
                               QVariantMap{{"id", 2}, {"uid", "usb"}, {"name", "USB Headset"}}};
    // Routed: that device's name.
    EXPECT_EQ(rules.currentDeviceName(devices, QStringLiteral("usb"), QStringLiteral("speakers")), "USB Headset");
    // Following the default: the default device's name, not "System Default".
    EXPECT_EQ(rules.currentDeviceName(devices, QVariant::fromValue(nullptr), QStringLiteral("speakers")),
              "Built-in Speakers");
    // An invalid QVariant, like an explicit null, means following the default.
    EXPECT_EQ(rules.currentDeviceName(devices, QVariant(), QStringLiteral("usb")), "USB Headset");
    // Routed to a device that vanished: the default's name.
    EXPECT_EQ(rules.currentDeviceName(devices, QStringLiteral("gone"), QStringLiteral("usb")), "USB Headset");
    // Neither listed.
    EXPECT_EQ(rules.currentDeviceName(devices, QStringLiteral("gone"), QString()), "System Default");
    // With an empty device list even a given default uid finds no name.
    EXPECT_EQ(rules.currentDeviceName({}, QVariant(), QStringLiteral("speakers")), "System Default");
}

TEST(AppRowRules, CompressorFieldOnTheControllersForm) {
    using tessaphone::dsp::CompressorPreset;
    const AppRowRules rules;
    // The music preset round-trips through the controller's variant form with three bands.
    const QVariantMap music = tessaphone::control::compressorToVariant(CompressorPreset::music());
    EXPECT_FALSE(rules.compressorIsOff(music));
    EXPECT_TRUE(rules.compressorIsOff(tessaphone::control::compressorToVariant(CompressorPreset::off())));
    // An empty map does not decode, so it counts as off with zero bands.
    EXPECT_TRUE(rules.compressorIsOff(QVariantMap{}));  // does not decode: off, no bands
    EXPECT_EQ(rules.compressorBandCount(QVariantMap{}), 0);
    EXPECT_EQ(rules.compressorBandCount(music), 3);

    // Only band 1's threshold changes; decoding the result must equal music with that one edit, so
    // every other field survives the round trip.
    const QVariant changed = rules.withCompressorField(music, 1, QStringLiteral("threshold"), -30);
    const auto decoded = tessaphone::control::compressorFromVariant(changed.toMap());
    ASSERT_TRUE(decoded.has_value());
    CompressorPreset expected = CompressorPreset::music();
    expected.bands[1].threshold = -30;
    EXPECT_EQ(*decoded, expected);

    // attackMs is refused as a field name, and band 3 is past the end of three bands; both return
    // an invalid QVariant.
    EXPECT_FALSE(rules.withCompressorField(music, 1, QStringLiteral("attackMs"), 5).isValid());
    EXPECT_FALSE(rules.withCompressorField(music, 3, QStringLiteral("ratio"), 5).isValid());

    CompressorPreset twoBands = CompressorPreset::music();
    twoBands.bands.resize(2);
    const QVariantMap two = tessaphone::control::compressorToVariant(twoBands);
    EXPECT_EQ(rules.compressorBandCount(two), 2);
    // The band count comes from the map itself, so index 2 is refused once the preset has two
    // bands.
    EXPECT_FALSE(rules.withCompressorField(two, 2, QStringLiteral("ratio"), 5).isValid());
}
