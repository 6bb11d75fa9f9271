// The whole chain of one tapped stereo application (normaliser, volume, ten-band equaliser,
// three-band compressor, width, crossfeed, limiter) on 48 kHz blocks of 1024 frames, reported
// as real-time factor: seconds of audio per CPU second.
//
// With TESSAPHONE_CHAIN_INPUT naming a file of raw interleaved stereo 32-bit floats, it also
// registers BM_ChainOverFile, which streams the whole file through the chain once (bench/
// compare-ffmpeg uses it to compare with FFmpeg on the same audio).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "DspChain.h"

namespace {

constexpr double kRate = 48000.0;
constexpr int kFrames = 1024;

std::vector<float> stereoNoise(int frames) {
    std::vector<float> out(static_cast<size_t>(frames) * 2);
    std::uint32_t state = 777;
    for (auto& v : out) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        v = 0.45f * (static_cast<float>(state) / 2147483648.0f - 1.0f);
    }
    return out;
}

void BM_Chain(benchmark::State& state) {
    tessaphone::bench::DspChain chain(kRate);
    const auto source = stereoNoise(480000);
    std::vector<float> block(2 * kFrames);
    size_t at = 0;
    for (auto _ : state) {
        std::copy_n(source.data() + at, block.size(), block.data());
        at = (at + block.size()) % (source.size() - block.size());
        chain.process(block.data(), kFrames);
        benchmark::DoNotOptimize(block.data());
    }
    state.counters["realtime_x"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kFrames / kRate, benchmark::Counter::kIsRate);
    // Share of one core that one tapped application takes: 100 / real-time factor.
}
BENCHMARK(BM_Chain);

// Streams the file through the chain block by block, reading included, as FFmpeg does.
void BM_ChainOverFile(benchmark::State& state, const std::string& path) {
    std::vector<float> block(2 * kFrames);
    double seconds = 0;
    for (auto _ : state) {
        tessaphone::bench::DspChain chain(kRate);
        std::ifstream file(path, std::ios::binary);
        std::int64_t frames = 0;
        while (file) {
            file.read(reinterpret_cast<char*>(block.data()), static_cast<std::streamsize>(block.size() * sizeof(float)));
            const auto got = static_cast<int>(file.gcount() / static_cast<std::streamsize>(2 * sizeof(float)));
            if (got == 0) break;
            chain.process(block.data(), got);
            benchmark::DoNotOptimize(block.data());
            frames += got;
        }
        seconds = static_cast<double>(frames) / kRate;
    }
    state.counters["audio_seconds"] = seconds;
}

const bool kFileBenchmarkRegistered = [] {
    const char* path = std::getenv("TESSAPHONE_CHAIN_INPUT");
    if (path == nullptr) return false;
    benchmark::RegisterBenchmark("BM_ChainOverFile", BM_ChainOverFile, std::string(path))
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
    return true;
}();

}  // namespace
