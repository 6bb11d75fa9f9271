#pragma once

#include "dsp/CompressorPreset.h"
#include "engine/TapState.h"

#include <memory>

namespace tessaphone::engine::testing {

// A tap record at 48 kHz with every stage of the chain created and active, as the tap manager
// builds them: equaliser, compressor, limiter, normaliser, crossfeed, width, balance, volume
// and noise gate.
inline std::shared_ptr<TapState> makeFullChainTap() {
    auto state = std::make_shared<TapState>(1, 2, 3, "full-chain", 4);
    state->eqProcessor.publish(std::make_unique<dsp::EQProcessor>(48000.0, 2));
    for (int band = 0; band < 10; ++band) state->eqProcessor.current()->setGain(band, float(band % 5) * 2.0f - 4.0f);
    auto compressor = std::make_unique<dsp::CompressorProcessor>(48000.0, 2, 4096);
    compressor->apply(dsp::CompressorPreset::broadcast());
    state->compressor.publish(std::move(compressor));
    state->limiter.publish(std::make_unique<dsp::LimiterProcessor>(48000.0, 2));
    state->limiterEnabled = true;
    state->normalizer.publish(std::make_unique<dsp::NormalizationProcessor>(48000.0));
    state->normalizationEnabled = true;
    auto crossfeed = std::make_unique<dsp::CrossfeedProcessor>(48000.0);
    crossfeed->setAmount(0.5f);
    state->crossfeed.publish(std::move(crossfeed));
    state->stereoWidth = 1.5f;
    state->balance = 0.2f;
    state->volume = 0.8f;
    state->noiseGateEnabled = true;
    state->noiseGateThresholdLinear = 0.0001f;
    return state;
}

}  // namespace tessaphone::engine::testing
