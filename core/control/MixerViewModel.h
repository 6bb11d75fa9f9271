#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <QUuid>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "control/AppMixerRecord.h"
#include "control/AppSettings.h"
#include "control/AudioProfile.h"
#include "control/ProcessStats.h"
#include "control/SettingsStoring.h"
#include "dsp/CompressorPreset.h"
#include "dsp/EQPreset.h"
#include "engine/AudioApp.h"
#include "engine/AudioDiscovering.h"
#include "engine/AudioTapping.h"
#include "engine/OutputDeviceManager.h"
#include "engine/RecordingFormat.h"
#include "platform/AudioObjectID.h"
#include "platform/AudioSystem.h"
#include "platform/Clock.h"
#include "platform/Executor.h"

namespace tessaphone::control {

class HotkeyManager;
class ProfileStore;
class ApplicationsModel;
class TappedChannelsModel;
class OutputDevicesModel;
class ProfilesModel;

}  // namespace tessaphone::control

namespace tessaphone::platform {
// Log.h names a member "emit", which Qt's keyword macro rewrites: sources that log include it
// before any Qt header.
class Log;
// ---- Refresh, levels and recording control
class ProcReader;
}  // namespace tessaphone::platform

namespace tessaphone::control {

// The one controller of the mixer. It owns the mixer's state, one record per process id, and its
// collaborators (tap engine, discovery, device list, settings and profile stores, hot keys), and
// runs the refresh loop and the level loop on the main queue of its Executor.
//
// Main thread only, except where an operation says otherwise. Every published field is a
// Q_PROPERTY whose NOTIFY signal is emitted on the main thread after each write, with or without
// a change of value.
//
// The per-application state is the records. C++ callers read record(pid) and records() and call
// the operations; QML reads the four list models (applications, tappedChannels, outputDevices,
// profiles) and calls the Q_INVOKABLE operations. Every change of a record reaches the models as
// one dataChanged of its rows with the roles it touched; a level tick changes only level roles.
class MixerViewModel final : public QObject {
    Q_OBJECT

    Q_PROPERTY(float masterVolume READ masterVolume NOTIFY masterVolumeChanged)
    Q_PROPERTY(bool autoTapEnabled READ autoTapEnabled WRITE setAutoTapEnabled NOTIFY autoTapEnabledChanged)
    Q_PROPERTY(bool isMasterMuted READ isMasterMuted NOTIFY isMasterMutedChanged)
    Q_PROPERTY(bool launchAtLogin READ launchAtLogin WRITE setLaunchAtLogin NOTIFY launchAtLoginChanged)
    Q_PROPERTY(QVariant selectedConsolePID READ selectedConsolePIDVariant WRITE setSelectedConsolePIDVariant NOTIFY
                   selectedConsolePIDChanged)
    Q_PROPERTY(QString recordingFormat READ recordingFormatVariant WRITE setRecordingFormatVariant NOTIFY
                   recordingFormatChanged)
    Q_PROPERTY(QString recordingMode READ recordingModeVariant WRITE setRecordingModeVariant NOTIFY
                   recordingModeChanged)
    Q_PROPERTY(QUrl recordingSaveDirectory READ recordingSaveDirectoryVariant WRITE setRecordingSaveDirectoryVariant
                   NOTIFY recordingSaveDirectoryChanged)
    Q_PROPERTY(QVariantList audioProfiles READ audioProfilesVariant NOTIFY audioProfilesChanged)
    Q_PROPERTY(QVariant activeProfileID READ activeProfileIDVariant WRITE setActiveProfileIDVariant NOTIFY
                   activeProfileIDChanged)
    Q_PROPERTY(QUrl lastRecordingURL READ lastRecordingURLVariant NOTIFY lastRecordingURLChanged)
    Q_PROPERTY(QVariant lastRecordingAppName READ lastRecordingAppNameVariant NOTIFY lastRecordingAppNameChanged)
    Q_PROPERTY(bool showRecordingComplete READ showRecordingComplete WRITE setShowRecordingComplete NOTIFY
                   showRecordingCompleteChanged)
    Q_PROPERTY(double maxRecordingDuration READ maxRecordingDuration NOTIFY maxRecordingDurationChanged)
    // How many processes record now.
    Q_PROPERTY(int recordingCount READ recordingCount NOTIFY recordingCountChanged)

    Q_PROPERTY(QObject* applications READ applicationsModel CONSTANT)
    Q_PROPERTY(QObject* tappedChannels READ tappedChannelsModel CONSTANT)
    Q_PROPERTY(QObject* outputDevices READ outputDevicesModel CONSTANT)
    Q_PROPERTY(QObject* profiles READ profilesModel CONSTANT)
    Q_PROPERTY(QString defaultDeviceUID READ defaultDeviceUIDVariant NOTIFY defaultDeviceUIDChanged)
    Q_PROPERTY(QVariantList eqPresets READ eqPresetsVariant CONSTANT)
    Q_PROPERTY(QVariantList compressorPresets READ compressorPresetsVariant CONSTANT)
    Q_PROPERTY(QVariantList profileIcons READ profileIconsVariant CONSTANT)
    Q_PROPERTY(double recentActivityWindow READ recentActivityWindowSeconds CONSTANT)
    Q_PROPERTY(QString recordingStartNotice READ recordingStartNoticeVariant NOTIFY recordingStartNoticeChanged)

    // Plain switches set by the windows; not observable, every write re-paces the level loop.
    Q_PROPERTY(bool popoverVisible READ popoverVisible WRITE setPopoverVisible)
    Q_PROPERTY(bool consoleVisible READ consoleVisible WRITE setConsoleVisible)

public:
    using ProcessID = platform::ProcessID;
    template <typename T>
    using PIDMap = std::map<ProcessID, T>;
    using PIDSet = std::set<ProcessID>;

    // Previous CPU-time sample of a process: user and system time in nanoseconds and when.
    struct CPUTimes {
        std::uint64_t user = 0;
        std::uint64_t system = 0;
        double timestamp = 0;  // monotonic seconds
    };

    // Seconds after its last activity during which an application counts as recently active.
    static constexpr double recentActivityWindow = 60.0;
    // Raw name of the in-process notification that brings up the console.
    static const QString& toggleCommandCenter();
    // The controller's log ("viewModel").
    static const platform::Log& log();

    // Absent collaborators are replaced by the standard ones (AudioTapManager,
    // AudioProcessDiscovery, OutputDeviceManager, a SettingsStore on the user's settings).
    // With skipTimerAndHotkeys the controller reads no device volume, starts no discovery and
    // registers no timer and no hot key. The executor, audio system and clock must outlive it.
    MixerViewModel(platform::Executor& executor, platform::AudioSystem& audioSystem, const platform::Clock& clock,
                   std::shared_ptr<engine::AudioTapping> tapManager = nullptr,
                   std::shared_ptr<engine::AudioDiscovering> discovery = nullptr,
                   std::shared_ptr<engine::OutputDeviceManager> outputDeviceManager = nullptr,
                   std::shared_ptr<SettingsStoring> settingsStore = nullptr, bool skipTimerAndHotkeys = false,
                   QObject* parent = nullptr);
    ~MixerViewModel() override;

    // ---- Published state, typed ---------------------------------------------------------------
    const std::vector<engine::AudioApp>& audioApps() const { return audioApps_; }
    float masterVolume() const { return masterVolume_; }
    bool autoTapEnabled() const { return autoTapEnabled_; }
    bool isMasterMuted() const { return isMasterMuted_; }
    bool launchAtLogin() const { return launchAtLogin_; }
    std::optional<ProcessID> selectedConsolePID() const { return selectedConsolePID_; }
    engine::RecordingFormat recordingFormat() const { return recordingFormat_; }
    engine::RecordingMode recordingMode() const { return recordingMode_; }
    const std::filesystem::path& recordingSaveDirectory() const { return recordingSaveDirectory_; }
    const std::vector<AudioProfile>& audioProfiles() const { return audioProfiles_; }
    std::optional<QUuid> activeProfileID() const { return activeProfileID_; }
    const std::optional<std::filesystem::path>& lastRecordingURL() const { return lastRecordingURL_; }
    const std::optional<std::string>& lastRecordingAppName() const { return lastRecordingAppName_; }
    bool showRecordingComplete() const { return showRecordingComplete_; }
    double maxRecordingDuration() const { return maxRecordingDuration_; }
    int recordingCount() const;
    // The record of a process; null when the controller holds nothing for it.
    const AppMixerRecord* record(ProcessID pid) const;
    const PIDMap<AppMixerRecord>& records() const { return records_; }
    // Set when the last recording start opened no file: the user-readable reason; cleared by the
    // next start that opens one.
    const std::optional<std::string>& recordingStartNotice() const { return recordingStartNotice_; }

    // Published fields that the views set directly (each write is published and does no more,
    // except autoTapEnabled, which is saved on every write).
    void setAutoTapEnabled(bool enabled);
    void setLaunchAtLogin(bool enabled);
    void setSelectedConsolePID(std::optional<ProcessID> pid);
    void setRecordingFormat(engine::RecordingFormat format);
    void setRecordingMode(engine::RecordingMode mode);
    void setRecordingSaveDirectory(std::filesystem::path directory);
    void setActiveProfileID(std::optional<QUuid> id);
    void setShowRecordingComplete(bool shown);
    // Stores a whole preset as the process's equaliser entry, as the console's equaliser card does
    // when a named preset is chosen: published only, no engine call, nothing saved.
    void setEQSettingsEntry(ProcessID pid, const dsp::EQPreset& preset);

    // ---- Plain state ----------------------------------------------------------------------------
    bool popoverVisible() const { return popoverVisible_; }
    bool consoleVisible() const { return consoleVisible_; }
    // Every write, also of the same value, re-paces the level loop.
    void setPopoverVisible(bool visible);
    void setConsoleVisible(bool visible);
    float preMuteVolume() const { return preMuteVolume_; }
    engine::AudioTapping& tapManager() const { return *tapManager_; }
    engine::OutputDeviceManager& outputDeviceManager() const { return *outputDeviceManager_; }
    SettingsStoring& settingsStore() const { return *settingsStore_; }

    // The settings key of an application: its bundle identifier, else its name.
    static std::string settingsKey(const engine::AudioApp& app);

    // ---- Refresh loop (timer here; discovery and reconciliation with the refresh) -----------------
    // Queues discovery on the discovery queue and applies its result on the main queue; returns
    // at once. A failed discovery applies nothing.
    Q_INVOKABLE void refreshApps();
    // Discovery on the calling (main) thread, then its result applied.
    void refreshAppsSync();
    void applyDiscoveredApps(const std::vector<engine::AudioApp>& apps);
    // Keeps the refresh timer at 2 s while a listed application plays, else 10 s; recreated only
    // when the interval changes.
    void updateRefreshTimer();
    // Interval of the running refresh timer; absent when there is none.
    std::optional<double> refreshTimerInterval() const { return refreshInterval_; }

    // ---- Level loop (timer here; the tick's work with the level polling) -------------------------
    // Starts, re-paces or stops the level timer: 1/60 s while a window is visible, else 0.125 s,
    // none while nothing is tapped. Idempotent.
    void updateLevelTimer();
    std::optional<double> levelTimerInterval() const { return levelInterval_; }
    void pollLevels();

    // ---- Hot-key actions ------------------------------------------------------------------------
    Q_INVOKABLE void hotkeyVolumeUp();
    Q_INVOKABLE void hotkeyVolumeDown();
    Q_INVOKABLE void postToggleCommandCenter();

    // ---- Master volume and mute-all -------------------------------------------------------------
    // A value that is not finite is ignored; others are clamped to 0...1 before they are stored
    // or written to a device.
    Q_INVOKABLE void setMasterVolume(float volume);
    // The model half of setMasterVolume: no device is written.
    Q_INVOKABLE void setMasterVolumeUI(float volume);
    // Writes the value to the default output and to every device an application is routed to.
    // Changes no controller state.
    void applyMasterVolumeToDevices(float volume);
    // While a master slider is dragged: queues a device write of `volume` on the master-volume
    // queue with the device set as it is now. Only the newest queued value is written, and none
    // lands after a later setMasterVolume. Main thread.
    Q_INVOKABLE void queueMasterVolumeWrite(float volume);
    Q_INVOKABLE void toggleMuteAll();
    std::optional<platform::AudioObjectID> getDeviceIDByUID(const std::string& uid);
    std::optional<platform::AudioObjectID> defaultOutputDeviceID();
    std::optional<platform::AudioObjectID> findDeviceID(const std::string& uid);
    float readDeviceVolume(platform::AudioObjectID device);

    // ---- Tapping, untapping and re-tapping ------------------------------------------------------
    void toggleTap(const engine::AudioApp& app);
    // toggleTap for the listed application with that pid; nothing when none is listed.
    Q_INVOKABLE void toggleTapForPID(int pid);
    // Removes and re-creates the engine's tap of a tapped process and hands it the controller's
    // whole per-application state.
    void retap(ProcessID pid);
    // Restores a saved record onto a freshly made tap: the process's record and the engine, each
    // setting only when it counts as set. Logs nothing and saves nothing.
    void restoreSavedSettings(ProcessID pid, const AppSettings& saved);
    // Hands a re-created tap the controller's whole per-application state (volume, mute, route,
    // equaliser, balance, compressor, limiter, normaliser, width, crossfeed, noise gate).
    void replayTapState(ProcessID pid);

    // ---- Per-application controls ---------------------------------------------------------------
    // Setters ignore values that are not finite.
    Q_INVOKABLE void setVolume(int pid, float volume);
    Q_INVOKABLE void toggleMute(int pid);
    Q_INVOKABLE void toggleSolo(int pid);
    void applySoloState();
    Q_INVOKABLE void setEQ(int pid, int band, float gain);
    dsp::EQPreset eqPreset(ProcessID pid) const;
    Q_INVOKABLE void resetEQ(int pid);
    void setCompressor(ProcessID pid, const dsp::CompressorPreset& preset);
    dsp::CompressorPreset getCompressor(ProcessID pid) const;
    std::vector<float> getCompressorGainReduction(ProcessID pid);
    Q_INVOKABLE void setLimiterEnabled(int pid, bool enabled);
    Q_INVOKABLE void setNormalizationEnabled(int pid, bool enabled);
    Q_INVOKABLE void setStereoWidth(int pid, float width);
    Q_INVOKABLE void setCrossfeed(int pid, float amount);
    Q_INVOKABLE bool isTapped(int pid) const;
    Q_INVOKABLE void setBalance(int pid, float balance);
    Q_INVOKABLE float balance(int pid) const;
    Q_INVOKABLE void setNoiseGate(int pid, bool enabled, float threshold);
    Q_INVOKABLE bool isNoiseGateOpen(int pid);
    Q_INVOKABLE float audioLevel(int pid) const;
    Q_INVOKABLE bool isMuted(int pid) const;
    Q_INVOKABLE float volume(int pid) const;
    std::optional<std::string> outputDeviceUID(ProcessID pid) const;
    void routeApp(ProcessID pid, const std::optional<std::string>& deviceUID);
    // Saves the process's settings under its settings key; nothing without a key.
    void saveSettings(ProcessID pid);
    // The record saveSettings writes; with `keepPresetsAsHeld` the equaliser and compressor
    // presets are taken as they are, without the set/on filter.
    AppSettings makeAppSettings(ProcessID pid, bool keepPresetsAsHeld) const;

    // ---- Recording (what untapping needs; the rest with the recording control) ------------------
    // Stops the process's recording through the engine: clears its recording state and, when a
    // file resulted, publishes it and shows the saved-file notice for 8 seconds.
    std::optional<std::filesystem::path> stopRecording(ProcessID pid);

    // ---- Refresh, levels and recording control
    // Stops the process's recording when it records, else starts one.
    Q_INVOKABLE void toggleRecording(int pid);
    // Records a tapped or listed process with the current format, mode and folder. Returns the
    // processed file when one was begun, else the raw one; absent when nothing was begun.
    std::optional<std::filesystem::path> startRecording(ProcessID pid);
    Q_INVOKABLE bool isRecording(int pid) const;
    // Stops every recording that has reached maxRecordingDuration (the level loop calls it).
    void checkRecordingDurations();
    // Bytes that `duration` seconds of recording take in the current format, estimated; never
    // fails, also for durations whose size is not finite or does not fit.
    std::int64_t estimatedFileSize(double duration) const;
    // That estimate as shown: "375 KB", "1.1 MB", "1.00 GB".
    Q_INVOKABLE QString formattedFileSize(double duration) const;
    // Shows the last finished recording in the file manager; nothing when there is none.
    Q_INVOKABLE void revealLastRecording();
    // Where process statistics are read from: the system's /proc unless a reader is given.
    void setProcessStatsSource(std::shared_ptr<const platform::ProcReader> reader);
    // What revealLastRecording calls with the file; the desktop's file manager unless one is given.
    void setFileRevealer(std::function<void(const std::filesystem::path&)> reveal);

    // ---- Profile operations (MixerViewModelProfiles.cpp) -----------------------------------------
    // The icons a profile can be saved with: (symbol name, label), in the order offered.
    static const std::vector<std::pair<std::string, std::string>>& profileIcons();
    // Stores the current mixer as a new profile (appended) and makes it the active one.
    Q_INVOKABLE void saveCurrentAsProfile(const QString& name, const QString& icon);
    // Applies the profile to the tapped applications it names; untapped ones are skipped. Ends a
    // solo first, and reaches the profile's master volume and mute through the master controls.
    // Makes the profile the active one; saves nothing.
    void applyProfile(const AudioProfile& profile);
    // Overwrites the stored profile's snapshot with the current mixer; keeps its place, name,
    // icon and creation date. An unknown id does nothing.
    void updateProfile(const QUuid& id);
    // Any name, the empty one included. An unknown id does nothing.
    void renameProfile(const QUuid& id, const std::string& name);
    // Clears the active profile when it was that one.
    void deleteProfile(const QUuid& id);
    void loadProfiles();

    // ---- Operations for QML (MixerViewModelQml.cpp) --------------------------------------------
    // Process ids come as numbers; a device UID, profile id or preset name as text; "none" as null.
    Q_INVOKABLE void routeApp(const QVariant& pid, const QVariant& deviceUID);
    Q_INVOKABLE QVariant outputDeviceUID(const QVariant& pid) const;
    // A compressor preset as a map: {"bands": [{threshold, ratio, attackMs, releaseMs, makeupGain,
    // lookaheadMs, detectionMode ("rms"/"peak"), autoMakeup}, ...]}. A map that does not decode
    // changes nothing.
    Q_INVOKABLE void setCompressor(const QVariant& pid, const QVariantMap& preset);
    Q_INVOKABLE QVariantMap getCompressor(const QVariant& pid) const;
    // A named equaliser preset on a tapped process: stores it, hands all ten bands to the engine
    // and saves once. An untapped process or an unknown name changes nothing.
    Q_INVOKABLE void applyEQPreset(int pid, const QString& name);
    // The name of the named preset with exactly these gains, else "Custom" (also for flat).
    Q_INVOKABLE QString eqPresetName(const QVariantList& gains) const;
    // The name of the compressor preset equal to this one, else "Custom".
    Q_INVOKABLE QString compressorPresetName(const QVariantMap& preset) const;
    Q_INVOKABLE void applyProfile(const QVariant& id);
    Q_INVOKABLE void updateProfile(const QVariant& id);
    Q_INVOKABLE void renameProfile(const QVariant& id, const QString& name);
    Q_INVOKABLE void deleteProfile(const QVariant& id);
    // Whether the process's audio peaked within recentActivityWindow seconds; its last activity
    // as seconds since the epoch (null when never).
    Q_INVOKABLE bool isRecentlyActive(int pid) const;
    Q_INVOKABLE QVariant lastActiveTimeOf(int pid) const;
    // The real format of the process's tap: {"sampleRate", "channelCount"}; empty when untapped.
    Q_INVOKABLE QVariantMap tapFormat(int pid) const;
    // Writes pending settings to disk now; the shell calls it before the process ends.
    Q_INVOKABLE void flushSettings();

    QObject* applicationsModel() const;
    QObject* tappedChannelsModel() const;
    QObject* outputDevicesModel() const;
    QObject* profilesModel() const;
    QString defaultDeviceUIDVariant() const;
    static QVariantList eqPresetsVariant();
    static QVariantList compressorPresetsVariant();
    static QVariantList profileIconsVariant();
    static double recentActivityWindowSeconds() { return recentActivityWindow; }
    QString recordingStartNoticeVariant() const;
    // The compressor preset of a QML map, and back.
    static std::optional<dsp::CompressorPreset> compressorFromVariant(const QVariantMap& map);
    static QVariantMap compressorToVariant(const dsp::CompressorPreset& preset);

    // ---- Variant forms for QML ------------------------------------------------------------------
    QVariant selectedConsolePIDVariant() const;
    void setSelectedConsolePIDVariant(const QVariant& pid);
    QString recordingFormatVariant() const;
    void setRecordingFormatVariant(const QString& raw);
    QString recordingModeVariant() const;
    void setRecordingModeVariant(const QString& raw);
    QUrl recordingSaveDirectoryVariant() const;
    void setRecordingSaveDirectoryVariant(const QUrl& url);
    QVariantList audioProfilesVariant() const;
    QVariant activeProfileIDVariant() const;
    void setActiveProfileIDVariant(const QVariant& id);
    QUrl lastRecordingURLVariant() const;
    QVariant lastRecordingAppNameVariant() const;

signals:
    // A discovery result has been applied: the list, the restored and auto-tapped taps are in place.
    void discoveryApplied();
    void masterVolumeChanged();
    void autoTapEnabledChanged();
    void isMasterMutedChanged();
    void launchAtLoginChanged();
    void selectedConsolePIDChanged();
    void recordingFormatChanged();
    void recordingModeChanged();
    void recordingSaveDirectoryChanged();
    void audioProfilesChanged();
    void activeProfileIDChanged();
    void lastRecordingURLChanged();
    void lastRecordingAppNameChanged();
    void showRecordingCompleteChanged();
    void maxRecordingDurationChanged();
    void recordingCountChanged();
    void defaultDeviceUIDChanged();
    void availableDevicesChanged();
    void recordingStartNoticeChanged();
    // One process's noise gate opened or closed (read by the level loop while the gate is on).
    void noiseGateOpenChanged(int pid, bool open);

private:
    friend struct MixerViewModelTestAccess;
    using Signal = void (MixerViewModel::*)();

    // Changes the record of `pid` (made when there is none) and announces the fields touched.
    template <typename F>
    void change(ProcessID pid, AppFields fields, F&& edit) {
        edit(records_[pid]);
        announce(pid, fields);
    }
    // Removes the whole record of `pid` and announces every field.
    void eraseRecord(ProcessID pid);
    // Refreshes the models' rows of pid for these fields (and the recording count).
    void announce(ProcessID pid, AppFields fields);
    // The processes whose record has `flag` set.
    PIDSet pidsWhere(bool AppMixerRecord::*flag) const;
    // Refreshes the models' rows of pid, at once or when the outermost RowBatch ends.
    void refreshRows(ProcessID pid, AppFields fields);
    void flushRows();
    // While one lives, row changes are collected, so that an operation that changes a record
    // several times reaches the views as one change per row (a tap change as its remove and insert).
    class RowBatch {
    public:
        explicit RowBatch(MixerViewModel& mixer);
        ~RowBatch();
        RowBatch(const RowBatch&) = delete;
        RowBatch& operator=(const RowBatch&) = delete;

    private:
        MixerViewModel& mixer_;
    };
    // The models follow the application list and the tap set, and the device list.
    void syncAppRows();
    void syncOutputDevices();
    // Writes one published field and announces it.
    template <typename T, typename V>
    void publish(T& field, V&& value, Signal changed) {
        field = std::forward<V>(value);
        emit(this->*changed)();
    }
    // Wraps main-queue work so that it does nothing once the controller is gone.
    template <typename F>
    auto whileAlive(F work) {
        return [alive = std::weak_ptr<int>(lifetime_), this, work = std::move(work)]() mutable {
            if (alive.lock()) work();
        };
    }

    void setMasterVolumeModel(float volume);
    // UIDs of the devices applications are routed to, each once.
    std::vector<std::string> routedDeviceUIDs() const;
    void registerHotkeys();
    void levelTick();
    void untap(const engine::AudioApp& app);
    void tap(const engine::AudioApp& app);
    // A new tap takes the settings saved for its application (logged), else plays at unity.
    void takeSavedSettings(const engine::AudioApp& app);
    // Ends the solo of a process that is going away, so no other stays muted for it.
    void endSoloOf(ProcessID pid);

    // ---- Published (in field order) -------------------------------------------------------------
    std::vector<engine::AudioApp> audioApps_;
    PIDMap<AppMixerRecord> records_;
    float masterVolume_ = 1.0f;
    bool autoTapEnabled_ = false;
    bool isMasterMuted_ = false;
    bool launchAtLogin_ = false;
    std::optional<ProcessID> selectedConsolePID_;
    engine::RecordingFormat recordingFormat_ = engine::RecordingFormat::wav;
    engine::RecordingMode recordingMode_ = engine::RecordingMode::processed;
    std::filesystem::path recordingSaveDirectory_;
    std::vector<AudioProfile> audioProfiles_;
    std::optional<QUuid> activeProfileID_;
    std::optional<std::filesystem::path> lastRecordingURL_;
    std::optional<std::string> lastRecordingAppName_;
    bool showRecordingComplete_ = false;
    double maxRecordingDuration_ = 7200;
    std::optional<std::string> recordingStartNotice_;

    // ---- Plain and private ----------------------------------------------------------------------
    PIDMap<platform::WallTime> lastActiveTime_;
    float preMuteVolume_ = 1.0f;
    PIDSet preSoloMutedPIDs_;
    ApplicationsModel* applications_ = nullptr;
    TappedChannelsModel* tappedChannels_ = nullptr;
    OutputDevicesModel* outputDevices_ = nullptr;
    ProfilesModel* profiles_ = nullptr;
    std::size_t deviceObserver_ = 0;
    int rowBatchDepth_ = 0;
    PIDMap<AppFields> pendingRows_;
    bool rowsNeedSync_ = false;

    // ---- Collaborators and timers ---------------------------------------------------------------
    platform::Executor& executor_;
    platform::AudioSystem& audioSystem_;
    const platform::Clock& clock_;
    std::shared_ptr<engine::AudioTapping> tapManager_;
    // The device list; views read availableDevices and defaultDeviceUID from it.
    std::shared_ptr<engine::OutputDeviceManager> outputDeviceManager_;
    std::shared_ptr<SettingsStoring> settingsStore_;
    std::shared_ptr<ProfileStore> profileStore_;
    std::shared_ptr<engine::AudioDiscovering> discovery_;
    std::unique_ptr<platform::Timer> refreshTimer_;
    std::optional<double> refreshInterval_;
    std::unique_ptr<platform::Timer> levelTimer_;
    std::optional<double> levelInterval_;

    PIDMap<CPUTimes> lastCPUTimes_;
    int statsPollCounter_ = 0;
    PIDMap<int> deadTapPollCounts_;
    PIDMap<int> deadTapRebuildCount_;
    bool popoverVisible_ = false;
    bool consoleVisible_ = false;
    // Registered by the hot-key part of the controller; absent until then.
    std::shared_ptr<HotkeyManager> hotkeyManager_;
    std::shared_ptr<platform::Queue> discoveryQueue_;
    int diagPollCount_ = 0;
    PIDMap<int> stallPollCounts_;
    PIDSet hasReceivedAudio_;
    PIDMap<int> silentSinceAudioCount_;
    PIDMap<int> consecutiveRetapCount_;

    // ---- Refresh, levels and recording control
    void settleVanishedTap(ProcessID old, const std::map<std::string, engine::AudioApp>& byName);
    void migrateTap(ProcessID old, const engine::AudioApp& next);
    // Removes a vanished process's record and bookkeeping (its activity time, rebuild count and
    // re-tap count stay). Its recording and solo are ended by the caller first.
    void forgetVanishedProcess(ProcessID pid);
    // Drops what stayed of processes that are neither listed nor tapped (a dropped tap's activity
    // time, rebuild and re-tap counts, kept until the next result): process ids keep coming, and
    // nothing may grow with every application that ever played.
    void forgetGoneProcesses(const std::set<ProcessID>& listed);
    void restoreSavedTaps(const std::vector<engine::AudioApp>& apps);
    std::vector<engine::AudioApp> findDeadTaps(const std::vector<engine::AudioApp>& apps);
    void rebuildDeadTap(const engine::AudioApp& app);
    void autoTapPlaying(const std::vector<engine::AudioApp>& apps);
    // Marks the process tapped and records its name and settings key; a noise gate kept for that
    // key comes back with it.
    void recordNewTap(const engine::AudioApp& app);
    // A quit application's stored record, marked untapped (written from the record when nothing
    // is stored), and its noise gate kept for this run.
    void keepSettingsUntapped(const AppMixerRecord& r);
    // The noise gate is not among the saved settings: an application tapped again during this run
    // gets it back from here.
    void keepNoiseGate(const AppMixerRecord& r);
    std::map<std::string, std::pair<bool, float>> keptNoiseGates_;
    // A new tap with no route of its own shows (and saves) the output the engine gave it.
    void adoptEngineRoute(ProcessID pid);
    void stallCheck(ProcessID pid);
    // Announces the activity time of each process whose time moved by a second or more since it
    // was last announced, or that entered or left the recent-activity window: views that sort by
    // activity look again then, not at every loud tick.
    void announceActivity();
    struct AnnouncedActivity {
        platform::WallTime time;
        bool recent = false;
    };
    PIDMap<AnnouncedActivity> announcedActivity_;
    // The compressor and normaliser readings of one tapped process; returns the fields changed.
    AppFields refreshProcessingMeters(ProcessID pid);
    void updateProcessStats();
    std::optional<std::string> recordingAppName(ProcessID pid) const;
    std::shared_ptr<const platform::ProcReader> procReader_;
    std::function<void(const std::filesystem::path&)> revealFile_;

    // Device writes of a dragged master slider: the newest value waits here for the
    // master-volume queue; `writing` is held around every device write, also the final one on
    // the main thread, so no older value can land after it.
    struct MasterVolumeWrites {
        std::mutex pendingMutex;
        std::optional<std::pair<float, std::vector<std::string>>> pending;
        bool drainQueued = false;
        std::mutex writing;
    };
    std::shared_ptr<MasterVolumeWrites> masterVolumeWrites_;
    std::shared_ptr<platform::Queue> masterVolumeQueue_;

    // Work queued or delayed on the main queue holds this weakly and does nothing once it is gone.
    std::shared_ptr<int> lifetime_ = std::make_shared<int>(0);
};

}  // namespace tessaphone::control
