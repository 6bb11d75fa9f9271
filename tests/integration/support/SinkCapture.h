#pragma once

#include "support/AudioHarness.h"
#include "support/GraphClockTape.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tessaphone::testing {

// What a SinkCapture held at its stop, on the graph's clock: frame i of `sound` is what the sink
// played i frames after the start of the first cycle the capture heard. Cycles of the graph that
// the capture missed (its thread ran too late on a loaded machine) are silence in `sound` that no
// one heard, listed in `missed`: a test that looks there for sound or for silence knows nothing.
struct CapturedSound {
    Recording sound;
    std::vector<FrameRange> missed;
    // The graph's monotonic time (clock.nsec) of the start of frame 0; 0 when it holds none.
    std::uint64_t startNanoseconds = 0;

    // Whether the capture heard every frame of [from, to).
    bool heard(std::size_t from, std::size_t to) const;
    std::size_t missedFrames() const;
};

// Records what `sinkName` plays (its monitor) from construction until stop(), keeping at most
// `maxSeconds` of sound.
//
// Unlike SinkRecording, which starts pw-record, the samples are taken in the stream's real-time
// callback in this process. pw-record hands each block to its main thread, and on a loaded machine
// that thread falls behind and the recorder drops blocks the server delivered, which the server
// counts as no xrun. Here a late recorder is a late node of the graph: the server counts it, and
// the capture places each block by the graph's clock, so that the cycles it missed stay in their
// place as known gaps instead of pulling every later sound earlier.
class SinkCapture {
public:
    SinkCapture(const std::string& sinkName, double maxSeconds);
    ~SinkCapture();
    SinkCapture(const SinkCapture&) = delete;
    SinkCapture& operator=(const SinkCapture&) = delete;

    // Frames of graph time captured so far, the missed cycles among them included.
    std::size_t frames() const;
    // Holds up the capture's real-time thread for `pause` after its next block, as a loaded
    // machine does: the graph goes on and the capture misses the cycles of that time.
    void stallOnce(std::chrono::milliseconds pause);
    // Ends the capture and returns what it held at the call: its last frame is the sink's sound
    // of the moment stop() was called, give or take a cycle.
    CapturedSound stop();

private:
    struct Stream;
    std::unique_ptr<Stream> stream_;
};

// Records what `sinkName` plays (its monitor) until the capture holds `seconds` of graph time, or
// `seconds` + kGraphSeconds pass, with a SinkCapture.
CapturedSound captureSink(const std::string& sinkName, double seconds);

}  // namespace tessaphone::testing
