/*
 * Tests when a ParameterHandoff frees the blocks it replaces. If no RenderCycle is running it
 * frees them at once; otherwise it waits until the cycle that may have read them has ended.
 * collect frees what no running cycle can still read and returns how many blocks still wait. Each
 * Block bumps a shared counter on destruction so the tests can count frees.
 */
#include "dsp/ParameterHandoff.h"

#include <gtest/gtest.h>

#include <memory>

namespace tessaphone::dsp {
namespace {

// A block that counts its own destruction.
struct Block {
    Block(int value, int* freed) : value(value), freed(freed) {}
    Block(const Block&) = delete;
    ~Block() { ++*freed; }
    int value;
    int* freed;
};

class ParameterHandoffTest : public ::testing::Test {
protected:
    // Every block points at the fixture's freed counter, which outlives each handoff made in a
    // test.
    std::unique_ptr<const Block> block(int value) { return std::make_unique<const Block>(value, &freed); }

    int freed = 0;
    RenderCycle cycle;
};

TEST_F(ParameterHandoffTest, BlockReplacedBetweenCyclesIsFreedAtOnce) {
    ParameterHandoff<const Block> handoff(cycle, block(1));
    {
        RenderCycle::Scope scope(cycle);
        EXPECT_EQ(handoff.get()->value, 1);
    }
    handoff.publish(block(2));
    EXPECT_EQ(freed, 1);
    EXPECT_EQ(handoff.pendingCount(), 0u);
    EXPECT_EQ(handoff.current()->value, 2);
}

TEST_F(ParameterHandoffTest, BlockReplacedDuringACycleLivesUntilThatCycleEnds) {
    ParameterHandoff<const Block> handoff(cycle, block(1));
    cycle.begin();
    const Block* seen = handoff.get();
    handoff.publish(block(2));
    handoff.publish(block(3));
    EXPECT_EQ(freed, 0);
    // Both replaced blocks wait, because the cycle that began before the exchanges may still be
    // reading block 1 and block 2 was retired under that same cycle.
    EXPECT_EQ(handoff.pendingCount(), 2u);
    EXPECT_EQ(seen->value, 1);           // still readable by the running cycle
    EXPECT_EQ(handoff.get()->value, 3);  // a fresh read sees the newest block
    EXPECT_EQ(handoff.collect(), 2u);
    cycle.end();
    EXPECT_EQ(handoff.collect(), 0u);
    EXPECT_EQ(freed, 2);
}

TEST_F(ParameterHandoffTest, CycleThatBeganAfterTheExchangeReleasesTheOldBlock) {
    ParameterHandoff<const Block> handoff(cycle, block(1));
    cycle.begin();
    handoff.publish(block(2));
    cycle.end();
    // Only cycles begun before the exchange hold back the old block, so collect frees it even
    // though a cycle is running now.
    cycle.begin();  // the render thread is busy again, but with the new block
    EXPECT_EQ(handoff.collect(), 0u);
    EXPECT_EQ(freed, 1);
    cycle.end();
}

TEST_F(ParameterHandoffTest, EmptyPublishWithdrawsAndDestructionFreesEverything) {
    {
        ParameterHandoff<const Block> handoff(cycle);
        EXPECT_EQ(handoff.get(), nullptr);
        handoff.publish(block(1));
        cycle.begin();
        handoff.publish(nullptr);
        EXPECT_EQ(handoff.get(), nullptr);
        EXPECT_EQ(freed, 0);
        cycle.end();
        handoff.publish(block(2));
        EXPECT_EQ(freed, 1);
    }
    // Destroying the handoff frees the block it still held.
    EXPECT_EQ(freed, 2);
}

TEST(RenderCycleTest, CountsCompletedCycles) {
    RenderCycle cycle;
    EXPECT_FALSE(cycle.inCycle());
    {
        RenderCycle::Scope scope(cycle);
        EXPECT_TRUE(cycle.inCycle());
        const auto mark = cycle.mark();
        EXPECT_FALSE(cycle.isPast(mark));
    }
    EXPECT_EQ(cycle.completedCycles(), 1u);
}

}  // namespace
}  // namespace tessaphone::dsp
