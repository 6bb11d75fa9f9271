// Recording control: starting a recording, the duration limit, size estimates for the views and
// showing the last file. Stopping lives with the tap handling, which finishes a recording before
// its tap goes.

// Before any Qt header: Log.h declares a member named like Qt's emit macro.
#include "platform/Log.h"

#include "control/MixerViewModel.h"

#include <cmath>
#include <limits>

#include "control/FileManagerReveal.h"
#include "control/RecordingSize.h"
#include "control/TessaphoneError.h"

namespace tessaphone::control {

std::optional<std::string> MixerViewModel::recordingAppName(ProcessID pid) const {
    if (const AppMixerRecord* r = record(pid); r && r->tappedName) return r->tappedName;
    for (const auto& app : audioApps_)
        if (app.pid == pid) return app.name;
    return std::nullopt;
}

void MixerViewModel::toggleRecording(int pid) {
    if (isRecording(pid))
        stopRecording(pid);
    else
        startRecording(pid);
}

std::optional<std::filesystem::path> MixerViewModel::startRecording(ProcessID pid) {
    const auto name = recordingAppName(pid);
    if (!name) return std::nullopt;
    const engine::RecordingFiles files =
        tapManager_->startRecording(pid, *name, recordingFormat_, recordingSaveDirectory_, recordingMode_);
    if (!files.wet && !files.dry) {
        // The views say why nothing records; the folder is what could not take a file.
        publish(recordingStartNotice_,
                TessaphoneError::recordingFileCreationFailed(recordingSaveDirectory_.string()).errorDescription(),
                &MixerViewModel::recordingStartNoticeChanged);
        return std::nullopt;
    }

    if (recordingStartNotice_) publish(recordingStartNotice_, std::nullopt, &MixerViewModel::recordingStartNoticeChanged);
    change(pid, fields(AppField::recording, AppField::recordingDuration), [&](AppMixerRecord& r) {
        r.recording = true;
        r.recordingDuration = 0.0;
        r.recordingFormat = recordingFormat_;
        r.recordingMode = recordingMode_;
    });
    setShowRecordingComplete(false);
    return files.wet ? files.wet : files.dry;
}

void MixerViewModel::checkRecordingDurations() {
    const PIDSet recording = pidsWhere(&AppMixerRecord::recording);
    for (ProcessID pid : recording) {
        const AppMixerRecord& r = records_.at(pid);
        if (r.recordingDuration && *r.recordingDuration >= maxRecordingDuration_) stopRecording(pid);
    }
}

std::int64_t MixerViewModel::estimatedFileSize(double duration) const {
    const double bytes = std::trunc(duration * recordingBytesPerSecond(recordingFormat_));
    // Converting a value that is not finite or out of range is undefined: clamp first.
    constexpr double kLimit = 9223372036854775808.0;  // 2^63, the first value that does not fit
    if (std::isnan(bytes)) return 0;
    if (bytes >= kLimit) return std::numeric_limits<std::int64_t>::max();
    if (bytes < -kLimit) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(bytes);
}

QString MixerViewModel::formattedFileSize(double duration) const {
    return formattedByteCount(static_cast<double>(estimatedFileSize(duration)));
}

void MixerViewModel::setFileRevealer(std::function<void(const std::filesystem::path&)> reveal) {
    revealFile_ = std::move(reveal);
}

void MixerViewModel::revealLastRecording() {
    if (!lastRecordingURL_) return;
    if (revealFile_)
        revealFile_(*lastRecordingURL_);
    else
        revealInFileManager(*lastRecordingURL_);
}

}  // namespace tessaphone::control
