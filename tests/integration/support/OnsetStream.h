#pragma once

#include <cstdint>
#include <memory>

namespace tessaphone::testing {

// A playback stream of this process posing as process `pid` (its own connection to the server),
// whose very first sample is an impulse of kOnset on both channels and whose sound after it is
// silence: a recording shows whether the first thing it played was heard, and when. It notes the
// graph's monotonic time (clock.nsec) of the cycle it first played in.
class OnsetStream {
public:
    static constexpr float kOnset = 0.9f;

    explicit OnsetStream(int pid);
    ~OnsetStream();
    OnsetStream(const OnsetStream&) = delete;
    OnsetStream& operator=(const OnsetStream&) = delete;

    bool ok() const;
    // Monotonic nanoseconds of the start of the cycle whose first sample was the impulse; 0 until
    // it has played.
    std::uint64_t onsetNanoseconds() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace tessaphone::testing
