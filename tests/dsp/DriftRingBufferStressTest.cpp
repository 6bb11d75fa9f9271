// One writer and one reader at different paces, the writer often overwriting: run under
// ThreadSanitizer too.
#include "dsp/DriftRingBuffer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace tessaphone::dsp {
namespace {

TEST(DriftRingBufferStressTest, ReaderSeesWholeFramesInOrderWhileTheWriterOverwrites) {
    constexpr int kChannels = 3;
    constexpr std::uint64_t kFrames = 400000;
    // The ring has 64 slots of three channels; writes of up to 37 frames and reads of up to 32
    // make overwriting common.
    DriftRingBuffer ring(64, kChannels);
    std::atomic<bool> done{false};
    std::uint64_t handedOver = 0;

    std::thread writer([&] {
        std::vector<float> block;
        std::uint64_t next = 1;
        while (next <= kFrames) {
            // Block sizes cycle from 1 to 37 frames, and all three samples of a frame carry its
            // running number from 1, so a torn frame shows channels that disagree.
            const int count = static_cast<int>(1 + next % 37);
            block.clear();
            for (int f = 0; f < count; ++f)
                for (int c = 0; c < kChannels; ++c)
                    block.push_back(static_cast<float>(next + static_cast<std::uint64_t>(f)));
            ring.write(block.data(), count);
            next += static_cast<std::uint64_t>(count);
        }
        handedOver = next - 1;
        done.store(true, std::memory_order_release);
    });

    float last = 0;
    int torn = 0, outOfOrder = 0;
    std::uint64_t received = 0;
    std::vector<float> block(32 * kChannels);
    auto consume = [&](int count) {
        ring.read(block.data(), count);
        for (int f = 0; f < count; ++f) {
            const float* frame = block.data() + f * kChannels;
            // Frame numbers start at 1, so a zero is only the silence that pads a short read.
            if (frame[0] == 0) continue;  // silence
            if (frame[1] != frame[0] || frame[2] != frame[0]) ++torn;
            // Overwritten frames may be skipped, but a number may never repeat or go backwards.
            if (frame[0] <= last) ++outOfOrder;
            last = frame[0];
            ++received;
        }
    };
    while (!done.load(std::memory_order_acquire)) consume(1 + static_cast<int>(received % 31));
    // After done, two 32-frame reads span the whole 64-slot ring, which drains it to the newest
    // frame and leaves nothing available.
    consume(32);
    consume(32);

    writer.join();
    EXPECT_EQ(torn, 0);
    EXPECT_EQ(outOfOrder, 0);
    EXPECT_GT(received, 0u);
    // handedOver was written before the release store, and join orders it before this read.
    EXPECT_EQ(ring.written(), handedOver);
    EXPECT_EQ(last, static_cast<float>(handedOver));  // the newest frame is never lost
    EXPECT_EQ(ring.available(), 0);
}

}  // namespace
}  // namespace tessaphone::dsp
