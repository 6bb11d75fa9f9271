#include "engine/AudioRecorder.h"

#include "engine/AudioFileWriter.h"
#include "engine/RecordingFileName.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <system_error>
#include <thread>
#include <vector>

namespace tessaphone::engine {

namespace {

// Every publication of a counter or the state is preceded by a full barrier, and every consuming
// load follows one. ThreadSanitizer does not model stand-alone fences (GCC refuses them there);
// the release stores and acquire loads carry the ordering it checks.
inline void fullBarrier() noexcept {
#if !defined(__SANITIZE_THREAD__)
    std::atomic_thread_fence(std::memory_order_seq_cst);
#endif
}

}  // namespace

// The ring and its counters live in one heap block that queued drain work holds weakly, so that
// work finding the recorder gone does nothing. The counters sit on their own cache lines: the
// producer writes only `head`, the consumer only `tail`.
//
// The ring exists only from a start until the final drain of that recording: a tap that never
// records holds none. It is made on the main thread before the state says "recording", and freed
// on the writer queue by the final drain, which runs only after the stop has seen every producer
// call leave; a producer reads the pointer only after it has seen "recording".
struct AudioRecorder::Shared {
    explicit Shared(int channelCount) : channels(channelCount) {}
    ~Shared() { delete[] ring.load(std::memory_order_relaxed); }
    Shared(const Shared&) = delete;
    Shared& operator=(const Shared&) = delete;

    // Zeroed when made, so that the real-time thread never takes a page fault on a fresh page.
    void allocateRing() { ring.store(new float[bufferCapacity](), std::memory_order_release); }
    void releaseRing() noexcept { delete[] ring.exchange(nullptr, std::memory_order_acq_rel); }

    std::atomic<float*> ring{nullptr};
    const int channels;
    alignas(64) std::atomic<std::int64_t> head{0};
    alignas(64) std::atomic<std::int64_t> tail{0};
    alignas(64) std::atomic<std::int32_t> state{stateIdle};
    // Producer calls under way; stop waits for it to fall to 0 so that nothing is published into
    // a recording that has ended.
    alignas(64) std::atomic<std::int32_t> producersInside{0};
    // Producer-only progress of the planar block being written: the channel expected next and the
    // block's sample count. A block whose earlier channels were refused (no room, not recording)
    // is never published by its last channel.
    alignas(64) std::atomic<std::int32_t> planarNextChannel{0};
    std::atomic<std::int32_t> planarCount{0};
};

// The open file of one recording and the space its drains de-interleave into; used only on the
// writer queue, one task at a time.
struct AudioRecorder::Session {
    Session(std::unique_ptr<AudioFileWriter> writer, int channelCount, std::string name)
        : file(std::move(writer)), channels(channelCount), fileName(std::move(name)), planes(channelCount) {}

    std::unique_ptr<AudioFileWriter> file;
    const int channels;
    const std::string fileName;
    std::vector<std::vector<float>> planes;
    std::vector<const float*> pointers;
    platform::Log log{"recorder"};
};

namespace {

// Marks a producer call as under way for its whole duration (two atomic increments, no wait).
class ProducerScope {
public:
    explicit ProducerScope(std::atomic<std::int32_t>& counter) noexcept : counter_(counter) {
        counter_.fetch_add(1, std::memory_order_seq_cst);
    }
    ~ProducerScope() { counter_.fetch_sub(1, std::memory_order_release); }
    ProducerScope(const ProducerScope&) = delete;
    ProducerScope& operator=(const ProducerScope&) = delete;

private:
    std::atomic<std::int32_t>& counter_;
};

}  // namespace

AudioRecorder::AudioRecorder(double sampleRate, int channels, platform::Executor& executor, const platform::Clock& clock)
    : sampleRate_(sampleRate),
      channels_(channels),
      clock_(clock),
      shared_(std::make_shared<Shared>(channels)),
      writerQueue(executor.makeSerialQueue(writerQueueLabel)) {}

AudioRecorder::~AudioRecorder() {
    // Released while recording: stop as usual, so the rest of the ring reaches the file and the
    // file is finished (an M4A without its trailer would not play).
    if (isRecording()) stopRecording();
    writerTimer.reset();
    // The final drain reads the ring and closes the file: let it run before the recorder goes.
    writerQueue->sync([] {});
}

double AudioRecorder::duration() const {
    if (!isRecording() || !startTime_) return 0;
    return std::chrono::duration<double>(clock_.wallNow() - *startTime_).count();
}

bool AudioRecorder::holdsRing() const noexcept { return shared_->ring.load(std::memory_order_acquire) != nullptr; }

bool AudioRecorder::isRecording() const { return shared_->state.load(std::memory_order_acquire) == stateRecording; }

std::int64_t AudioRecorder::pendingFrames() const noexcept {
    if (channels_ < 1) return 0;
    fullBarrier();
    const std::int64_t tail = shared_->tail.load(std::memory_order_acquire);
    const std::int64_t head = shared_->head.load(std::memory_order_acquire);
    return (head - tail) / channels_;
}

void AudioRecorder::writeInterleavedSamples(const float* samples, int frameCount, int channelCount) noexcept {
    Shared& shared = *shared_;
    ProducerScope scope(shared.producersInside);
    if (shared.state.load(std::memory_order_seq_cst) != stateRecording) return;
    const int channels = channels_;
    // The ring holds frames of exactly `channels` samples; a block of another width is mapped
    // (wider: its first channels; mono: copied to every channel) or dropped, never copied as is.
    if (samples == nullptr || frameCount <= 0 || channelCount < 1 || channels < 1) return;
    if (channelCount < channels && channelCount != 1) return;

    const std::int64_t n = static_cast<std::int64_t>(frameCount) * channels;
    const std::int64_t head = shared.head.load(std::memory_order_relaxed);  // written only here
    fullBarrier();
    const std::int64_t tail = shared.tail.load(std::memory_order_acquire);
    if (bufferCapacity - (head - tail) < n) return;  // dropped whole

    float* const ring = shared.ring.load(std::memory_order_acquire);
    const std::int64_t start = head & bufferMask;
    if (channelCount == channels) {
        const std::int64_t first = std::min(n, bufferCapacity - start);
        std::memcpy(ring + start, samples, static_cast<std::size_t>(first) * sizeof(float));
        if (first < n) std::memcpy(ring, samples + first, static_cast<std::size_t>(n - first) * sizeof(float));
    } else {
        for (std::int64_t frame = 0; frame < frameCount; ++frame) {
            const float* source = samples + frame * channelCount;
            const std::int64_t base = head + frame * channels;
            for (int c = 0; c < channels; ++c) {
                ring[(base + c) & bufferMask] = channelCount == 1 ? source[0] : source[c];
            }
        }
    }

    fullBarrier();
    shared.head.store(head + n, std::memory_order_release);
}

void AudioRecorder::writeSamples(const float* samples, int count, int channel) noexcept {
    Shared& shared = *shared_;
    ProducerScope scope(shared.producersInside);
    const int channels = channels_;
    if (channel < 0 || channel >= channels) return;
    // Only the producer thread touches the planar progress; relaxed order suffices.
    const auto refuse = [&] { shared.planarNextChannel.store(-1, std::memory_order_relaxed); };
    if (shared.state.load(std::memory_order_seq_cst) != stateRecording || samples == nullptr || count <= 0) {
        refuse();
        return;
    }
    // A block goes channel 0, 1, …, the last, with one sample count; anything else drops it.
    if (channel != 0 && (channel != shared.planarNextChannel.load(std::memory_order_relaxed) ||
                         count != shared.planarCount.load(std::memory_order_relaxed))) {
        refuse();
        return;
    }

    const std::int64_t n = static_cast<std::int64_t>(count) * channels;
    const std::int64_t head = shared.head.load(std::memory_order_relaxed);  // written only here
    fullBarrier();
    const std::int64_t tail = shared.tail.load(std::memory_order_acquire);
    if (bufferCapacity - (head - tail) < n) {  // the whole frame block must fit
        refuse();
        return;
    }

    float* const ring = shared.ring.load(std::memory_order_acquire);
    for (std::int64_t i = 0; i < count; ++i) ring[(head + i * channels + channel) & bufferMask] = samples[i];

    // Earlier channels wrote into the unpublished area; the last one publishes the block.
    if (channel == channels - 1) {
        shared.planarNextChannel.store(0, std::memory_order_relaxed);
        fullBarrier();
        shared.head.store(head + n, std::memory_order_release);
    } else {
        shared.planarNextChannel.store(channel + 1, std::memory_order_relaxed);
        shared.planarCount.store(count, std::memory_order_relaxed);
    }
}

std::optional<std::filesystem::path> AudioRecorder::startRecording(const std::string& appName, RecordingFormat format,
                                                                   const std::filesystem::path& directory) {
    Shared& shared = *shared_;
    if (shared.state.load(std::memory_order_acquire) != stateIdle) return std::nullopt;

    // The final drain of the previous recording must be done: it moves the tail and frees that
    // recording's ring.
    writerQueue->sync([] {});

    std::string error;
    if (!RecordingFileName::createFolder(directory, error)) {
        recorderLogger.error("Failed to create file: %s", error.c_str());
        return std::nullopt;
    }

    const platform::WallTime now = clock_.wallNow();
    const std::string fileName = RecordingFileName::make(appName, platform::Clock::localTime(now), format);

    // The file's processing format: float, non-interleaved, the recorder's rate and channels.
    if (channels_ < 1 || !(sampleRate_ > 0) || !std::isfinite(sampleRate_)) return std::nullopt;

    auto created = RecordingFileName::createExclusive(directory, fileName, error);
    std::unique_ptr<AudioFileWriter> writer;
    if (created) {
        writer = AudioFileWriter::open(format, created->fd, sampleRate_, channels_, error);
        if (!writer) ::unlink(created->path.c_str());  // ours, and empty
    }
    if (!writer) {
        recorderLogger.error("Failed to create file: %s", error.c_str());
        return std::nullopt;
    }
    const std::filesystem::path path = created->path;
    const std::string name = path.filename().string();

    shared.allocateRing();
    // Only the producer writes head, so no counter is reset under it: the consumer side starts
    // where the producer stands (everything before went to the previous file).
    shared.tail.store(shared.head.load(std::memory_order_acquire), std::memory_order_release);

    audioFile = std::make_shared<Session>(std::move(writer), channels_, name);
    fileURL_ = path;
    startTime_ = now;
    startWriterTimer();

    fullBarrier();
    shared.state.store(stateRecording, std::memory_order_seq_cst);
    recorderLogger.info("Recording started: %s", name.c_str());
    return path;
}

std::optional<std::filesystem::path> AudioRecorder::stopRecording() {
    Shared& shared = *shared_;
    if (shared.state.load(std::memory_order_acquire) != stateRecording) return std::nullopt;

    fullBarrier();
    shared.state.store(stateStopping, std::memory_order_seq_cst);
    // A producer call that saw "recording" may still be publishing: the final drain must see it.
    waitForProducers();

    if (writerTimer) {
        writerTimer->cancel();
        writerTimer.reset();
    }
    std::shared_ptr<Session> session = std::move(audioFile);
    audioFile.reset();
    const std::optional<std::filesystem::path> url = fileURL_;

    fullBarrier();
    shared.state.store(stateIdle, std::memory_order_release);

    if (session) {
        std::weak_ptr<Shared> weak = shared_;
        writerQueue->post([weak, session] { finalDrain(weak, session); });
    }
    recorderLogger.info("Recording stopped: %s", url ? url->filename().c_str() : "");
    return url;
}

void AudioRecorder::discardRecording() {
    const std::optional<std::filesystem::path> url = stopRecording();
    if (!url) return;
    // The writer queue is serial: the final drain queued by the stop has closed the file by then.
    writerQueue->post([path = *url] {
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
    });
}

void AudioRecorder::waitForProducers() const {
    // A producer never waits, so this ends within one producer call.
    while (shared_->producersInside.load(std::memory_order_seq_cst) != 0) std::this_thread::yield();
}

void AudioRecorder::startWriterTimer() {
    std::weak_ptr<Shared> weak = shared_;
    std::shared_ptr<Session> session = audioFile;
    writerTimer = writerQueue->scheduleRepeating(platform::Seconds(drainInterval), [weak, session] {
        if (auto shared = weak.lock()) drainToFile(*shared, *session, maxFramesPerDrain);
    });
}

void AudioRecorder::drainToFile(Shared& shared, Session& session, std::int64_t frameLimit) {
    if (!session.file) return;
    const int channels = session.channels;

    fullBarrier();
    const std::int64_t tail = shared.tail.load(std::memory_order_relaxed);  // written only here
    const std::int64_t head = shared.head.load(std::memory_order_acquire);
    const std::int64_t available = (head - tail) / channels;
    const std::int64_t n = std::min(available, frameLimit);
    if (n < 1) return;

    session.pointers.resize(static_cast<std::size_t>(channels));
    const float* const ring = shared.ring.load(std::memory_order_acquire);
    for (int c = 0; c < channels; ++c) {
        auto& plane = session.planes[static_cast<std::size_t>(c)];
        if (plane.size() < static_cast<std::size_t>(n)) plane.resize(static_cast<std::size_t>(n));
        for (std::int64_t i = 0; i < n; ++i)
            plane[static_cast<std::size_t>(i)] = ring[(tail + i * channels + c) & bufferMask];
        session.pointers[static_cast<std::size_t>(c)] = plane.data();
    }

    fullBarrier();
    shared.tail.store(tail + n * channels, std::memory_order_release);

    // The frames are consumed whether or not the write succeeds.
    std::string error;
    if (!session.file->write(session.pointers.data(), n, error)) {
        session.log.error(frameLimit == maxFramesPerDrain ? "Write error: %s" : "Final drain write error: %s",
                          error.c_str());
    }
}

void AudioRecorder::finalDrain(const std::weak_ptr<Shared>& weak, const std::shared_ptr<Session>& session) {
    if (!session->file) return;
    if (auto shared = weak.lock()) {
        drainToFile(*shared, *session, bufferCapacity);
        shared->releaseRing();
    }
    // Closing finishes the file: the encoder's last frames and the trailer, or the WAV header.
    std::string error;
    if (!session->file->close(error)) session->log.error("Final drain write error: %s", error.c_str());
    session->file.reset();
}

}  // namespace tessaphone::engine
