/*
 * Starts and stops per-process recordings through the engine and mirrors their state into the app
 * records. start() asks the engine for files: when neither file opens it publishes a start notice,
 * otherwise it marks the record as recording. stop() always clears the record's state; when a file
 * resulted it publishes that file and shows a saved-file notice. It then posts a delayed hide
 * through the main executor, wrapped by lifetime_.guard. estimatedFileSize turns a duration into
 * bytes with a clamped conversion.
 */
#include "control/RecordingControl.h"

#include <cmath>
#include <limits>

#include "control/AppRecords.h"
#include "control/RecordingFolder.h"
#include "control/RecordingSize.h"
#include "control/TessaphoneError.h"

namespace tessaphone::control {

namespace {

// How long, in seconds, the saved-file notice stays before the posted callback hides it.
constexpr double kRecordingNoticeSeconds = 8.0;

}  // namespace

RecordingControl::RecordingControl(AppRecords& records, engine::AudioTapping& engine, platform::Executor& executor)
    : records_(records),
      engine_(engine),
      executor_(executor),
      saveDirectory_(defaultRecordingDirectory(userRecordingFolderCandidates())) {}

// The token that wraps the delayed notice-hiding callbacks posted by stop is reset first in the
// destructor.
RecordingControl::~RecordingControl() { lifetime_.reset(); }

void RecordingControl::setFormat(engine::RecordingFormat format) {
    format_ = format;
    emit formatChanged();
}

void RecordingControl::setMode(engine::RecordingMode mode) {
    mode_ = mode;
    emit modeChanged();
}

void RecordingControl::setSaveDirectory(std::filesystem::path directory) {
    saveDirectory_ = std::move(directory);
    emit saveDirectoryChanged();
}

void RecordingControl::setShowRecordingComplete(bool shown) {
    showRecordingComplete_ = shown;
    emit showRecordingCompleteChanged();
}

std::optional<std::string> RecordingControl::appName(ProcessID pid) const {
    // The tap's name is preferred over the listed name; with neither, start returns nullopt before
    // calling the engine.
    if (const AppMixerRecord* r = records_.record(pid); r && r->tappedName) return r->tappedName;
    if (const engine::AudioApp* app = records_.listed(pid)) return app->name;
    return std::nullopt;
}

// A process without a record is started, not stopped.
void RecordingControl::toggle(ProcessID pid) {
    const AppMixerRecord* r = records_.record(pid);
    if (r && r->recording) stop(pid);
    else start(pid);
}

void RecordingControl::stopIfRecording(ProcessID pid) {
    const AppMixerRecord* r = records_.record(pid);
    if (r && r->recording) stop(pid);
}

std::optional<std::filesystem::path> RecordingControl::start(ProcessID pid) {
    const auto name = appName(pid);
    if (!name) return std::nullopt;
    const engine::RecordingFiles files = engine_.startRecording(pid, *name, format_, saveDirectory_, mode_);
    // With neither the processed nor the raw file opened, the record is left untouched and only
    // the notice is set.
    if (!files.wet && !files.dry) {
        // The views say why nothing records; the folder is what could not take a file.
        startNotice_ = TessaphoneError::recordingFileCreationFailed(saveDirectory_.string()).errorDescription();
        emit startNoticeChanged();
        return std::nullopt;
    }

    clearStartNotice();
    records_.change(pid, fields(AppField::recording, AppField::recordingDuration), [&](AppMixerRecord& r) {
        r.recording = true;
        r.recordingDuration = 0.0;
        r.recordingFormat = format_;
        r.recordingMode = mode_;
    });
    setShowRecordingComplete(false);
    // The processed file is preferred over the raw one.
    return files.wet ? files.wet : files.dry;
}

std::optional<std::filesystem::path> RecordingControl::stop(ProcessID pid) {
    const std::optional<std::string> name = appName(pid);
    // The engine is asked to stop and the record's recording state is cleared even when the
    // process was not recording.
    const engine::RecordingFiles files = engine_.stopRecording(pid);
    records_.change(pid, fields(AppField::recording, AppField::recordingDuration), [](AppMixerRecord& r) {
        r.recording = false;
        r.recordingDuration.reset();
        r.recordingFormat.reset();
        r.recordingMode.reset();
    });

    const std::optional<std::filesystem::path> file = files.wet ? files.wet : files.dry;
    // With no file, the last recording and its notice stay as they were.
    if (!file) return std::nullopt;

    lastRecordingURL_ = file;
    emit lastRecordingURLChanged();
    lastRecordingAppName_ = name;
    emit lastRecordingAppNameChanged();
    setShowRecordingComplete(true);
    // A newer file replaces the notice and hides it on its own timer.
    executor_.main().postAfter(platform::Seconds(kRecordingNoticeSeconds), lifetime_.guard([this, shown = *file] {
        if (lastRecordingURL_ == shown) setShowRecordingComplete(false);
    }));
    return file;
}

void RecordingControl::checkDurations() {
    for (ProcessID pid : records_.pidsWhere(&AppMixerRecord::recording)) {
        const AppMixerRecord& r = *records_.record(pid);
        // maxDuration_ is 7200 seconds, two hours. A record with no duration set is never stopped
        // here.
        if (r.recordingDuration && *r.recordingDuration >= maxDuration_) stop(pid);
    }
}

std::int64_t RecordingControl::estimatedFileSize(double duration) const {
    // Truncated toward zero: at 1000 bytes per second, 2.5 seconds gives 2500.
    const double bytes = std::trunc(duration * recordingBytesPerSecond(format_));
    // Converting a value that is not finite or out of range is undefined: clamp first.
    constexpr double kLimit = 9223372036854775808.0;  // 2^63, the first value that does not fit
    if (std::isnan(bytes)) return 0;
    // Positive infinity and anything at or above 2^63 become the largest int64; -2^63 itself still
    // fits, hence the strict comparison below.
    if (bytes >= kLimit) return std::numeric_limits<std::int64_t>::max();
    if (bytes < -kLimit) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(bytes);
}

QString RecordingControl::formattedFileSize(double duration) const {
    return formattedByteCount(static_cast<double>(estimatedFileSize(duration)));
}

void RecordingControl::clearStartNotice() {
    if (!startNotice_) return;
    startNotice_.reset();
    emit startNoticeChanged();
}

void RecordingControl::setFileRevealer(std::function<void(const std::filesystem::path&)> reveal) {
    revealFile_ = std::move(reveal);
}

void RecordingControl::revealLastRecording() {
    // Nothing happens without a finished recording or without a revealer set.
    if (!lastRecordingURL_) return;
    if (revealFile_) revealFile_(*lastRecordingURL_);
}

}  // namespace tessaphone::control
