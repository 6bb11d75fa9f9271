// One render cycle of 1024 interleaved stereo frames at 48 kHz with every stage of the chain on:
// normaliser, volume, ten-band equaliser, three-band compressor, limiter, balance, width,
// crossfeed and noise gate.

#include "dsp/CompressorPreset.h"
#include "engine/RenderCallback.h"
#include "engine/TapState.h"
#include "platform/AudioBufferList.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>

namespace {

using namespace tessaphone;

std::shared_ptr<engine::TapState> makeFullChain()
{
    auto state = std::make_shared<engine::TapState>(1, 2, 3, "bench", 4);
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
    state->stereoWidth = 1.4f;
    state->balance = 0.2f;
    state->volume = 0.8f;
    state->noiseGateEnabled = true;
    state->noiseGateThresholdLinear = 0.0001f;
    return state;
}

void BM_RenderCycleEveryStage(benchmark::State& bench)
{
    constexpr std::uint32_t frames = 1024;
    auto state = makeFullChain();
    engine::AudioCallbackRef cell{state};
    platform::AudioBufferListStorage in(1, 2, frames);
    platform::AudioBufferListStorage out(1, 2, frames);
    std::mt19937 random(1);
    std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
    for (std::uint32_t i = 0; i < 2 * frames; ++i) in.samples(0)[i] = noise(random);

    for (auto _ : bench) {
        engine::renderCallback(&in.list(), &out.list(), &cell);
        benchmark::DoNotOptimize(out.samples(0)[0]);
        benchmark::ClobberMemory();
    }
    const double cycleSeconds = double(frames) / 48000.0;
    bench.counters["realtime_factor"] =
        benchmark::Counter(double(bench.iterations()) * cycleSeconds, benchmark::Counter::kIsRate);
    bench.SetItemsProcessed(std::int64_t(bench.iterations()) * frames);
}
BENCHMARK(BM_RenderCycleEveryStage);

}  // namespace
