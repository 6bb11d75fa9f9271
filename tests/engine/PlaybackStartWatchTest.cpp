/*
 * Runs PlaybackStartWatch against simulated processes and counts the notices its callback delivers
 * on the executor's main queue. A notice is expected for each new process and for each process
 * whose output starts. Processes present when the watch is made, output that stops and processes
 * that go give none. The second test checks that each process's listener is released when the
 * process goes, and that every listener is released when the watch is destroyed.
 */
#include "engine/PlaybackStartWatch.h"
#include "platform/VirtualExecutor.h"
#include "platform/sim/SimulatedAudioSystem.h"

#include <gtest/gtest.h>

#include <memory>

using namespace tessaphone::engine;
using namespace tessaphone::platform;

namespace {

struct PlaybackStartWatchTest : ::testing::Test {
    std::unique_ptr<PlaybackStartWatch> watch() {
        // Each watch posts its notices to executor.main(); take() runs that queue to idle before
        // reading the count.
        return std::make_unique<PlaybackStartWatch>(audio, executor.main(), [this] { ++notices; });
    }
    // Notices delivered since the last call.
    int take() {
        executor.runUntilIdle();
        // Returns the count and resets it to zero, so each call sees only notices delivered since
        // the last one.
        return std::exchange(notices, 0);
    }

    VirtualExecutor executor;
    SimulatedAudioSystem audio{executor};
    int notices = 0;
};

}  // namespace

TEST_F(PlaybackStartWatchTest, NewProcessesAndOutputThatStartsAreNoticedNothingElse) {
    const AudioObjectID listedBefore = audio.addProcess(10, /*runningOutput=*/false);
    // The process is added and settled before the watch exists, so the watch finds it already
    // listed.
    executor.runUntilIdle();
    auto w = watch();
    EXPECT_EQ(take(), 0) << "what is listed at the start is no news";

    const AudioObjectID silent = audio.addProcess(20, /*runningOutput=*/false);
    EXPECT_EQ(take(), 1) << "a new process object";
    audio.setProcessRunningOutput(silent, true);
    EXPECT_EQ(take(), 1) << "its output starts";
    audio.setProcessRunningOutput(listedBefore, true);
    EXPECT_EQ(take(), 1) << "one listed before starts";

    audio.setProcessRunningOutput(silent, false);
    audio.removeProcess(listedBefore);
    EXPECT_EQ(take(), 0) << "output that stops and processes that go";
}

TEST_F(PlaybackStartWatchTest, WatchesOnlyListedProcessesAndLetsGoOfEverythingAtTheEnd) {
    const std::size_t before = audio.listenerCount();
    auto w = watch();
    // Fifty add-and-remove rounds; if the listener on a process outlived its removal, the count
    // checked below would grow with each round.
    for (int round = 0; round < 50; ++round) {
        const AudioObjectID process = audio.addProcess(100 + round);
        executor.runUntilIdle();
        audio.removeProcess(process);
        executor.runUntilIdle();
    }
    EXPECT_EQ(audio.listenerCount(), before + 1) << "only the process list is still watched";
    const AudioObjectID last = audio.addProcess(1000, false);
    // take() has not run since the loop, so the count is 50 from the rounds plus 1 for this
    // process.
    EXPECT_EQ(take(), 51) << "each new process once";
    // Destroying the watch releases the process-list listener; the output start and new process
    // that follow must reach nothing.
    w.reset();
    EXPECT_EQ(audio.listenerCount(), before);
    audio.setProcessRunningOutput(last, true);
    audio.addProcess(1001);
    EXPECT_EQ(take(), 0) << "a watch that is gone hears nothing";
}
