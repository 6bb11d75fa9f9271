#pragma once

#include "support/AudioHarness.h"

#include <vector>

namespace tessaphone::testing {

// The least-squares fit a·sin(w·k) + b·cos(w·k) of `length` samples from `start` (k counts from
// the first sample of `samples`).
struct SineFit {
    double a = 0;
    double b = 0;
    double amplitude() const;
    double phase() const;
};
SineFit fitSine(const std::vector<float>& samples, std::size_t start, std::size_t length, double w);

// Where a recorded sine of known frequency and amplitude is not heard as it was played:
// silent, twice as loud (played on two paths at once), or shifted in time (samples skipped or
// repeated, seen as a jump of its phase).
enum class Glitch { silence, doubled, jump };

struct GlitchStretch {
    Glitch kind = Glitch::silence;
    double atMs = 0;  // from the start of the recording
    double lengthMs = 0;
};

// The glitches of `samples` (one channel) between the sine's first and last sound, found by a
// least-squares fit of the sine to every 5 ms window, 1 ms apart. `heardMs` gets the time
// between that first and last sound.
std::vector<GlitchStretch> sineGlitches(const std::vector<float>& samples, double sampleRate, double frequency,
                                        double amplitude, double* heardMs = nullptr);

// One channel of a recording; `minus` is subtracted from it when given (a sine played alike on
// both channels cancels, leaving what only `channel` carries).
std::vector<float> channelOf(const Recording& r, unsigned channel, int minus = -1);

const char* describe(Glitch kind);

}  // namespace tessaphone::testing
