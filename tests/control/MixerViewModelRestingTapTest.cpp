// A tapped process that closes its connection to the sound server between plays, but runs on,
// has not quit: its tap rests, takes its next stream with its whole record, and its record stays
// tapped. Only a process that ended is settled as a quit.

#include "support/RefreshLoopTest.h"

#include <algorithm>

namespace tessaphone::control {
namespace {

using testing::makeApp;

class RestingTapTest : public testing::RefreshLoopTest {
protected:
    // The record as the controller holds it matches the saved one it was restored from.
    void expectWholeRecord(MixerViewModel& m, platform::ProcessID pid) {
        EXPECT_FLOAT_EQ(m.volume(pid), 0.5f);
        EXPECT_EQ(m.eqPreset(pid).gains[2], 3.0f);
        ASSERT_TRUE(m.record(pid));
        EXPECT_TRUE(m.record(pid)->limiterEnabled);
        EXPECT_EQ(m.record(pid)->stereoWidth, 1.5f);
    }
};

AppSettings savedTap() {
    AppSettings s;
    s.volume = 0.5f;
    s.isTapped = true;
    s.eqPreset = dsp::EQPreset(std::vector<float>{0, 0, 3.0f});
    s.limiterEnabled = true;
    s.stereoWidth = 1.5f;
    return s;
}

TEST_F(RestingTapTest, AProcessThatLeavesTheServerButRunsKeepsItsTapUntilItEnds) {
    store->records["org.alpha"] = savedTap();
    const auto alpha = makeApp(10, "Alpha", std::string("org.alpha"));
    discovery->setRunning({10});
    auto& m = start({alpha});
    ASSERT_TRUE(m.isTapped(10));
    taps->clearCalls();
    store->saves.clear();
    platform::ScopedLogCapture logs;

    // Four plays, each followed by a pause in which the process has no connection to the server,
    // longer than the refresh loop's idle interval.
    for (int play = 0; play < 4; ++play) {
        SCOPED_TRACE(play);
        discovery->setResult(std::vector<engine::AudioApp>{});
        executor.advance(25.0);
        EXPECT_TRUE(m.isTapped(10)) << "the tap rests while the process runs";
        // Listed again by the next refresh, at most the idle interval later.
        discovery->setResult(std::vector{alpha});
        executor.advance(10.5);
        ASSERT_EQ(m.audioApps().size(), 1u);
        EXPECT_TRUE(m.isTapped(10));
        expectWholeRecord(m, 10);
    }
    EXPECT_TRUE(taps->calls.empty()) << "the engine's tap is neither removed nor made again";
    EXPECT_TRUE(store->saves.empty()) << "nothing is saved untapped";
    EXPECT_TRUE(savedAsTapped("org.alpha"));
    const auto messages = logs.sink().messages();
    EXPECT_EQ(std::count(messages.begin(), messages.end(),
                         "Tap for PID 10 rests: the process left the sound server but still runs"),
              4)
        << "told once per pause";

    // It leaves the server once more, and this time it ends: a quit, settled as always.
    discovery->setResult(std::vector<engine::AudioApp>{});
    executor.advance(12.0);
    ASSERT_TRUE(m.isTapped(10));
    discovery->setRunning({});
    executor.advance(12.0);
    EXPECT_FALSE(m.isTapped(10));
    EXPECT_EQ(callsNamed("removeTap"), std::vector<std::string>{"removeTap 10"});
    EXPECT_FALSE(savedAsTapped("org.alpha")) << "it quit: not tapped again by itself at its next launch";
    EXPECT_FLOAT_EQ(store->records.at("org.alpha").volume, 0.5f) << "its record stays for a later tap";
}

TEST_F(RestingTapTest, ANewProcessOfTheApplicationLeavesTheRestingTapAlone) {
    store->records["org.alpha"] = savedTap();
    const auto alpha = makeApp(10, "Alpha", std::string("org.alpha"));
    discovery->setRunning({10, 11});
    auto& m = start({alpha});
    ASSERT_TRUE(m.isTapped(10));
    taps->clearCalls();

    // The first process leaves the server but runs; a second one of the application plays.
    discovery->setResult(std::vector{makeApp(11, "Alpha", std::string("org.alpha"))});
    executor.advance(2.5);
    EXPECT_TRUE(m.isTapped(10)) << "a process that runs keeps its tap; it is not moved";
    ASSERT_TRUE(m.isTapped(11)) << "the new process is tapped from the saved record";
    expectWholeRecord(m, 11);
    EXPECT_TRUE(callsNamed("removeTap").empty());
    EXPECT_TRUE(savedAsTapped("org.alpha"));
}

}  // namespace
}  // namespace tessaphone::control
