#include "dsp/DriftRingBuffer.h"

#include <algorithm>
#include <atomic>

namespace tessaphone::dsp {

// Frame data is copied through relaxed atomic accesses: an overwriting write may store into a
// slot while a read copies it. The read then discards that copy (its claim fails), but the
// accesses themselves must still be well defined.

DriftRingBuffer::DriftRingBuffer(int capacity, int channels)
    : capacity_(std::max(capacity, 1)),
      channels_(std::max(channels, 1)),
      buffer_(static_cast<size_t>(capacity_) * static_cast<size_t>(channels_), 0.0f) {}

void DriftRingBuffer::storeFrames(std::uint64_t position, const float* frames, int frameCount) noexcept {
    const auto slotCount = static_cast<std::uint64_t>(capacity_);
    const auto width = static_cast<size_t>(channels_);
    for (int f = 0; f < frameCount; ++f) {
        float* slot = buffer_.data() + static_cast<size_t>((position + static_cast<std::uint64_t>(f)) % slotCount) * width;
        const float* source = frames + static_cast<size_t>(f) * width;
        for (size_t c = 0; c < width; ++c) std::atomic_ref<float>(slot[c]).store(source[c], std::memory_order_relaxed);
    }
}

void DriftRingBuffer::loadFrames(std::uint64_t position, float* destination, int frameCount) const noexcept {
    const auto slotCount = static_cast<std::uint64_t>(capacity_);
    const auto width = static_cast<size_t>(channels_);
    float* base = const_cast<float*>(buffer_.data());
    for (int f = 0; f < frameCount; ++f) {
        float* slot = base + static_cast<size_t>((position + static_cast<std::uint64_t>(f)) % slotCount) * width;
        float* target = destination + static_cast<size_t>(f) * width;
        for (size_t c = 0; c < width; ++c) target[c] = std::atomic_ref<float>(slot[c]).load(std::memory_order_relaxed);
    }
}

void DriftRingBuffer::write(const float* frames, int frameCount) noexcept {
    if (frames == nullptr || frameCount < 1) return;
    const auto n = static_cast<std::uint64_t>(frameCount);
    const auto room = static_cast<std::uint64_t>(capacity_ - 1);
    const std::uint64_t head = writePos_.load(std::memory_order_relaxed);
    const std::uint64_t newHead = head + n;

    // Frames that this write itself overwrites again are never stored.
    const std::uint64_t skipped = n > room ? n - room : 0;

    // Give up the oldest frames first, so that no slot a read may still claim is overwritten.
    if (newHead > room) {
        const std::uint64_t minimumTail = newHead - room;
        std::uint64_t tail = readPos_.load(std::memory_order_seq_cst);
        while (tail < minimumTail && !readPos_.compare_exchange_weak(tail, minimumTail, std::memory_order_seq_cst)) {
        }
    }

    storeFrames(head + skipped, frames + static_cast<size_t>(skipped) * static_cast<size_t>(channels_),
                static_cast<int>(n - skipped));
    writePos_.store(newHead, std::memory_order_seq_cst);
    totalWritten_.fetch_add(n, std::memory_order_relaxed);
}

void DriftRingBuffer::read(float* destination, int frameCount) noexcept {
    if (destination == nullptr || frameCount < 1) return;
    const auto n = static_cast<std::uint64_t>(frameCount);
    std::uint64_t copied = 0;
    for (int attempt = 0; attempt < kReadAttempts; ++attempt) {
        std::uint64_t tail = readPos_.load(std::memory_order_seq_cst);
        const std::uint64_t head = writePos_.load(std::memory_order_seq_cst);
        const std::uint64_t used = head > tail ? head - tail : 0;
        const std::uint64_t take = std::min(n, used);
        if (take == 0) break;
        loadFrames(tail, destination, static_cast<int>(take));
        if (readPos_.compare_exchange_strong(tail, tail + take, std::memory_order_seq_cst)) {
            copied = take;
            break;
        }
    }
    std::fill(destination + static_cast<size_t>(copied) * static_cast<size_t>(channels_),
              destination + static_cast<size_t>(n) * static_cast<size_t>(channels_), 0.0f);
    totalRead_.fetch_add(n, std::memory_order_relaxed);
}

int DriftRingBuffer::available() const noexcept {
    const std::uint64_t tail = readPos_.load(std::memory_order_seq_cst);
    const std::uint64_t head = writePos_.load(std::memory_order_seq_cst);
    if (head <= tail) return 0;
    // A read racing an overwriting write may pair a stale tail with the new head.
    return static_cast<int>(std::min<std::uint64_t>(head - tail, static_cast<std::uint64_t>(capacity_ - 1)));
}

}  // namespace tessaphone::dsp
