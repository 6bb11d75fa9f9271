// The meters of one render cycle (peak and RMS of 1024 interleaved stereo frames): one sample at a
// time in order, as a loop the compiler leaves scalar, beside the vector forms the callback uses.

#include "dsp/BlockLevel.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace {

using namespace tessaphone;

std::vector<float> block() {
    std::mt19937 random(1);
    std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
    std::vector<float> samples(2 * 1024);
    for (float& v : samples) v = noise(random);
    return samples;
}

void BM_MeterSampleBySample(benchmark::State& bench) {
    const std::vector<float> samples = block();
    for (auto _ : bench) {
        float peak = 0.0f;
        for (float v : samples) peak = std::max(peak, std::fabs(v));
        float sum = 0.0f;
        for (float v : samples) sum += v * v;
        benchmark::DoNotOptimize(peak);
        benchmark::DoNotOptimize(sum);
    }
    bench.SetItemsProcessed(std::int64_t(bench.iterations()) * std::int64_t(samples.size()));
}
BENCHMARK(BM_MeterSampleBySample);

void BM_MeterVector(benchmark::State& bench) {
    const std::vector<float> samples = block();
    for (auto _ : bench) {
        benchmark::DoNotOptimize(dsp::peakMagnitude(samples.data(), samples.size()));
        benchmark::DoNotOptimize(dsp::rootMeanSquare(samples.data(), samples.size()));
    }
    bench.SetItemsProcessed(std::int64_t(bench.iterations()) * std::int64_t(samples.size()));
}
BENCHMARK(BM_MeterVector);

}  // namespace
