// The capture's tape keeps every cycle at its place on the graph's clock, however many cycles its
// stream was not called for, and says which stretches it never heard.
#include "support/GraphClockTape.h"
#include "support/SinkCapture.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

using namespace tessaphone::testing;

namespace {

struct TapeCycle {
    // The cycle's first frame on the graph's clock, counted in frames.
    std::uint64_t position = 0;
    std::size_t frames = 0;
};

struct TapeCase {
    std::string name;
    std::size_t capacity = 4096;
    // How many missed ranges the tape can list; the "moreGaps" case sets 1.
    std::size_t missedCapacity = 16;
    std::vector<TapeCycle> cycles;
    std::size_t frames = 0;
    // Half-open [from, to) ranges counted from the first cycle. In the second case, cycles at 1000
    // and 1256 end at 1512, and the next starts at 1768, giving 512 to 768.
    std::vector<std::pair<std::size_t, std::size_t>> missed;
};

// Lets gtest print a case by its name.
void PrintTo(const TapeCase& c, std::ostream* os) { *os << c.name; }

// Each frame of a cycle holds its own position on the clock, on both channels.
std::vector<float> cycleSamples(const TapeCycle& c) {
    std::vector<float> out;
    // For example, frame 3 of cycle {1000, 256} holds 1003 on both channels.
    for (std::size_t k = 0; k < c.frames; ++k) out.insert(out.end(), 2, float(c.position + k));
    return out;
}

class GraphClockTapeTest : public ::testing::TestWithParam<TapeCase> {};

TEST_P(GraphClockTapeTest, holdsEachCycleAtItsPlaceOnTheClockAndListsTheCyclesMissed) {
    const TapeCase& c = GetParam();
    GraphClockTape tape(c.capacity, 2, c.missedCapacity);
    for (const TapeCycle& cycle : c.cycles) {
        const std::vector<float> samples = cycleSamples(cycle);
        // The time is derived from the position, so the start time of the first cycle can be
        // checked exactly.
        tape.take(cycle.position, cycle.position * 1000 + 7, samples.data(), cycle.frames);
    }
    // Every case lists at least one cycle, so front() is always valid.
    const std::uint64_t origin = c.cycles.front().position;
    EXPECT_EQ(tape.frames(), c.frames);
    EXPECT_EQ(tape.startNanoseconds(), origin * 1000 + 7) << "the time of the first cycle taken";
    std::vector<std::pair<std::size_t, std::size_t>> missed;
    for (const FrameRange& m : tape.missed()) missed.emplace_back(m.from, m.to);
    EXPECT_EQ(missed, c.missed);

    // Frame i is the clock's origin + i where a cycle placed there covered it, silence elsewhere.
    std::vector<float> expected(2 * c.frames, 0.0f);
    for (const TapeCycle& cycle : c.cycles) {
        // A cycle before the origin is dropped. In the last case {500, 256} is left out, so 512
        // frames cover 1000 to 1511.
        if (cycle.position < origin) continue;
        for (std::size_t k = 0; k < cycle.frames; ++k) {
            const std::size_t at = std::size_t(cycle.position - origin) + k;
            // Frames past the room are dropped. With a capacity of 400, the cycle at 256 fills
            // only frames 256 to 399.
            if (at < c.frames) expected[2 * at] = expected[2 * at + 1] = float(cycle.position + k);
        }
    }
    EXPECT_EQ(tape.takeSamples(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cycles, GraphClockTapeTest,
    ::testing::Values(
        TapeCase{"oneAfterAnother", 4096, 16, {{1000, 256}, {1256, 256}, {1512, 256}}, 768, {}},
        TapeCase{"aMissedCycleLeavesItsPlaceSilent", 4096, 16, {{1000, 256}, {1256, 256}, {1768, 256}}, 1024, {{512, 768}}},
        TapeCase{"gapsOfSeveralLengths",
                 4096,
                 16,
                 {{0, 128}, {256, 128}, {384, 128}, {1024, 64}},
                 1088,
                 {{128, 256}, {512, 1024}}},
        TapeCase{"aGapPastTheRoomEndsAtTheRoom", 600, 16, {{1000, 256}, {2000, 256}}, 600, {{256, 600}}},
        TapeCase{"aCycleCutAtTheRoomsEnd", 400, 16, {{0, 256}, {256, 256}}, 400, {}},
        TapeCase{"moreGapsThanRoomForThemCountTheFramesBetweenAsMissed",
                 4096,
                 1,
                 {{0, 100}, {200, 100}, {400, 100}},
                 500,
                 {{100, 400}}},
        TapeCase{"aClockThatStartsAgainBeforeTheFirstCycleIsLeftOut",
                 4096,
                 16,
                 {{1000, 256}, {500, 256}, {1256, 256}},
                 512,
                 {}}),
    [](const ::testing::TestParamInfo<TapeCase>& info) { return info.param.name; });

TEST(CapturedSoundTest, aStretchIsHeardWhenNoMissedFrameLiesInIt) {
    CapturedSound captured;
    captured.missed = {{10, 20}, {30, 40}};
    // Both ranges are half-open: 10 frames + 10 frames = 20.
    EXPECT_EQ(captured.missedFrames(), 20u);
    const struct {
        std::size_t from, to;
        bool heard;
    } cases[] = {{0, 10, true},   {0, 11, false},  {19, 20, false}, {20, 30, true},
                 {15, 35, false}, {39, 45, false}, {40, 50, true}};
    // A stretch is heard only when it misses every [from, to). So {0, 10} and {20, 30} are heard,
    // while {19, 20} is not.
    for (const auto& c : cases) EXPECT_EQ(captured.heard(c.from, c.to), c.heard) << c.from << " to " << c.to;
}

}  // namespace
