// Each processing stage alone on stereo 48 kHz blocks of 1024 frames (two channel calls of 1024
// samples, or one stereo call), reported as real-time factor: seconds of audio per CPU second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "dsp/CompressorProcessor.h"
#include "dsp/CrossfeedProcessor.h"
#include "dsp/DriftRingBuffer.h"
#include "dsp/EQProcessor.h"
#include "dsp/LimiterProcessor.h"
#include "dsp/NormalizationProcessor.h"
#include "dsp/StereoWidener.h"

namespace {

using namespace tessaphone::dsp;

constexpr double kRate = 48000.0;
constexpr int kFrames = 1024;

// Ten seconds of reproducible stereo noise (planar), about −12 dBFS RMS, walked block by block
// so that every block differs.
struct NoiseSource {
    NoiseSource() : left(kSamples), right(kSamples) {
        std::uint32_t state = 12345;
        auto next = [&] {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            return 0.45f * (static_cast<float>(state) / 2147483648.0f - 1.0f);
        };
        for (int k = 0; k < kSamples; ++k) {
            left[static_cast<size_t>(k)] = next();
            right[static_cast<size_t>(k)] = next();
        }
    }
    void fill(float* l, float* r) {
        std::copy_n(left.data() + at, kFrames, l);
        std::copy_n(right.data() + at, kFrames, r);
        at = (at + kFrames) % (kSamples - kFrames);
    }
    static constexpr int kSamples = 480000;
    std::vector<float> left, right;
    int at = 0;
};

void reportRealTime(benchmark::State& state) {
    state.counters["realtime_x"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kFrames / kRate, benchmark::Counter::kIsRate);
}

// Runs `work` on every block of fresh stereo noise (planar left and right).
template <typename Work>
void stereoBlocks(benchmark::State& state, Work work) {
    NoiseSource source;
    std::vector<float> l(kFrames), r(kFrames);
    for (auto _ : state) {
        source.fill(l.data(), r.data());
        work(l.data(), r.data());
        benchmark::DoNotOptimize(l.data());
        benchmark::DoNotOptimize(r.data());
    }
    reportRealTime(state);
}

template <typename Stage>
void perChannel(benchmark::State& state, Stage& stage) {
    stereoBlocks(state, [&](float* l, float* r) {
        stage.process(l, kFrames, 0);
        stage.process(r, kFrames, 1);
    });
}

void BM_CopyOnly(benchmark::State& state) {
    stereoBlocks(state, [](float*, float*) {});
}
BENCHMARK(BM_CopyOnly);

void BM_Normalizer(benchmark::State& state) {
    NormalizationProcessor stage(kRate);
    perChannel(state, stage);
}
BENCHMARK(BM_Normalizer);

void BM_EqualizerTenBands(benchmark::State& state) {
    EQProcessor stage(kRate, 2);
    stage.setAllGains(std::vector<float>{4, 3, 2, 1, -1, 1, 2, 4, 3, 2});
    perChannel(state, stage);
}
BENCHMARK(BM_EqualizerTenBands);

void BM_EqualizerThreeBands(benchmark::State& state) {
    EQProcessor stage(kRate, 2);
    stage.apply(EQPreset(3, -2, 4));
    perChannel(state, stage);
}
BENCHMARK(BM_EqualizerThreeBands);

void BM_CompressorMusic(benchmark::State& state) {
    CompressorProcessor stage(kRate, 2, 4096);
    stage.apply(CompressorPreset::music());
    perChannel(state, stage);
}
BENCHMARK(BM_CompressorMusic);

void BM_CompressorSplitOnly(benchmark::State& state) {
    CompressorProcessor stage(kRate, 2, 4096);
    const CompressorBandSettings band{0, 1.05f, 10, 100, 0, 0, DetectionMode::peak, false};
    stage.apply(CompressorPreset{{band, band, band}});  // on, yet no band compresses
    perChannel(state, stage);
}
BENCHMARK(BM_CompressorSplitOnly);

void BM_CompressorNightMode(benchmark::State& state) {
    CompressorProcessor stage(kRate, 2, 4096);
    stage.apply(CompressorPreset::nightMode());  // RMS detection, look-ahead
    perChannel(state, stage);
}
BENCHMARK(BM_CompressorNightMode);

void BM_Limiter(benchmark::State& state) {
    LimiterProcessor stage(kRate, 2);
    stage.setCeiling(-9.0f);  // limits the noise most of the time
    perChannel(state, stage);
}
BENCHMARK(BM_Limiter);

// The same noise under a ceiling it never reaches: the limiter only delays it.
void BM_LimiterUnderCeiling(benchmark::State& state) {
    LimiterProcessor stage(kRate, 2);
    stage.setCeiling(0.0f);
    perChannel(state, stage);
}
BENCHMARK(BM_LimiterUnderCeiling);

void BM_Width(benchmark::State& state) {
    stereoBlocks(state, [](float* l, float* r) { StereoWidener::processPlanar(l, r, kFrames, 1.6f); });
}
BENCHMARK(BM_Width);

void BM_Crossfeed(benchmark::State& state) {
    CrossfeedProcessor stage(kRate);
    stage.setAmount(0.4f);
    stereoBlocks(state, [&](float* l, float* r) { stage.processPlanar(l, r, kFrames); });
}
BENCHMARK(BM_Crossfeed);

void BM_DriftRingWriteRead(benchmark::State& state) {
    DriftRingBuffer ring(8192, 2);
    std::vector<float> block(2 * kFrames, 0.25f), out(2 * kFrames);
    for (auto _ : state) {
        ring.write(block.data(), kFrames);
        ring.read(out.data(), kFrames);
        benchmark::DoNotOptimize(out.data());
    }
    reportRealTime(state);
}
BENCHMARK(BM_DriftRingWriteRead);

}  // namespace
