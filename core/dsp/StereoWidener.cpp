/*
 * Applies the width mix to interleaved or planar stereo in place; both entry points use the same
 * guard and the same two gains, so their results match frame for frame.
 */
#include "dsp/StereoWidener.h"

#include <cmath>

namespace tessaphone::dsp {

namespace {

// Width 1.005 differs from 1 by 0.005 and is skipped, as are zero or negative frame counts.
bool widens(int frames, float width) {
    return frames >= 1 && frames <= StereoWidener::maxFrames && std::fabs(width - 1.0f) > 0.01f;
}

}  // namespace

void StereoWidener::process(float* interleaved, int frameCount, float width) noexcept {
    if (interleaved == nullptr || !widens(frameCount, width)) return;
    // For width 2, g1 = 1.5 and g2 = −0.5, so L=1, R=0 becomes L'=1.5, R'=−0.5.
    const float g1 = 0.5f + 0.5f * width;
    const float g2 = 0.5f - 0.5f * width;
    for (int k = 0; k < frameCount; ++k) {
        const float l = interleaved[2 * k];
        const float r = interleaved[2 * k + 1];
        interleaved[2 * k] = g1 * l + g2 * r;
        interleaved[2 * k + 1] = g1 * r + g2 * l;
    }
}

void StereoWidener::processPlanar(float* left, float* right, int count, float width) noexcept {
    if (left == nullptr || right == nullptr || !widens(count, width)) return;
    const float g1 = 0.5f + 0.5f * width;
    const float g2 = 0.5f - 0.5f * width;
    for (int k = 0; k < count; ++k) {
        const float l = left[k];
        const float r = right[k];
        left[k] = g1 * l + g2 * r;
        right[k] = g1 * r + g2 * l;
    }
}

}  // namespace tessaphone::dsp
