#include "ui/MasterVolumeThrottle.h"

#include <gtest/gtest.h>

#include <vector>

using tessaphone::app::MasterVolumeThrottle;

TEST(MasterVolumeThrottle, LetsAWriteThroughOnlyMoreThan33msAfterTheLast) {
    double now = 100.0;
    MasterVolumeThrottle throttle([&] { return now; });
    struct Step {
        double at;
        bool admitted;
    };
    // Changes 0.02 s apart: every second one is written.
    const Step steps[] = {{100.00, true},  {100.02, false}, {100.04, true},  {100.06, false},
                          {100.08, true},  {100.10, false}, {100.12, true},
                          // 0.033 s after the last write is not yet enough
                          {100.12 + 0.0329, false}, {100.12 + 0.0331, true}};
    for (const Step& step : steps) {
        now = step.at;
        EXPECT_EQ(throttle.admit(), step.admitted) << step.at;
    }
}

TEST(MasterVolumeThrottle, TheLastWriteTimeOutlivesTheDrag) {
    double now = 0.0;
    MasterVolumeThrottle throttle([&] { return now; });
    EXPECT_TRUE(throttle.admit()) << "the first write of all goes through, whatever the clock reads";
    now = 0.01;
    EXPECT_FALSE(throttle.admit()) << "a new drag right after the last write still waits";
    now = 0.05;
    EXPECT_TRUE(throttle.admit()) << "and goes through once 0.033 s have passed";
}
