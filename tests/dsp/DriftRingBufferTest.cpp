#include "dsp/DriftRingBuffer.h"

#include <gtest/gtest.h>

#include <vector>

namespace tessaphone::dsp {
namespace {

// Frames of two channels whose samples carry their frame number (k, −k).
std::vector<float> frames(int from, int count) {
    std::vector<float> out;
    for (int k = from; k < from + count; ++k) {
        out.push_back(static_cast<float>(k));
        out.push_back(static_cast<float>(-k));
    }
    return out;
}

std::vector<float> readFrames(DriftRingBuffer& ring, int count) {
    std::vector<float> out(static_cast<size_t>(count) * 2, 99.0f);
    ring.read(out.data(), count);
    return out;
}

TEST(DriftRingBufferTest, FreshRingHoldsNothingAndReadsSilence) {
    DriftRingBuffer ring(8, 2);
    EXPECT_EQ(ring.available(), 0);
    EXPECT_EQ(readFrames(ring, 3), std::vector<float>(6, 0.0f));
    EXPECT_EQ(ring.readCount(), 3u);
    EXPECT_EQ(ring.written(), 0u);
}

TEST(DriftRingBufferTest, ShortReadIsPaddedWithSilence) {
    DriftRingBuffer ring(8, 2);
    auto two = frames(1, 2);
    ring.write(two.data(), 2);
    auto expected = frames(1, 2);
    expected.resize(10, 0.0f);
    EXPECT_EQ(readFrames(ring, 5), expected);
    EXPECT_EQ(ring.available(), 0);
    EXPECT_EQ(ring.readCount(), 5u);
    // The read position moved by the two frames only: the next write is read next.
    auto next = frames(3, 1);
    ring.write(next.data(), 1);
    EXPECT_EQ(readFrames(ring, 1), frames(3, 1));
}

// Two writes with a read between them into a ring of capacity 8 (room for 7 frames); frames
// are numbered from 0 in writing order.
struct WriteCase {
    int firstWrite, readBetween, secondWrite;
    int expectedAvailable;  // after the second write
    int expectedOldest;     // number of the oldest frame left
};

class DriftRingBufferWriteTest : public ::testing::TestWithParam<WriteCase> {};

TEST_P(DriftRingBufferWriteTest, KeepsTheNewestFramesInOrder) {
    const auto c = GetParam();
    DriftRingBuffer ring(8, 2);
    auto first = frames(0, c.firstWrite);
    ring.write(first.data(), c.firstWrite);
    EXPECT_EQ(readFrames(ring, c.readBetween), frames(0, c.readBetween));
    auto second = frames(c.firstWrite, c.secondWrite);
    ring.write(second.data(), c.secondWrite);
    EXPECT_EQ(ring.available(), c.expectedAvailable);
    EXPECT_EQ(ring.written(), static_cast<std::uint64_t>(c.firstWrite + c.secondWrite));
    auto expected = frames(c.expectedOldest, c.expectedAvailable);
    expected.resize(16, 0.0f);
    EXPECT_EQ(readFrames(ring, 8), expected);
}

INSTANTIATE_TEST_SUITE_P(Writes, DriftRingBufferWriteTest,
                         ::testing::Values(WriteCase{7, 0, 0, 7, 0},    // seven frames fit
                                           WriteCase{7, 0, 1, 7, 1},    // an eighth drops the oldest
                                           WriteCase{6, 5, 5, 6, 5},    // wraps around the end without loss
                                           WriteCase{5, 0, 6, 7, 4},    // overwrites across the wrap
                                           WriteCase{0, 0, 20, 7, 13},  // one write longer than the ring
                                           WriteCase{3, 3, 0, 0, 3}));  // read empty

TEST(DriftRingBufferTest, AvailableCountsWrittenMinusRead) {
    DriftRingBuffer ring(8, 2);
    auto three = frames(0, 3);
    ring.write(three.data(), 3);
    readFrames(ring, 1);
    EXPECT_EQ(ring.available(), 2);
}

}  // namespace
}  // namespace tessaphone::dsp
