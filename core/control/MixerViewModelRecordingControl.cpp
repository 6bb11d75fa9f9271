// Recording control: starting a recording, the duration limit, size estimates for the views and
// showing the last file. Stopping lives with the tap handling, which finishes a recording before
// its tap goes.

// Before any Qt header: Log.h declares a member named like Qt's emit macro.
#include "platform/Log.h"

#include "control/MixerViewModel.h"

#include <cmath>
#include <limits>

#include "control/FileManagerReveal.h"

namespace tessaphone::control {

namespace {

// Estimate rates whatever the tap's real rate: 48 kHz stereo 32-bit float, and AAC at 256 kbit/s.
constexpr double kWavBytesPerSecond = 48'000.0 * 2 * 4;
constexpr double kM4aBytesPerSecond = 256'000.0 / 8;
constexpr double kKiB = 1024.0;
constexpr double kMiB = 1024.0 * 1024.0;
constexpr double kGiB = 1024.0 * 1024.0 * 1024.0;

}  // namespace

std::optional<std::string> MixerViewModel::recordingAppName(ProcessID pid) const {
    if (auto name = tappedAppNames_.find(pid); name != tappedAppNames_.end()) return name->second;
    for (const auto& app : audioApps_)
        if (app.pid == pid) return app.name;
    return std::nullopt;
}

void MixerViewModel::toggleRecording(int pid) {
    if (recordingPIDs_.count(pid))
        stopRecording(pid);
    else
        startRecording(pid);
}

std::optional<std::filesystem::path> MixerViewModel::startRecording(ProcessID pid) {
    const auto name = recordingAppName(pid);
    if (!name) return std::nullopt;
    const engine::RecordingFiles files =
        tapManager_->startRecording(pid, *name, recordingFormat_, recordingSaveDirectory_, recordingMode_);
    if (!files.wet && !files.dry) return std::nullopt;

    modify(recordingPIDs_, [pid](auto& set) { set.insert(pid); }, &MixerViewModel::recordingPIDsChanged);
    modify(recordingDurations_, [pid](auto& map) { map[pid] = 0.0; }, &MixerViewModel::recordingDurationsChanged);
    setShowRecordingComplete(false);
    return files.wet ? files.wet : files.dry;
}

void MixerViewModel::checkRecordingDurations() {
    const PIDSet recording = recordingPIDs_;
    for (ProcessID pid : recording) {
        auto duration = recordingDurations_.find(pid);
        if (duration != recordingDurations_.end() && duration->second >= maxRecordingDuration_) stopRecording(pid);
    }
}

std::int64_t MixerViewModel::estimatedFileSize(double duration) const {
    const double rate = recordingFormat_ == engine::RecordingFormat::wav ? kWavBytesPerSecond : kM4aBytesPerSecond;
    const double bytes = std::trunc(duration * rate);
    // Converting a value that is not finite or out of range is undefined: clamp first.
    constexpr double kLimit = 9223372036854775808.0;  // 2^63, the first value that does not fit
    if (std::isnan(bytes)) return 0;
    if (bytes >= kLimit) return std::numeric_limits<std::int64_t>::max();
    if (bytes < -kLimit) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(bytes);
}

QString MixerViewModel::formattedFileSize(double duration) const {
    // QString::asprintf formats like printf in the C locale: a point as the decimal separator
    // whatever the user's locale.
    const double bytes = static_cast<double>(estimatedFileSize(duration));
    if (bytes >= kGiB) return QString::asprintf("%.2f GB", bytes / kGiB);
    if (bytes >= kMiB) return QString::asprintf("%.1f MB", bytes / kMiB);
    return QString::asprintf("%.0f KB", bytes / kKiB);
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
