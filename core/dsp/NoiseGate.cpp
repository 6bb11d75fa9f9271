#include "dsp/NoiseGate.h"

#include <cmath>

namespace tessaphone::dsp {

void NoiseGate::advance(float rms, std::uint64_t window, float thresholdLinear, std::uint64_t holdSamples) noexcept {
    float target;
    if (rms >= thresholdLinear) {
        silentCount_ = 0;
        open_ = true;
        target = 1.0f;
    } else {
        silentCount_ += window;
        if (silentCount_ >= holdSamples) open_ = false;
        target = open_ ? 1.0f : 0.0f;
    }
    // One step toward the target without passing it; a remainder within rounding of a step lands
    // on the target, so 50 steps from 1 reach exactly 0.
    if (std::fabs(target - fadeGain_) <= kFadeStep * 1.0001f) fadeGain_ = target;
    else fadeGain_ += target > fadeGain_ ? kFadeStep : -kFadeStep;
}

void NoiseGate::process(float* samples, std::size_t count) const noexcept {
    if (passesUnchanged()) return;
    for (std::size_t i = 0; i < count; ++i) samples[i] *= fadeGain_;
}

}  // namespace tessaphone::dsp
