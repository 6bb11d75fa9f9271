// The recorder's ring under real threads: a producer thread at audio rate against the writer
// queue's drain, and recordings started and stopped while the producer keeps writing. Runs under
// ThreadSanitizer too.

#include "engine/AudioRecorder.h"
#include "RecordedFileReader.h"

#include "platform/AudioSystem.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/ThreadExecutor.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace tessaphone;
using namespace tessaphone::engine;
using tessaphone::engine::recordtest::TempDir;
namespace fs = std::filesystem;

namespace {

constexpr double kRate = 48000;
constexpr int kBlock = 480;  // 10 ms
// Frames a flat-out producer lets wait in the ring: room to spare, and a final drain that is quick.
constexpr std::int64_t kFlatOutFill = 16'384;

// A frame number split over the two channels so that every number a fast producer reaches stays
// exact in a float: the low 23 bits on the left, the rest (negative, so a channel swap shows) on
// the right.
constexpr int kLowBits = 23;
float leftOf(std::int64_t k) { return static_cast<float>(k & ((std::int64_t{1} << kLowBits) - 1)); }
float rightOf(std::int64_t k) { return -static_cast<float>(k >> kLowBits) - 0.5f; }
std::int64_t frameOf(float left, float right) {
    return (static_cast<std::int64_t>(-right - 0.5f) << kLowBits) + static_cast<std::int64_t>(left);
}

// Frame numbers of a file written with leftOf/rightOf, checked frame by frame: returns the first
// frame number, and fails the test at the first frame that is not the successor of the one before.
std::int64_t checkConsecutive(const fs::path& path, std::int64_t& frames) {
    auto audio = recordtest::readWav(path);
    EXPECT_TRUE(audio.ok) << path;
    frames = audio.frames;
    if (audio.frames == 0) return -1;
    const std::int64_t first = frameOf(audio.samples[0], audio.samples[1]);
    for (std::int64_t i = 0; i < audio.frames; ++i) {
        const float left = audio.samples[static_cast<std::size_t>(2 * i)];
        const float right = audio.samples[static_cast<std::size_t>(2 * i + 1)];
        if (left != leftOf(first + i) || right != rightOf(first + i)) {
            ADD_FAILURE() << path.filename() << ": frame " << i << " holds " << left << "/" << right << ", expected "
                          << first + i;
            break;
        }
    }
    return first;
}

void expectNoErrorLogged(platform::ScopedLogCapture& logs) {
    for (const auto& record : logs.sink().records()) EXPECT_NE(record.level, platform::LogLevel::error) << record.message;
}

// Writes consecutive frames on its own thread, alternating between the interleaved and the planar
// producer: paced at audio rate in 10 ms blocks, or flat out whenever the ring has room (so that no
// block is dropped for want of space, and producer calls are under way at almost every moment a
// recording starts or stops) in blocks of `flatOutBlock` frames.
class Producer {
public:
    enum class Pace { audioRate, flatOut };
    explicit Producer(AudioRecorder& recorder, Pace pace = Pace::audioRate, int flatOutBlock = 64)
        : recorder_(recorder), block_(pace == Pace::audioRate ? kBlock : flatOutBlock), pace_(pace) {
        thread_ = std::thread([this] { run(); });
    }
    ~Producer() { stop(); }
    void stop() {
        running_.store(false);
        if (thread_.joinable()) thread_.join();
    }
    std::int64_t framesOffered() const { return next_.load(); }

private:
    void run() {
        std::vector<float> interleaved(2 * block_), left(block_), right(block_);
        auto due = std::chrono::steady_clock::now();
        for (std::int64_t block = 0; running_.load(); ++block) {
            if (pace_ == Pace::flatOut && recorder_.pendingFrames() + block_ > kFlatOutFill) {
                std::this_thread::yield();
                continue;
            }
            const std::int64_t first = next_.load();
            for (int i = 0; i < block_; ++i) {
                interleaved[2 * i] = left[i] = leftOf(first + i);
                interleaved[2 * i + 1] = right[i] = rightOf(first + i);
            }
            if (block % 2 == 0) {
                recorder_.writeInterleavedSamples(interleaved.data(), block_, 2);
            } else {
                recorder_.writeSamples(left.data(), block_, 0);
                recorder_.writeSamples(right.data(), block_, 1);
            }
            next_.store(first + block_);
            if (pace_ == Pace::audioRate) {
                due += std::chrono::microseconds(10'000);
                std::this_thread::sleep_until(due);
            }
        }
    }

    AudioRecorder& recorder_;
    const int block_;
    const Pace pace_;
    std::atomic<bool> running_{true};
    std::atomic<std::int64_t> next_{0};
    std::thread thread_;
};

TEST(AudioRecorderStress, ProducerAtAudioRateLosesNoFrame) {
    TempDir temp;
    platform::ScopedLogCapture logs;
    platform::ThreadExecutor executor;
    platform::SystemClock clock;
    auto recorder = std::make_unique<AudioRecorder>(kRate, 2, executor, clock);
    auto url = recorder->startRecording("Stress", RecordingFormat::wav, temp.path());
    ASSERT_TRUE(url);

    Producer producer(*recorder);
    std::this_thread::sleep_for(std::chrono::seconds(3));
    producer.stop();
    const std::int64_t offered = producer.framesOffered();
    recorder->stopRecording();
    recorder.reset();  // waits for the final drain

    std::int64_t frames = 0;
    EXPECT_EQ(checkConsecutive(*url, frames), 0);
    EXPECT_EQ(frames, offered);
    EXPECT_GT(frames, static_cast<std::int64_t>(kRate));
    expectNoErrorLogged(logs);
}

// Each recording holds consecutive frames only: nothing of the previous recording, no garbled
// or repeated frame, whatever the producer was doing when the recording started or stopped.
void stopAndStartWhileTheProducerWrites(Producer::Pace pace, int rounds, int periodMs, int flatOutBlock = 64) {
    TempDir temp;
    platform::ScopedLogCapture logs;
    platform::ThreadExecutor executor;
    platform::SystemClock clock;
    auto recorder = std::make_unique<AudioRecorder>(kRate, 2, executor, clock);
    Producer producer(*recorder, pace, flatOutBlock);

    std::vector<fs::path> files;
    for (int round = 0; round < rounds; ++round) {
        auto url = recorder->startRecording("Cycle", RecordingFormat::wav, temp.path());
        ASSERT_TRUE(url);
        files.push_back(*url);
        std::this_thread::sleep_for(std::chrono::milliseconds(periodMs + 7 * (round % 5)));
        EXPECT_EQ(recorder->stopRecording(), url);
        if (round % 3 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(periodMs / 4));
    }
    producer.stop();
    // Each recording's ring goes with its final drain, which runs on the writer queue's thread.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (recorder->holdsRing() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    EXPECT_FALSE(recorder->holdsRing());
    recorder.reset();

    // Every file holds consecutive frames, and each recording begins after the previous one ended.
    std::int64_t previousEnd = 0;
    std::int64_t total = 0;
    for (const auto& file : files) {
        std::int64_t frames = 0;
        const std::int64_t first = checkConsecutive(file, frames);
        total += frames;
        if (frames == 0) continue;  // a short recording may fall between two blocks
        EXPECT_GE(first, previousEnd) << file.filename();
        previousEnd = first + frames;
    }
    EXPECT_GT(total, 0);
    expectNoErrorLogged(logs);
}

TEST(AudioRecorderStress, StopAndStartWhileTheProducerWritesAtAudioRate) {
    stopAndStartWhileTheProducerWrites(Producer::Pace::audioRate, 12, 60);
}

TEST(AudioRecorderStress, StopAndStartWhileTheProducerWritesFlatOut) {
    stopAndStartWhileTheProducerWrites(Producer::Pace::flatOut, 60, 12);
}

// Every recording makes its own ring and its final drain frees it: with blocks of the largest size
// a callback hands over, a producer call is still copying for a good while after a stop, and a ring
// freed under it would be a race.
TEST(AudioRecorderStress, RingsMadeAndFreedWhileTheProducerWritesLargeBlocks) {
    stopAndStartWhileTheProducerWrites(Producer::Pace::flatOut, 100, 1, int(platform::kAudioMaxFramesPerCallback));
}

}  // namespace
