#pragma once

#include <pipewire/stream.h>
#include <spa/node/io.h>

#include <cstdint>

namespace tessaphone::testing {

// Connects `stream` to be linked by the session manager, as 32-bit float front-left and
// front-right samples at `rate`, with buffers mapped and processed in its real-time thread.
// Returns what pw_stream_connect returns.
int connectFloatStereo(pw_stream* stream, pw_direction direction, std::uint32_t rate);

// Now on the monotonic clock, which the graph's clock.nsec counts in.
std::uint64_t monotonicNanoseconds();

// When the cycle after the one `clock` describes begins, on the monotonic clock: a call that ends
// later was late for it. 0 while the clock has no rate.
std::uint64_t nextCycleNanoseconds(const spa_io_clock& clock);

}  // namespace tessaphone::testing
