#include "ui/MasterVolumeThrottle.h"

#include <gtest/gtest.h>

namespace tessaphone::app {
namespace {

TEST(MasterVolumeThrottle, LetsAWriteThroughOnlyMoreThanTheGapAfterTheLast) {
    struct Step {
        double time;
        bool admitted;
    };
    // Times in seconds on the injected monotonic clock.
    const Step steps[] = {
        {0.0, true},                                                     // the first write always goes
        {0.010, false},   {0.033, false},                                // exactly the gap is not more than it
        {0.0331, true},   {0.050, false}, {0.100, true}, {100.0, true},  // a later drag: the time survives, long past
        {100.020, false},
    };
    double now = 0;
    MasterVolumeThrottle throttle([&now] { return now; });
    for (const Step& step : steps) {
        now = step.time;
        EXPECT_EQ(throttle.admit(), step.admitted) << step.time;
    }
}

TEST(MasterVolumeThrottle, AClockStandingStillAdmitsOnce) {
    double now = 5;
    MasterVolumeThrottle throttle([&now] { return now; });
    EXPECT_TRUE(throttle.admit());
    for (int i = 0; i < 10; ++i) EXPECT_FALSE(throttle.admit());
}

}  // namespace
}  // namespace tessaphone::app
