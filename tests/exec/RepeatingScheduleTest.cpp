// The repeating timer's firing times: due times on the monotonic clock, whole-millisecond waits.

#include "exec/RepeatingSchedule.h"

#include <gtest/gtest.h>

namespace tessaphone::exec {
namespace {

using Clock = RepeatingSchedule::Clock;
using std::chrono::microseconds;
using std::chrono::milliseconds;

TEST(RepeatingScheduleTest, SixtyFiringsOfASixtiethTakeOneSecondWhateverTheMillisecondRounding) {
    const Clock::time_point start{};
    RepeatingSchedule schedule(start, std::chrono::duration<double>(1.0 / 60.0));
    Clock::time_point now = start;
    int totalWait = 0;
    for (int firing = 0; firing < 60; ++firing) {
        const Clock::time_point due = schedule.nextDue(now);
        const int wait = RepeatingSchedule::waitMilliseconds(now, due);
        totalWait += wait;
        now += milliseconds(wait);  // the event loop fires on the millisecond it was given
        ASSERT_GE(now, due) << "never early";
    }
    // 17 ms each would take 1020 ms; the due times keep the whole second.
    EXPECT_EQ(totalWait, 1000);
    EXPECT_LT(now - start, milliseconds(1001));
}

TEST(RepeatingScheduleTest, AFiringLateByLessThanAnIntervalKeepsTheNextOnItsDueTime) {
    const Clock::time_point start{};
    RepeatingSchedule schedule(start, std::chrono::duration<double>(0.010));
    EXPECT_EQ(schedule.nextDue(start), start + milliseconds(10));
    // The first firing ran 4 ms late: the second is still due at 20 ms.
    const Clock::time_point late = start + milliseconds(14);
    const Clock::time_point due = schedule.nextDue(late);
    EXPECT_EQ(due, start + milliseconds(20));
    EXPECT_EQ(RepeatingSchedule::waitMilliseconds(late, due), 6);
}

TEST(RepeatingScheduleTest, AStallSkipsTheMissedFiringsInsteadOfBunchingThem) {
    const Clock::time_point start{};
    RepeatingSchedule schedule(start, std::chrono::duration<double>(0.010));
    schedule.nextDue(start);
    const Clock::time_point afterStall = start + milliseconds(95);
    EXPECT_EQ(schedule.nextDue(afterStall), start + milliseconds(100));
}

TEST(RepeatingScheduleTest, EarlyFiringNeverRepeatsADueTimeAndWaitsRoundUp) {
    const Clock::time_point start{};
    RepeatingSchedule schedule(start, std::chrono::duration<double>(0.010));
    const auto first = schedule.nextDue(start);
    // A loop that fires a little early (coarse timer) must not get the same due time again.
    EXPECT_GT(schedule.nextDue(first - microseconds(300)), first);
    EXPECT_EQ(RepeatingSchedule::waitMilliseconds(start, start + microseconds(16667)), 17);
    EXPECT_EQ(RepeatingSchedule::waitMilliseconds(start + milliseconds(5), start), 0);
}

}  // namespace
}  // namespace tessaphone::exec
