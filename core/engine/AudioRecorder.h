#pragma once

#include "engine/RecordingFormat.h"
#include "platform/Clock.h"
#include "platform/Executor.h"
#include "platform/Log.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace tessaphone::engine {

class AudioFileWriter;

// One recording path of a tap: the render callback copies samples into a lock-free ring on the
// real-time thread (the producers), and the recorder's own serial queue drains the ring into a
// WAV or M4A file ten times a second (the consumer).
//
// Threads: the producers are called by one real-time thread at a time; start, stop, duration and
// the other observers are called on the main thread. The ring is single-producer, single-consumer.
class AudioRecorder {
public:
    // Ring size in samples (1 MiB of floats) and its index mask.
    static constexpr std::int64_t bufferCapacity = 262'144;
    static constexpr std::int64_t bufferMask = bufferCapacity - 1;
    // One drain step writes at most this many frames.
    static constexpr std::int64_t maxFramesPerDrain = 24'000;
    static constexpr double drainInterval = 0.1;
    static constexpr const char* writerQueueLabel = "com.quillmere.tessaphone.audiorecorder";

    // Values of the state word.
    static constexpr std::int32_t stateIdle = 0;
    static constexpr std::int32_t stateRecording = 1;
    static constexpr std::int32_t stateStopping = 2;

    // Nothing is opened or allocated here: each recording makes its own ring at its start and
    // frees it once its final drain has run. The executor makes the writer queue; the clock gives
    // the start time (file name time stamp and duration).
    AudioRecorder(double sampleRate, int channels, platform::Executor& executor, const platform::Clock& clock);
    // A recorder released while recording stops first: the rest of the ring is written and the
    // file closed properly (on the writer queue, waited for here).
    ~AudioRecorder();
    AudioRecorder(const AudioRecorder&) = delete;
    AudioRecorder& operator=(const AudioRecorder&) = delete;

    // Start time and file of the current or last recording; absent until the first start.
    std::optional<platform::WallTime> startTime() const { return startTime_; }
    std::optional<std::filesystem::path> fileURL() const { return fileURL_; }
    // Seconds since the start while recording, else 0.
    double duration() const;
    bool isRecording() const;

    double sampleRate() const { return sampleRate_; }
    // The rate written into the files of later recordings (the running one keeps its own).
    void setSampleRate(double rate) { sampleRate_ = rate; }
    int channels() const { return channels_; }

    // Producers, real-time safe (no lock, allocation, log or system call).
    //
    // Planar: `count` samples of channel `channel` of one block. Channels below the last write into
    // the unpublished area; the last channel (channels() - 1) publishes the whole block, so a caller
    // hands every channel of a block in order (0, 1, …, the last) with one count. A block that does
    // not fit, or one of whose channels was refused or skipped, is dropped whole.
    void writeSamples(const float* samples, int count, int channel) noexcept;
    // Interleaved: `frameCount` frames of `channelCount` samples. The ring stores frames of exactly
    // channels() samples: a wider block gives its first channels() channels, a mono block is copied
    // to every channel, any other count is dropped. A block that does not fit is dropped whole.
    void writeInterleavedSamples(const float* samples, int frameCount, int channelCount) noexcept;

    // Creates a new file in `directory` named after the application and the start time and starts
    // recording; returns the file, or nothing when no recording was started (already recording,
    // file cannot be created).
    std::optional<std::filesystem::path> startRecording(const std::string& appName, RecordingFormat format,
                                                        const std::filesystem::path& directory);
    // Ends the recording (the rest of the ring is written and the file closed on the writer queue);
    // returns the file that was being written, or nothing when nothing was recording.
    std::optional<std::filesystem::path> stopRecording();
    // Ends the recording as stopRecording() does and deletes its file once the final drain has
    // closed it: for a recording that must leave nothing behind.
    void discardRecording();

    // Whole frames published by the producer and not yet drained.
    std::int64_t pendingFrames() const noexcept;
    // Whether a ring is allocated: from a start until the final drain of that recording has run.
    bool holdsRing() const noexcept;

private:
    struct Shared;   // the ring and its counters, reachable from work queued on the writer queue
    struct Session;  // the open file of one recording, used only on the writer queue

    void startWriterTimer();
    static void drainToFile(Shared& shared, Session& session, std::int64_t frameLimit);
    static void finalDrain(const std::weak_ptr<Shared>& shared, const std::shared_ptr<Session>& session);
    // Waits until no producer call that may have seen the previous state is still running.
    void waitForProducers() const;

    platform::Log recorderLogger{"recorder"};
    double sampleRate_;  // main thread
    const int channels_;
    const platform::Clock& clock_;
    std::shared_ptr<Shared> shared_;
    std::shared_ptr<platform::Queue> writerQueue;
    std::unique_ptr<platform::Timer> writerTimer;
    std::shared_ptr<Session> audioFile;
    std::optional<platform::WallTime> startTime_;
    std::optional<std::filesystem::path> fileURL_;
};

}  // namespace tessaphone::engine
