#pragma once

#include "support/AudioHarness.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace tessaphone::testing {

// Records what `sinkName` plays (its monitor) from construction until stop(), keeping at most
// `maxSeconds` of sound.
//
// Unlike SinkRecording, which starts pw-record, the samples are taken in the stream's real-time
// callback in this process. pw-record hands each block to its main thread, and on a loaded machine
// that thread falls behind and the recorder drops blocks the server delivered, which the server
// counts as no xrun. Here a late recorder is a late node of the graph: the server counts it.
class SinkCapture {
public:
    SinkCapture(const std::string& sinkName, double maxSeconds);
    ~SinkCapture();
    SinkCapture(const SinkCapture&) = delete;
    SinkCapture& operator=(const SinkCapture&) = delete;

    // Frames captured so far.
    std::size_t frames() const;
    // Ends the capture and returns what it held at the call: its last frame is the sink's sound
    // of the moment stop() was called, give or take a cycle.
    Recording stop();
    // After stop(): the graph's monotonic time (clock.nsec) of the start of the cycle whose sound
    // the recording begins with; 0 when it holds none.
    std::uint64_t startNanoseconds() const { return startNanoseconds_; }

private:
    struct Stream;
    std::unique_ptr<Stream> stream_;
    std::uint64_t startNanoseconds_ = 0;
};

// Records what `sinkName` plays (its monitor) until the recording holds `seconds` of sound, or
// `seconds` + kGraphSeconds pass, with a SinkCapture.
Recording captureSink(const std::string& sinkName, double seconds);

}  // namespace tessaphone::testing
