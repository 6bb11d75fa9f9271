#pragma once

#include <QObject>
#include <QString>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "control/LifetimeToken.h"
#include "engine/AudioTapping.h"
#include "engine/RecordingFormat.h"
#include "platform/AudioObjectID.h"
#include "platform/Executor.h"

namespace tessaphone::control {

class AppRecords;

// Owns the recording settings (format, mode, folder, duration limit), the last finished file
// with its saved-file notice, and the reason the last start opened no file; starts and stops
// each process's recording through the engine and keeps its record's recording state.
class RecordingControl final : public QObject {
    Q_OBJECT

public:
    using ProcessID = platform::ProcessID;

    RecordingControl(AppRecords& records, engine::AudioTapping& engine, platform::Executor& executor);
    ~RecordingControl() override;

    engine::RecordingFormat format() const { return format_; }
    engine::RecordingMode mode() const { return mode_; }
    const std::filesystem::path& saveDirectory() const { return saveDirectory_; }
    double maxDuration() const { return maxDuration_; }
    const std::optional<std::filesystem::path>& lastRecordingURL() const { return lastRecordingURL_; }
    const std::optional<std::string>& lastRecordingAppName() const { return lastRecordingAppName_; }
    bool showRecordingComplete() const { return showRecordingComplete_; }
    // Set when the last start opened no file: the user-readable reason; cleared by the next start
    // that opens one.
    const std::optional<std::string>& startNotice() const { return startNotice_; }
    // The user has read the notice: it stays away until the next start that opens no file.
    void clearStartNotice();

    // Each write is published and does no more.
    void setFormat(engine::RecordingFormat format);
    void setMode(engine::RecordingMode mode);
    void setSaveDirectory(std::filesystem::path directory);
    void setShowRecordingComplete(bool shown);

    void toggle(ProcessID pid);
    // Records a tapped or listed process with the current format, mode and folder. Returns the
    // processed file when one was begun, else the raw one; absent when nothing was begun.
    std::optional<std::filesystem::path> start(ProcessID pid);
    // Stops the process's recording through the engine: clears its recording state and, when a
    // file resulted, publishes it and shows the saved-file notice for 8 seconds.
    std::optional<std::filesystem::path> stop(ProcessID pid);
    // Stops the recording of `pid` when it records (before its tap goes).
    void stopIfRecording(ProcessID pid);
    // Stops every recording that has reached the duration limit.
    void checkDurations();
    // Bytes that `duration` seconds of recording take in the current format, estimated; never
    // fails, also for durations whose size is not finite or does not fit.
    std::int64_t estimatedFileSize(double duration) const;
    // That estimate as shown: "375 KB", "1.1 MB", "1.00 GB".
    QString formattedFileSize(double duration) const;
    // What revealLastRecording calls with the file: the program gives the desktop's file manager.
    void setFileRevealer(std::function<void(const std::filesystem::path&)> reveal);
    // Shows the last finished recording in the file manager; nothing when there is none.
    void revealLastRecording();

signals:
    void formatChanged();
    void modeChanged();
    void saveDirectoryChanged();
    void lastRecordingURLChanged();
    void lastRecordingAppNameChanged();
    void showRecordingCompleteChanged();
    void startNoticeChanged();

private:
    // The name a recording of `pid` is filed under: its tap's name, else its listed name.
    std::optional<std::string> appName(ProcessID pid) const;

    AppRecords& records_;
    engine::AudioTapping& engine_;
    platform::Executor& executor_;
    engine::RecordingFormat format_ = engine::RecordingFormat::wav;
    engine::RecordingMode mode_ = engine::RecordingMode::processed;
    std::filesystem::path saveDirectory_;
    double maxDuration_ = 7200;
    std::optional<std::filesystem::path> lastRecordingURL_;
    std::optional<std::string> lastRecordingAppName_;
    bool showRecordingComplete_ = false;
    std::optional<std::string> startNotice_;
    std::function<void(const std::filesystem::path&)> revealFile_;
    LifetimeToken lifetime_;
};

}  // namespace tessaphone::control
