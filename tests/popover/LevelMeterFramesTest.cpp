// The row meter draws only what a pixel shows and needs no frames once it rests.
#include "LevelMeterBar.h"
#include "LevelMeterSmoother.h"

#include <QGuiApplication>

#include <limits>
#include <memory>

#include <gtest/gtest.h>

namespace tessaphone::app {
namespace {

// The static argc and argv outlive the application, which keeps references to them. The pointer is
// never deleted, so every test shares one instance.
QGuiApplication& application() {
    static int argc = 1;
    static char name[] = "tessaphone-popover-tests";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* app = [] {
        // The offscreen platform is set before the application is constructed, because the
        // platform is chosen during construction.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QGuiApplication(argc, argv);
    }();
    return *app;
}

TEST(LevelMeterBarFrames, RedrawsOnlyForAPixelOrATipColour) {
    application();
    LevelMeterBar bar;
    // At 100 px wide, a level change of 0.01 is one pixel.
    bar.setSize(QSizeF(100, 6));  // a bar 100 wide, no bleed
    bar.setLevel(0.3);
    struct Step {
        double level;
        bool redraws;
        const char* what;
    };
    // Pixel distance is measured from the last drawn level. After 0.303 is skipped, 0.31 still
    // redraws, because it is a full pixel from the drawn 0.3. A tip colour change or a change in
    // fill visibility redraws even within a pixel.
    const Step steps[] = {
        {0.303, false, "a third of a pixel"},
        {0.31, true, "a pixel"},
        {0.5995, true, "many pixels"},
        {0.5999, false, "under a pixel, the same green tip"},
        {0.6001, true, "under a pixel, but the tip turns amber"},
        {0.004, true, "the fill goes"},
        {0.0045, false, "still no fill"},
    };
    for (const Step& step : steps) {
        const int before = bar.redraws();
        bar.setLevel(step.level);
        // Only whether the redraw counter rose matters, not by how much.
        EXPECT_EQ(bar.redraws() > before, step.redraws) << step.what;
    }
}

// The bar takes its smoother's level at every frame through a connection (no binding), and only
// from the smoother it follows now.
TEST(LevelMeterBarFrames, FollowsItsSmootherFrameByFrame) {
    application();
    LevelMeterBar bar;
    bar.setSize(QSizeF(100, 6));
    LevelMeterSmoother first;
    auto second = std::make_unique<LevelMeterSmoother>();
    first.setPeak(0.8);
    second->setPeak(0.4);
    first.start();
    second->start();
    double now = 1;
    first.tick(now += 1.0 / 60);
    // Attaching a smoother copies its current level at once, without waiting for its next tick.
    bar.setSmoother(&first);
    EXPECT_EQ(bar.level(), first.smoothLevel()) << "its level at once";
    for (int frame = 0; frame < 5; ++frame) {
        first.tick(now += 1.0 / 60);
        second->tick(now);
        EXPECT_EQ(bar.level(), first.smoothLevel()) << frame;
    }
    // Switching smoothers drops the connection to the first, which keeps ticking below without
    // moving the bar.
    bar.setSmoother(second.get());
    EXPECT_EQ(bar.level(), second->smoothLevel());
    first.tick(now += 1.0 / 60);
    second->tick(now);
    EXPECT_EQ(bar.level(), second->smoothLevel()) << "the first one no longer moves it";
    const double left = bar.level();
    // Destroying the followed smoother clears the bar's pointer, and the bar keeps its last level.
    second.reset();
    first.tick(now += 1.0 / 60);
    EXPECT_EQ(bar.level(), left) << "its smoother gone, the bar stays";
    EXPECT_EQ(bar.smoother(), nullptr);
}

TEST(LevelMeterSmootherRest, RestsAtZeroWithNothingToRiseTo) {
    LevelMeterSmoother smoother;
    // A new smoother is at zero with nothing to rise to, so it rests. A nonzero peak alone makes
    // it want frames again.
    EXPECT_TRUE(smoother.resting());
    smoother.setPeak(0.9);
    EXPECT_FALSE(smoother.resting());
    smoother.start();
    double now = 10;
    for (int i = 0; i < 30; ++i) smoother.tick(now += 1.0 / 60);
    // Muting lets the lit level decay slowly, so more than 30 frames pass before it rests at zero.
    smoother.setMuted(true);
    EXPECT_FALSE(smoother.resting()) << "still lit";
    int frames = 0;
    while (!smoother.resting() && frames < 200) {
        smoother.tick(now += 1.0 / 60);
        ++frames;
    }
    EXPECT_EQ(smoother.smoothLevel(), 0.0);
    EXPECT_GT(frames, 30);
    smoother.setMuted(false);
    // Unmuting restores the 0.9 peak as a target, so the smoother needs frames again.
    EXPECT_FALSE(smoother.resting()) << "the peak is there again";
    // A NaN peak counts as silence, so at level zero the smoother rests.
    smoother.setPeak(std::numeric_limits<double>::quiet_NaN());
    EXPECT_TRUE(smoother.resting()) << "not a number is silence";
}

}  // namespace
}  // namespace tessaphone::app
