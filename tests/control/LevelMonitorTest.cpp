// The level loop on its own: the stall check on its timer hands a tap that never delivers to the
// re-creation it was given, counting only the time a window is shown.

#include "support/PartTest.h"

#include "control/LevelMonitor.h"
#include "control/RecordingControl.h"

namespace tessaphone::control {
namespace {

using testing::makeApp;

class LevelMonitorTest : public testing::PartTest {
protected:
    LevelMonitorTest() { listAndMarkTapped({makeApp(10, "Alpha"), makeApp(20, "Beta")}, {10, 20}); }

    RecordingControl recording{records, engine, executor};
    std::vector<platform::ProcessID> retapped;
    LevelMonitor levels{records,  engine, recording,
                        executor, clock,  [this](platform::ProcessID pid) { retapped.push_back(pid); }};
};

TEST_F(LevelMonitorTest, AStalledTapIsHandedToTheRetapAfter128SecondsOfShownWindowsOnly) {
    engine.callbackCounts[20] = 500;  // Beta runs and delivers audio: never stalled
    engine.inputPeaks[20] = 0.2f;
    // Alpha's render callback never ran.

    levels.setPopoverVisible(true);
    ASSERT_EQ(levels.timerInterval(), std::optional<double>(1.0 / 60.0));
    executor.advance(64);  // eight of the sixteen checks
    levels.setPopoverVisible(false);
    ASSERT_EQ(levels.timerInterval(), std::optional<double>(0.125));
    executor.advance(600);  // the loop runs on, slowly, and checks nothing
    EXPECT_TRUE(retapped.empty());

    levels.setConsoleVisible(true);
    executor.advance(64 - 0.5);
    EXPECT_TRUE(retapped.empty());
    executor.advance(1);
    EXPECT_EQ(retapped, (std::vector<platform::ProcessID>{10}));

    // A re-created tap is not counted again until it has delivered audio.
    executor.advance(300);
    EXPECT_EQ(retapped, (std::vector<platform::ProcessID>{10}));
}

}  // namespace
}  // namespace tessaphone::control
