#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

namespace tessaphone::dsp {

// A frame ring between one writer thread and one reader thread that run at slightly different
// rates: a writer that outpaces the reader overwrites the oldest frames instead of blocking, and
// a reader that outpaces the writer gets silence for the missing frames. One slot always stays
// empty, so the ring holds at most capacity − 1 frames.
//
// Positions are kept as monotonic frame counts (slot = position mod capacity), so a moved read
// position can never be mistaken for an unmoved one. An overwriting write advances the read
// position with a compare-and-swap before it touches the old frames' slots; a read claims its
// frames with a compare-and-swap after copying them and copies again when a write has moved the
// read position meanwhile (it gives silence after a few lost races instead of spinning).
class DriftRingBuffer {
public:
    DriftRingBuffer(int capacity, int channels);

    DriftRingBuffer(const DriftRingBuffer&) = delete;
    DriftRingBuffer& operator=(const DriftRingBuffer&) = delete;

    // Writer thread: stores `frameCount` interleaved frames.
    void write(const float* frames, int frameCount) noexcept;
    // Reader thread: fills `frameCount` interleaved frames, the oldest stored ones first, then
    // silence.
    void read(float* destination, int frameCount) noexcept;

    // Frames stored and not yet read.
    int available() const noexcept;
    // Frames handed to write() / requested from read() (silence included).
    std::uint64_t written() const noexcept { return totalWritten_.load(std::memory_order_relaxed); }
    std::uint64_t readCount() const noexcept { return totalRead_.load(std::memory_order_relaxed); }

    int capacity() const noexcept { return capacity_; }
    int channels() const noexcept { return channels_; }

private:
    static constexpr int kReadAttempts = 4;

    void storeFrames(std::uint64_t position, const float* frames, int frameCount) noexcept;
    void loadFrames(std::uint64_t position, float* destination, int frameCount) const noexcept;

    int capacity_;
    int channels_;
    std::vector<float> buffer_;
    alignas(64) std::atomic<std::uint64_t> writePos_{0};
    alignas(64) std::atomic<std::uint64_t> readPos_{0};
    alignas(64) std::atomic<std::uint64_t> totalWritten_{0};
    std::atomic<std::uint64_t> totalRead_{0};
};

}  // namespace tessaphone::dsp
