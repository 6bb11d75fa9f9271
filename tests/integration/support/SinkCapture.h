#pragma once

#include "support/AudioHarness.h"

#include <string>

namespace tessaphone::testing {

// Records what `sinkName` plays (its monitor) until the recording holds `seconds` of sound, or
// `seconds` + kGraphSeconds pass.
//
// Unlike recordSink, which starts pw-record, the samples are taken in the stream's real-time
// callback in this process. pw-record hands each block to its main thread, and on a loaded machine
// that thread falls behind and the recorder drops blocks the server delivered, which the server
// counts as no xrun. Here a late recorder is a late node of the graph: the server counts it.
Recording captureSink(const std::string& sinkName, double seconds);

}  // namespace tessaphone::testing
