#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tessaphone::testing {

// Frames [from, to) of a recording.
struct FrameRange {
    std::size_t from = 0;
    std::size_t to = 0;
};

// Sound laid out on the graph's clock: each cycle's frames go where the clock puts them, counted
// from the first cycle taken. A cycle that was never handed over (its process was not called on a
// loaded machine, its buffer went by) leaves its place silent and is listed as missed, so that
// every frame after it stays at its time and the silence is not taken for one the sink played.
//
// One writer (the stream's real-time callback) takes cycles; frames() may be read meanwhile from
// any thread; the rest is read once the writer has stopped. Nothing is allocated while taking.
class GraphClockTape {
public:
    GraphClockTape(std::size_t capacityFrames, unsigned channels, std::size_t missedCapacity = 4096);

    // The cycle that begins at `position` on the graph's clock (in frames of the tape's rate) and
    // at the monotonic time `nanoseconds`, with `frames` interleaved frames. A cycle placed before
    // the first one (a clock that started again) has no place and is left out; sound past the
    // capacity is left out.
    void take(std::uint64_t position, std::uint64_t nanoseconds, const float* samples, std::size_t frames);

    // Frames of graph time from the first cycle's start to the end of the last one taken.
    std::size_t frames() const { return end_.load(std::memory_order_acquire); }

    // After the writer stopped. The monotonic time of frame 0 (0 while nothing was taken).
    std::uint64_t startNanoseconds() const { return startNanoseconds_; }
    // The cycles missed between those taken, in order. Should there be more stretches than the
    // room made for them, the last one grows over the frames heard in between: they count as missed
    // rather than a missed one as heard.
    const std::vector<FrameRange>& missed() const { return missed_; }
    // The first frames() frames, moved out.
    std::vector<float> takeSamples();

private:
    unsigned channels_;
    std::size_t capacity_;
    std::vector<float> samples_;
    std::vector<FrameRange> missed_;
    std::size_t missedCapacity_;
    bool started_ = false;
    std::uint64_t origin_ = 0;
    std::uint64_t startNanoseconds_ = 0;
    std::atomic<std::size_t> end_{0};
};

}  // namespace tessaphone::testing
