// Recorder throughput: the file writers (encoding and disk) as a real-time factor, the whole
// record path (producer, drain, file) and the cost of one producer call on the real-time thread.

#include "engine/AudioFileWriter.h"
#include "engine/AudioRecorder.h"

#include "platform/Log.h"
#include "platform/VirtualClock.h"
#include "platform/VirtualExecutor.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <numbers>
#include <vector>

using namespace tessaphone;
using namespace tessaphone::engine;
namespace fs = std::filesystem;

namespace {

constexpr double kRate = 48000;
constexpr int kChannels = 2;
// Each iteration writes this much audio. The realtime_factor counter is therefore seconds of audio
// per measured second.
constexpr std::int64_t kSecondsPerIteration = 10;

fs::path benchDirectory() {
    // Made once per process. mkdtemp fills in the XXXXXX in place, which is why it gets the
    // mutable buffer of a std::string.
    static const fs::path path = [] {
        std::string pattern = (fs::temp_directory_path() / "recorder-bench-XXXXXX").string();
        return fs::path(::mkdtemp(pattern.data()));
    }();
    return path;
}

// Music-like test signal: two detuned tones and some noise, per channel.
std::vector<std::vector<float>> makeSignal(std::int64_t frames) {
    std::vector<std::vector<float>> planes(kChannels, std::vector<float>(static_cast<std::size_t>(frames)));
    // A fixed seed and a linear congruential step make every run produce the same signal.
    std::uint32_t seed = 7;
    // The seed carries on from one channel into the next, so the two channels get different noise.
    for (int c = 0; c < kChannels; ++c) {
        for (std::int64_t k = 0; k < frames; ++k) {
            seed = seed * 1664525u + 1013904223u;
            const double t = static_cast<double>(k) / kRate;
            // Reading the state as signed and dividing by 2³¹ gives noise in −1…1. Together with
            // the amplitudes 0.3 and 0.2 on the tones, this keeps every sample within ±0.55.
            const double noise = static_cast<double>(static_cast<std::int32_t>(seed)) / 2147483648.0;
            planes[c][static_cast<std::size_t>(k)] =
                static_cast<float>(0.3 * std::sin(2 * std::numbers::pi * (220 + c) * t) +
                                   0.2 * std::sin(2 * std::numbers::pi * 3150 * t) + 0.05 * noise);
        }
    }
    return planes;
}

// One iteration writes ten seconds in steps of 24,000 frames, as the drain does.
void writerRealTimeFactor(benchmark::State& state, RecordingFormat format) {
    // The signal is only one step long and is written again at every step.
    const std::int64_t step = AudioRecorder::maxFramesPerDrain;
    const auto signal = makeSignal(step);
    const float* pointers[kChannels] = {signal[0].data(), signal[1].data()};
    const fs::path path = benchDirectory() / ("writer." + fileExtension(format));
    for (auto _ : state) {
        // Every iteration truncates and rewrites the same path.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        std::string error;
        auto writer = AudioFileWriter::open(format, fd, kRate, kChannels, error);
        if (!writer) {
            state.SkipWithError(error.c_str());
            break;
        }
        // 10 × 48,000 = 480,000 frames, which is 20 writes at 24,000 frames each.
        for (std::int64_t done = 0; done < kSecondsPerIteration * static_cast<std::int64_t>(kRate); done += step)
            writer->write(pointers, step, error);
        writer->close(error);
    }
    // Removed once at the end, since every iteration reuses the same path.
    fs::remove(path);
    // kIsRate divides by the measured time. For example, 50 iterations in 2 s report 500 / 2 = 250
    // times real time.
    state.counters["realtime_factor"] =
        benchmark::Counter(static_cast<double>(kSecondsPerIteration * state.iterations()), benchmark::Counter::kIsRate);
}

void BM_WavWriter(benchmark::State& state) { writerRealTimeFactor(state, RecordingFormat::wav); }
void BM_M4aWriter(benchmark::State& state) { writerRealTimeFactor(state, RecordingFormat::m4a); }
// UseRealTime measures wall time, so time spent blocked in encoding or file I/O counts, not just
// CPU time.
BENCHMARK(BM_WavWriter)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_M4aWriter)->Unit(benchmark::kMillisecond)->UseRealTime();

// The whole path: 10 ms blocks through the interleaved producer, drained every 100 ms of virtual
// time into the file, closed by the final drain.
void recorderRealTimeFactor(benchmark::State& state, RecordingFormat format) {
    platform::ScopedLogCapture quiet;
    // With a virtual executor and clock, the drain runs only when the loop advances time. No
    // iteration sleeps.
    platform::VirtualExecutor executor;
    platform::VirtualClock clock(executor);
    // 480 frames is 10 ms at 48 kHz.
    const int block = 480;
    std::vector<float> interleaved;
    const auto signal = makeSignal(block);
    for (int k = 0; k < block; ++k)
        for (int c = 0; c < kChannels; ++c) interleaved.push_back(signal[c][static_cast<std::size_t>(k)]);
    // One recorder is shared by all iterations; each iteration starts and stops a recording of its
    // own.
    AudioRecorder recorder(kRate, kChannels, executor, clock);
    for (auto _ : state) {
        auto url = recorder.startRecording("Bench", format, benchDirectory());
        if (!url) {
            state.SkipWithError("no recording");
            break;
        }
        // 10 × 48,000 / 480 = 1,000 blocks.
        const int blocks = static_cast<int>(kSecondsPerIteration * kRate / block);
        for (int b = 0; b < blocks; ++b) {
            recorder.writeInterleavedSamples(interleaved.data(), block, kChannels);
            // Advancing by one block's duration keeps virtual time in step with the audio written,
            // so drains fall where they would live.
            executor.advance(0.01);
        }
        recorder.stopRecording();
        // Runs the work queued by stopRecording before the file is removed.
        executor.runUntilIdle();
        fs::remove(*url);
    }
    state.counters["realtime_factor"] =
        benchmark::Counter(static_cast<double>(kSecondsPerIteration * state.iterations()), benchmark::Counter::kIsRate);
}

void BM_RecorderWav(benchmark::State& state) { recorderRealTimeFactor(state, RecordingFormat::wav); }
void BM_RecorderM4a(benchmark::State& state) { recorderRealTimeFactor(state, RecordingFormat::m4a); }
BENCHMARK(BM_RecorderWav)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RecorderM4a)->Unit(benchmark::kMillisecond)->UseRealTime();

// One producer call of `frames` stereo frames, interleaved or as two planar channels; the ring is
// emptied outside the timing whenever it is half full.
void producerCall(benchmark::State& state, bool planar) {
    platform::ScopedLogCapture quiet;
    platform::VirtualExecutor executor;
    platform::VirtualClock clock(executor);
    const int frames = static_cast<int>(state.range(0));
    const auto signal = makeSignal(frames);
    std::vector<float> interleaved;
    for (int k = 0; k < frames; ++k)
        for (int c = 0; c < kChannels; ++c) interleaved.push_back(signal[c][static_cast<std::size_t>(k)]);
    AudioRecorder recorder(kRate, kChannels, executor, clock);
    // Started once, outside the loop, so every timed call writes into the same open recording.
    auto url = recorder.startRecording("Producer", RecordingFormat::wav, benchDirectory());
    for (auto _ : state) {
        if (planar) {
            // In the planar form each call carries one channel, identified by its index, so an
            // iteration makes two calls.
            recorder.writeSamples(signal[0].data(), frames, 0);
            recorder.writeSamples(signal[1].data(), frames, 1);
        } else {
            recorder.writeInterleavedSamples(interleaved.data(), frames, kChannels);
        }
        if (recorder.pendingFrames() > AudioRecorder::bufferCapacity / 4) {
            // Pausing keeps the drain and the file writing out of the measured cost of a producer
            // call.
            state.PauseTiming();
            executor.advance(0.1);
            state.ResumeTiming();
        }
    }
    recorder.stopRecording();
    executor.runUntilIdle();
    if (url) fs::remove(*url);
    // Counts frames, so items per second reads as frames per second.
    state.SetItemsProcessed(state.iterations() * frames);
}

void BM_InterleavedProducer(benchmark::State& state) { producerCall(state, false); }
void BM_PlanarProducer(benchmark::State& state) { producerCall(state, true); }
// Runs with 512 and with 4,096 frames per call.
BENCHMARK(BM_InterleavedProducer)->Arg(512)->Arg(4096);
BENCHMARK(BM_PlanarProducer)->Arg(512)->Arg(4096);

}  // namespace
