#pragma once

// The processing chain of one tapped stereo application, as the render callback runs it on one
// interleaved buffer: split into channels, per channel the loudness normaliser, volume, ten-band
// equaliser and three-band compressor, interleave again, width and crossfeed, then per channel
// the limiter.

#include <algorithm>
#include <vector>

#include "dsp/CompressorProcessor.h"
#include "dsp/CrossfeedProcessor.h"
#include "dsp/EQProcessor.h"
#include "dsp/LimiterProcessor.h"
#include "dsp/NormalizationProcessor.h"
#include "dsp/StereoWidener.h"

namespace tessaphone::bench {

class DspChain {
public:
    static constexpr int maxFrames = 4096;

    explicit DspChain(double sampleRate)
        : normalizer(sampleRate),
          eq(sampleRate, 2),
          compressor(sampleRate, 2, maxFrames),
          limiter(sampleRate, 2),
          crossfeed(sampleRate),
          left(maxFrames),
          right(maxFrames) {
        eq.setAllGains(std::vector<float>{4, 3, 2, 1, -1, 1, 2, 4, 3, 2});
        compressor.apply(dsp::CompressorPreset::music());
        crossfeed.setAmount(0.3f);
    }

    // One callback's worth of interleaved stereo, at most maxFrames frames.
    void process(float* interleaved, int frames) {
        deinterleave(interleaved, frames);
        float* channels[2] = {left.data(), right.data()};
        for (int c = 0; c < 2; ++c) {
            float* samples = channels[c];
            normalizer.process(samples, frames, c);
            for (int k = 0; k < frames; ++k) samples[k] *= volume;
            eq.process(samples, frames, c);
            compressor.process(samples, frames, c);
        }
        interleave(interleaved, frames);
        dsp::StereoWidener::process(interleaved, frames, width);
        crossfeed.processInterleaved(interleaved, frames);
        deinterleave(interleaved, frames);
        limiter.process(left.data(), frames, 0);
        limiter.process(right.data(), frames, 1);
        interleave(interleaved, frames);
    }

    dsp::NormalizationProcessor normalizer;
    float volume = 0.8f;
    dsp::EQProcessor eq;
    dsp::CompressorProcessor compressor;
    dsp::LimiterProcessor limiter;
    float width = 1.5f;
    dsp::CrossfeedProcessor crossfeed;

private:
    void deinterleave(const float* interleaved, int frames) {
        for (int k = 0; k < frames; ++k) {
            left[static_cast<size_t>(k)] = interleaved[2 * k];
            right[static_cast<size_t>(k)] = interleaved[2 * k + 1];
        }
    }
    void interleave(float* interleaved, int frames) const {
        for (int k = 0; k < frames; ++k) {
            interleaved[2 * k] = left[static_cast<size_t>(k)];
            interleaved[2 * k + 1] = right[static_cast<size_t>(k)];
        }
    }

    std::vector<float> left, right;
};

}  // namespace tessaphone::bench
