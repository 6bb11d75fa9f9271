// One render cycle of 1024 interleaved stereo frames at 48 kHz: with every stage of the chain on
// (normaliser, volume, ten-band equaliser, three-band compressor, balance, width, crossfeed,
// limiter and noise gate), and with none, where the cycle is only the copy, the meters and the
// bookkeeping every tap pays.

#include "../tests/engine/support/FullChainTap.h"
#include "engine/RenderCallback.h"
#include "platform/AudioBufferList.h"

#include <benchmark/benchmark.h>

#include <random>

namespace {

using namespace tessaphone;

void runCycles(benchmark::State& bench, std::shared_ptr<engine::TapState> state) {
    constexpr std::uint32_t frames = 1024;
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

void BM_RenderCycleEveryStage(benchmark::State& bench) { runCycles(bench, engine::testing::makeFullChainTap()); }
BENCHMARK(BM_RenderCycleEveryStage);

void BM_RenderCycleNoStage(benchmark::State& bench) {
    runCycles(bench, std::make_shared<engine::TapState>(1, 2, 3, "no-stage", 4));
}
BENCHMARK(BM_RenderCycleNoStage);

}  // namespace
