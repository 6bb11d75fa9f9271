// Recording control. Starting, the duration limit, size estimates and revealing the file are
// built with the recording control; stopping lives here because untapping and re-tapping finish
// a running recording before its tap goes.

#include "control/MixerViewModel.h"

namespace tessaphone::control {

namespace {

constexpr double kRecordingNoticeSeconds = 8.0;

}  // namespace

std::optional<std::filesystem::path> MixerViewModel::stopRecording(ProcessID pid) {
    std::optional<std::string> name;
    if (const AppMixerRecord* r = record(pid); r && r->tappedName) {
        name = r->tappedName;
    } else {
        for (const auto& app : audioApps_)
            if (app.pid == pid) {
                name = app.name;
                break;
            }
    }

    const engine::RecordingFiles files = tapManager_->stopRecording(pid);
    change(pid, fields(AppField::recording, AppField::recordingDuration), [](AppMixerRecord& r) {
        r.recording = false;
        r.recordingDuration.reset();
        r.recordingFormat.reset();
        r.recordingMode.reset();
    });

    const std::optional<std::filesystem::path> file = files.wet ? files.wet : files.dry;
    if (!file) return std::nullopt;

    publish(lastRecordingURL_, file, &MixerViewModel::lastRecordingURLChanged);
    publish(lastRecordingAppName_, name, &MixerViewModel::lastRecordingAppNameChanged);
    publish(showRecordingComplete_, true, &MixerViewModel::showRecordingCompleteChanged);
    // A newer file replaces the notice and hides it on its own timer.
    executor_.main().postAfter(platform::Seconds(kRecordingNoticeSeconds), whileAlive([this, shown = *file] {
                                   if (lastRecordingURL_ == shown) setShowRecordingComplete(false);
                               }));
    return file;
}

}  // namespace tessaphone::control
