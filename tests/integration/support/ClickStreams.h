#pragma once

#include "support/AudioHarness.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tessaphone::testing {

// Two playback streams of this process that click in lockstep: each writes an impulse whenever
// the graph clock passes a multiple of `period` frames, one on the left channel only, one on the
// right only. The right one poses as another process (`rightPid`), so that it can be tapped alone;
// a recording of the speaker then shows what the tap adds to the right one's latency.
//
// Counting their own frames instead, each clicks at every multiple of `period` frames it has
// written, as a player plays a file: a stream that was held up then plays that much later for good.
// Cycles this process itself was too late to answer (PipeWire's "client missed N wakeups": on a
// loaded machine the streams do not always miss the same ones) count as written, as a player's
// clock goes on: only cycles the graph did not ask of a stream hold it up.
class ClickStreams {
public:
    enum class Count { graphClock, ownFrames };
    ClickStreams(int rightPid, unsigned period, Count count = Count::graphClock);
    ~ClickStreams();
    ClickStreams(const ClickStreams&) = delete;
    ClickStreams& operator=(const ClickStreams&) = delete;

    bool ok() const;
    enum class Side { left, right };
    // Frames of the cycles that stream missed of its own doing (counted as written when it counts
    // its own frames; a stream on the graph clock just skips them).
    std::uint32_t missedFrames(Side side) const;
    // Calls that stream was late for of its own doing: wakeups it missed, or a call that ended
    // after the next cycle began. Either can drop a click, or play it a cycle late, whatever the
    // graph does.
    std::uint64_t lateCycles(Side side) const;
    static constexpr const char* leftName = "click-reference";
    static constexpr const char* rightName = "click-tapped";

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

// Frames of a recording at which one channel's clicks begin.
std::vector<long> clickOnsets(const Recording& r, unsigned channel);

}  // namespace tessaphone::testing
