// The level loop runs 60 times a second while a window is shown, also while every level rests:
// such a tick must not touch the heap. Allocations made on this thread are counted while a test
// asks for it.

#include "support/PartTest.h"

#include "control/LevelMonitor.h"
#include "control/RecordingControl.h"

#include <cstdlib>
#include <new>

namespace {

thread_local bool tCounting = false;
thread_local long tAllocations = 0;

}  // namespace

// The library's other forms of new and its deletes all end in these or in free.
void* operator new(std::size_t size) {
    if (tCounting) ++tAllocations;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}

namespace tessaphone::control {
namespace {

using testing::makeApp;

// The level loop on its own, as the controller builds it.
class LevelTickAllocationTest : public testing::PartTest {
protected:
    // Allocations made by `ticks` level ticks.
    long allocationsOver(int ticks) {
        tAllocations = 0;
        tCounting = true;
        for (int i = 0; i < ticks; ++i) levels.poll();
        tCounting = false;
        return tAllocations;
    }

    RecordingControl recording{records, engine, executor};
    LevelMonitor levels{records, engine, recording, executor, clock, [](platform::ProcessID) {}};
};

TEST_F(LevelTickAllocationTest, CounterSeesAnAllocationOnThisThread) {
    tAllocations = 0;
    tCounting = true;
    int* volatile allocated = new int(1);
    tCounting = false;
    delete allocated;
    EXPECT_EQ(tAllocations, 1);
}

TEST_F(LevelTickAllocationTest, TicksWhoseLevelsRestAllocateNothing) {
    std::vector<engine::AudioApp> apps;
    std::vector<platform::ProcessID> pids;
    for (int pid = 10; pid < 18; ++pid) {
        apps.push_back(makeApp(pid, "App " + std::to_string(pid)));
        pids.push_back(pid);
    }
    listAndMarkTapped(apps, pids);
    levels.setConsoleVisible(true);
    for (auto pid : pids) engine.levels[pid] = {0.0f, 0.0f};
    levels.poll();  // the first tick may size what later ticks reuse
    // Not as far as a stall check (every 480th tick), which reads the engine's diagnostics.
    EXPECT_EQ(allocationsOver(100), 0);
}

}  // namespace
}  // namespace tessaphone::control
