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

TEST(DriftRingBufferTest, HoldsOneFrameLessThanItsCapacity) {
    DriftRingBuffer ring(8, 2);
    auto seven = frames(1, 7);
    ring.write(seven.data(), 7);
    EXPECT_EQ(ring.available(), 7);
    auto eighth = frames(8, 1);
    ring.write(eighth.data(), 1);
    EXPECT_EQ(ring.available(), 7);
    EXPECT_EQ(ring.written(), 8u);
    EXPECT_EQ(readFrames(ring, 7), frames(2, 7));  // frame 1, the oldest, was given up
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

TEST(DriftRingBufferTest, WritesAndReadsKeepOrderAcrossTheWrap) {
    DriftRingBuffer ring(8, 2);
    auto first = frames(0, 6);
    ring.write(first.data(), 6);
    EXPECT_EQ(readFrames(ring, 5), frames(0, 5));
    auto wrapping = frames(6, 5);  // slots 6, 7, 0, 1, 2
    ring.write(wrapping.data(), 5);
    EXPECT_EQ(ring.available(), 6);
    EXPECT_EQ(readFrames(ring, 6), frames(5, 6));
}

TEST(DriftRingBufferTest, OverwritingAcrossTheWrapKeepsTheNewestFramesInOrder) {
    DriftRingBuffer ring(8, 2);
    auto first = frames(0, 5);
    ring.write(first.data(), 5);
    auto second = frames(5, 6);  // 11 frames into room for 7: the 4 oldest go
    ring.write(second.data(), 6);
    EXPECT_EQ(ring.available(), 7);
    EXPECT_EQ(readFrames(ring, 7), frames(4, 7));
}

TEST(DriftRingBufferTest, OneWriteLongerThanTheRingKeepsItsLastFrames) {
    DriftRingBuffer ring(8, 2);
    auto many = frames(0, 20);
    ring.write(many.data(), 20);
    EXPECT_EQ(ring.available(), 7);
    EXPECT_EQ(ring.written(), 20u);
    EXPECT_EQ(readFrames(ring, 8), [] {
        auto expected = frames(13, 7);
        expected.resize(16, 0.0f);
        return expected;
    }());
}

TEST(DriftRingBufferTest, AvailableCountsWrittenMinusRead) {
    DriftRingBuffer ring(8, 2);
    auto three = frames(0, 3);
    ring.write(three.data(), 3);
    readFrames(ring, 1);
    EXPECT_EQ(ring.available(), 2);
}

}  // namespace
}  // namespace tessaphone::dsp
