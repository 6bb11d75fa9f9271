/*
 * Checks the small rules behind the popover against fixed inputs: the section an application falls
 * in from its playing state and last activity, the animated waveform bar heights and how often
 * they are redrawn, the master speaker symbol for a stored volume, and the wording of the
 * application count. Most tests are tables of named cases compared with literal expected values.
 * Those literals fix the boundaries the rules must keep.
 */
#include "PopoverRules.h"
#include "WaveformPacer.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tessaphone::app;

TEST(PopoverRules, SectionOfAnApplication) {
    // A fixed clock in seconds. Each case gives its last activity relative to it, so the 60 s
    // boundary is tested without real time passing.
    const double now = 1'800'000'000;
    struct Case {
        const char* name;
        bool playing;
        std::optional<double> lastActive;
        AppSection section;
    };
    const Case cases[] = {
        {"playing, never active", true, std::nullopt, AppSection::playing},
        {"playing wins over a recent activity", true, now - 5, AppSection::playing},
        {"stopped 59 s ago", false, now - 59, AppSection::recentlyActive},
        {"stopped 59.999 s ago", false, now - 59.999, AppSection::recentlyActive},
        {"stopped exactly 60 s ago", false, now - 60, AppSection::idle},
        {"stopped 61 s ago", false, now - 61, AppSection::idle},
        {"never active", false, std::nullopt, AppSection::idle},
    };
    // The 60 s boundary is exclusive: now − 59.999 still counts as recently active, while now − 60
    // is already idle. Playing overrides any last activity.
    for (const Case& c : cases) EXPECT_EQ(appSection(c.playing, c.lastActive, now), c.section) << c.name;
    EXPECT_EQ(sectionTitle(AppSection::recentlyActive), "Recently Active");
    EXPECT_EQ(sectionTitle(AppSection::recentlyActive).toUpper(), "RECENTLY ACTIVE");
}

TEST(PopoverRules, WaveformBarHeights) {
    // Expected heights at t = 0 follow 3 + 8·|sin(phase)|, with phases 0, 1.5, 3.0 and 4.5 for
    // bars 0 to 3, so bar 0 sits on the 3.0 floor.
    const double atZero[] = {3.0, 3 + 8 * std::abs(std::sin(1.5)), 3 + 8 * std::abs(std::sin(3.0)),
                             3 + 8 * std::abs(std::sin(4.5))};
    // The same heights rounded so a reader can see them, for example 3 + 8·|sin 1.5| ≈ 3 + 8·0.997
    // ≈ 11.0 and 3 + 8·|sin 3.0| ≈ 4.1.
    const double rounded[] = {3.0, 11.0, 4.1, 10.8};
    for (int i = 0; i < 4; ++i) {
        EXPECT_DOUBLE_EQ(waveformBarHeight(i, 0), atZero[i]) << i;
        EXPECT_NEAR(waveformBarHeight(i, 0), rounded[i], 0.05) << i;
    }
    // Each bar swings at its own speed: bar 2 at 2.8 rad/s.
    EXPECT_DOUBLE_EQ(waveformBarHeight(2, 0.5), std::abs(std::sin(3.0 + 1.4)) * 8 + 3);
    // Sampling ten seconds at an uneven 0.37 s step checks that every bar stays within the 3 to 11
    // range that a base of 3 plus an amplitude of 8 allows.
    for (double t = 0; t < 10; t += 0.37)
        for (int i = 0; i < 4; ++i) {
            EXPECT_GE(waveformBarHeight(i, t), 3.0);
            EXPECT_LE(waveformBarHeight(i, t), 11.0);
        }
}

TEST(PopoverRules, WaveformRedrawsAtMostFifteenTimesASecond) {
    struct Case {
        const char* name;
        double frameRate;
        int expected;  // redraws in the first second, the frame at 0 included
    };
    // At 60, 144 and 30 Hz the pacer holds to 15 redraws. At 30 Hz that is every second frame,
    // since frames 1/30 s apart are closer than 1/15 s. At 10 Hz each frame is already further
    // apart than 1/15 s, so all 10 count.
    const Case cases[] = {{"60 Hz", 60, 15}, {"144 Hz", 144, 15}, {"30 Hz", 30, 15}, {"10 Hz", 10, 10}};
    for (const Case& c : cases) {
        WaveformPacer pacer;
        // Frames arrive at frame/frameRate while that time is below one second. The 1e-9 margin
        // keeps rounding from letting in a frame at 1.0 s.
        for (int frame = 0; frame / c.frameRate < 1.0 - 1e-9; ++frame) pacer.frame(frame / c.frameRate);
        EXPECT_EQ(pacer.updates(), c.expected) << c.name;
    }
    WaveformPacer pacer;
    pacer.frame(5.0);
    pacer.frame(5.05);
    EXPECT_DOUBLE_EQ(pacer.time(), 5.0) << "too soon: the bars stay";
    // 5.07 is 0.07 s after the redraw at 5.0, past 1/15 ≈ 0.0667 s, so it redraws. The gap is
    // measured from the last redraw and not from the skipped frame at 5.05, which was only 0.02 s
    // earlier.
    pacer.frame(5.07);
    EXPECT_DOUBLE_EQ(pacer.time(), 5.07);
}

TEST(PopoverRules, MasterSpeakerSymbolOnTheStoredValue) {
    struct Case {
        float volume;
        const char* symbol;
    };
    // 0.33 and 0.66 are inclusive lower bounds of their symbols. Only exactly zero shows the
    // slashed speaker; 0.001 already shows one wave.
    const Case cases[] = {
        {0.0f, "speaker.slash.fill"},   {0.001f, "speaker.wave.1.fill"}, {0.329f, "speaker.wave.1.fill"},
        {0.33f, "speaker.wave.2.fill"}, {0.659f, "speaker.wave.2.fill"}, {0.66f, "speaker.wave.3.fill"},
        {1.0f, "speaker.wave.3.fill"},
    };
    for (const Case& c : cases) EXPECT_EQ(masterSpeakerSymbol(c.volume), c.symbol) << c.volume;
}

TEST(PopoverRules, ApplicationCount) {
    // Only a count of exactly 1 takes the singular; zero takes the plural.
    EXPECT_EQ(appCountText(0), "0 apps");
    EXPECT_EQ(appCountText(1), "1 app");
    EXPECT_EQ(appCountText(2), "2 apps");
    EXPECT_EQ(appCountText(11), "11 apps");
}
