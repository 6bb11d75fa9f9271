// The shared frame clock stepping with the level loop's pulses: on each pulse while meters want
// every frame, at the listeners' slower pace otherwise, and on its own timer when no pulse comes;
// and a listener handing its frames to a meter in C++.

#include "ui/FrameClient.h"
#include "ui/FrameListener.h"
#include "ui/FrameTicker.h"

#include "support/GuiTestApp.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTest>
#include <QTimer>

#include <vector>

#include <gtest/gtest.h>

namespace tessaphone::app {
namespace {

class FrameTickerPulseTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing::guiTestApp();
        QObject::connect(&ticker, &FrameTicker::frame, &counter, [this] { ++frames; });
    }

    FrameTicker& ticker = FrameTicker::shared();
    QObject counter;
    int frames = 0;
};

TEST_F(FrameTickerPulseTest, AtTheMetersPaceEveryPulseIsAFrame) {
    FrameListener meter;
    meter.setActive(true);
    ASSERT_EQ(ticker.interval(), FrameTicker::intervalMs);
    for (int i = 0; i < 5; ++i) ticker.pulse();
    EXPECT_EQ(frames, 5);
}

TEST_F(FrameTickerPulseTest, AtASlowerPaceAPulseIsAFrameOnceThePaceHasGone) {
    FrameListener waveform;
    waveform.setInterval(70);
    waveform.setActive(true);
    QTest::qSleep(80);
    ticker.pulse();
    EXPECT_EQ(frames, 1) << "70 ms after any frame";
    QElapsedTimer sincePulse;
    sincePulse.start();
    ticker.pulse();
    // A loaded machine may have paused this thread for the whole pace in between.
    if (sincePulse.elapsed() < 60) {
        EXPECT_EQ(frames, 1) << "a pulse right after a frame";
    }
    QTest::qSleep(80);
    ticker.pulse();
    EXPECT_EQ(frames, 2);
}

TEST_F(FrameTickerPulseTest, APulseMakesNoFrameWithoutAnActiveListenerOrInManualMode) {
    ticker.pulse();
    EXPECT_EQ(frames, 0);
    FrameListener meter;
    meter.setActive(true);
    ticker.setManual(true);
    ticker.pulse();
    ticker.setManual(false);
    EXPECT_EQ(frames, 0);
}

TEST_F(FrameTickerPulseTest, WhenThePulsesStopTheOwnTimerMakesTheFrames) {
    FrameListener meter;
    meter.setActive(true);
    ticker.pulse();
    ASSERT_EQ(frames, 1);
    QEventLoop loop;
    QObject::connect(&ticker, &FrameTicker::frame, &loop, [&] {
        if (frames >= 3) loop.quit();
    });
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_GE(frames, 3);
}

TEST_F(FrameTickerPulseTest, AListenerThatGoesInAPulsesFrameLeavesTheTickerStopped) {
    // The last meter comes to rest in the frame the pulse makes.
    FrameListener meter;
    meter.setActive(true);
    QObject::connect(&meter, &FrameListener::frame, &counter, [&] { meter.setActive(false); });
    ticker.pulse();
    ASSERT_EQ(frames, 1);
    EXPECT_FALSE(ticker.running());
    // Nothing fires afterwards: no stand-by timer is left behind.
    QEventLoop loop;
    QTimer::singleShot(100, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_EQ(frames, 1);
}

// A meter that counts what its listener hands it.
class CountingMeter : public QObject, public FrameClient {
public:
    void restartFrames(double time) override { restarts.push_back(time); }
    void advanceFrame(double time) override { advances.push_back(time); }
    std::vector<double> restarts;
    std::vector<double> advances;
};

TEST_F(FrameTickerPulseTest, AListenersTargetIsRestartedWhenItBecomesActiveAndGetsEachFrameItPasses) {
    CountingMeter meter;
    FrameListener listener;
    listener.setTarget(&meter);
    ticker.pulse();
    EXPECT_TRUE(meter.restarts.empty() && meter.advances.empty()) << "an inactive listener hands nothing on";

    listener.setActive(true);
    ASSERT_EQ(meter.restarts.size(), 1u);
    EXPECT_LE(meter.restarts[0], ticker.now()) << "at the time it became active";
    for (int i = 0; i < 3; ++i) ticker.pulse();
    ASSERT_EQ(meter.advances.size(), 3u);
    EXPECT_EQ(meter.advances.back(), ticker.time());

    listener.setActive(false);
    ticker.pulse();
    EXPECT_EQ(meter.advances.size(), 3u) << "nothing once inactive";
    listener.setActive(true);
    EXPECT_EQ(meter.restarts.size(), 2u) << "restarted each time it becomes active";
    listener.setActive(false);
}

}  // namespace
}  // namespace tessaphone::app
