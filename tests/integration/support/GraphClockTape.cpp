/*
 * Places each real-time cycle's samples at the offset its graph position gives from the first
 * cycle taken, and records any gap before it as a missed range. The end is published through an
 * atomic, so another thread can read how many frames are written while the callback goes on.
 */
#include "support/GraphClockTape.h"

#include <algorithm>

namespace tessaphone::testing {

GraphClockTape::GraphClockTape(std::size_t capacityFrames, unsigned channels, std::size_t missedCapacity)
    : channels_(channels),
      capacity_(capacityFrames),
      samples_(capacityFrames * channels, 0.0f),
      missedCapacity_(std::max<std::size_t>(missedCapacity, 1)) {
    missed_.reserve(missedCapacity_);
}

void GraphClockTape::take(std::uint64_t position, std::uint64_t nanoseconds, const float* samples, std::size_t frames) {
    if (frames == 0) return;
    if (!started_) {
        started_ = true;
        origin_ = position;
        startNanoseconds_ = nanoseconds;
    }
    if (position < origin_) return;
    const std::size_t end = end_.load(std::memory_order_relaxed);
    // A position past the capacity is clamped to it, so n below becomes 0 and nothing is copied,
    // though a gap up to the capacity may still be listed.
    const std::size_t at = std::size_t(std::min<std::uint64_t>(position - origin_, capacity_));
    if (at > end) {
        // The samples there are still the silence they were made with.
        if (missed_.size() < missedCapacity_) {
            missed_.push_back({end, at});
        } else {
            // With the list full, the last gap is stretched instead: if the last entry is [100,
            // 200) and a new gap runs from 300 to 500, it becomes [100, 500).
            missed_.back().to = at;
        }
    }
    const std::size_t n = std::min(frames, capacity_ - at);
    std::copy(samples, samples + n * channels_, samples_.begin() + std::ptrdiff_t(at * channels_));
    // The max keeps end from moving back when a cycle lands before frames already taken. The
    // release store pairs with the acquire load in frames().
    end_.store(std::max(end, at + n), std::memory_order_release);
}

std::vector<float> GraphClockTape::takeSamples() {
    samples_.resize(frames() * channels_);
    return std::move(samples_);
}

}  // namespace tessaphone::testing
