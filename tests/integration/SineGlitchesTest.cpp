#include "support/SineGlitches.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

using namespace tessaphone::testing;

namespace {

constexpr double kRate = 48000, kFrequency = 440, kAmplitude = 0.25;

// Two seconds of the sine as a recording would hold it, the sample at `played` for each
// recorded sample (a stretch of -1 is silence).
std::vector<float> sine(const std::function<double(std::size_t)>& played, double gain = 1) {
    std::vector<float> out(std::size_t(2 * kRate));
    for (std::size_t i = 0; i < out.size(); ++i) {
        double t = played(i);
        out[i] = t < 0 ? 0.0f : float(gain * kAmplitude * std::sin(2 * M_PI * kFrequency * t / kRate));
    }
    return out;
}

TEST(SineGlitchesTest, aCleanSineHasNone) {
    double heardMs = 0;
    EXPECT_TRUE(
        sineGlitches(sine([](std::size_t i) { return double(i); }), kRate, kFrequency, kAmplitude, &heardMs).empty());
    EXPECT_NEAR(heardMs, 1995, 2);
}

TEST(SineGlitchesTest, findsEachKindWhereItHappens) {
    const std::size_t at = std::size_t(kRate);  // one second in
    struct Case {
        Glitch kind;
        std::vector<float> samples;
    };
    std::vector<Case> cases;
    cases.push_back({Glitch::silence, sine([&](std::size_t i) { return i >= at && i < at + 960 ? -1.0 : double(i); })});
    std::vector<float> doubled = sine([](std::size_t i) { return double(i); });
    for (std::size_t i = at; i < at + 960; ++i) doubled[i] *= 2;
    cases.push_back({Glitch::doubled, doubled});
    // 10.3 ms of the sine never played: not a whole number of its periods.
    cases.push_back({Glitch::jump, sine([&](std::size_t i) { return i < at ? double(i) : double(i + 494); })});
    for (const Case& c : cases) {
        auto found = sineGlitches(c.samples, kRate, kFrequency, kAmplitude);
        ASSERT_EQ(found.size(), 1u) << describe(c.kind);
        EXPECT_EQ(found[0].kind, c.kind);
        EXPECT_NEAR(found[0].atMs, 1000, 6) << describe(c.kind);
    }
}

TEST(SineGlitchesTest, theRightMinusTheLeftLeavesWhatOnlyTheRightCarries) {
    Recording r;
    r.sampleRate = kRate;
    r.channels = 2;
    r.samples = {0.5f, 0.75f, -0.25f, 0.0f};
    EXPECT_EQ(channelOf(r, 0), (std::vector<float>{0.5f, -0.25f}));
    EXPECT_EQ(channelOf(r, 1, 0), (std::vector<float>{0.25f, 0.25f}));
}

}  // namespace
