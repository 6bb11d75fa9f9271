#pragma once

#include "engine/TapState.h"
#include "platform/VirtualClock.h"
#include "platform/VirtualExecutor.h"

#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

namespace tessaphone::engine::testing {

// Gives a tap record both recorders, recording WAV files into a temporary folder on virtual time;
// stops them, lets their final drains run and removes the folder at the end of the scope.
class TapRecordings {
public:
    TapRecordings(TapState& state, const std::string& name)
        : state_(state),
          directory_(std::filesystem::temp_directory_path() / ("tessaphone-" + name + "-" + std::to_string(::getpid()))) {
        state_.recorder = std::make_unique<AudioRecorder>(48000.0, 2, executor_, clock_);
        state_.dryRecorder = std::make_unique<AudioRecorder>(48000.0, 2, executor_, clock_);
        started_ = state_.recorder->startRecording(name + "_processed", RecordingFormat::wav, directory_).has_value() &&
                   state_.dryRecorder->startRecording(name + "_original", RecordingFormat::wav, directory_).has_value();
    }

    ~TapRecordings() {
        state_.recorder->stopRecording();
        state_.dryRecorder->stopRecording();
        executor_.runUntilIdle();
        // The recorders use this executor's queues: they go before it does.
        state_.recorder.reset();
        state_.dryRecorder.reset();
        std::filesystem::remove_all(directory_);
    }

    TapRecordings(const TapRecordings&) = delete;
    TapRecordings& operator=(const TapRecordings&) = delete;

    bool started() const { return started_; }

private:
    TapState& state_;
    platform::VirtualExecutor executor_;
    platform::VirtualClock clock_{executor_};
    std::filesystem::path directory_;
    bool started_ = false;
};

}  // namespace tessaphone::engine::testing
