#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <QUuid>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "control/AppMixerRecord.h"
#include "control/AppRecords.h"
#include "control/AppSettings.h"
#include "control/AudioProfile.h"
#include "control/LifetimeToken.h"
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

namespace tessaphone::platform {
class Log;
class ProcReader;
}  // namespace tessaphone::platform

namespace tessaphone::hotkeys {
class HotkeyManager;
}  // namespace tessaphone::hotkeys

namespace tessaphone::settings {
class KeyValueStore;
}  // namespace tessaphone::settings

namespace tessaphone::control {

class AppControls;
class AppListModel;
class AppRefresh;
class LevelMonitor;
class MasterVolume;
class OutputDevicesModel;
class ProfileControl;
class ProfilesModel;
class RecordingControl;
class TapControl;

// The one controller of the mixer: the face that QML and the shell see. It creates the
// collaborators (tap engine, discovery, device list, settings store, hot keys) and the parts
// that own each concern, and forwards to them:
//   AppRecords        the application list, one record per process, the two application models
//   AppControls       per-application controls and solo
//   TapControl        tapping, untapping and re-creating one tap
//   AppRefresh        the refresh loop and auto-tap
//   LevelMonitor      the level loop: meters, activity, statistics, stall check
//   RecordingControl  recording settings, starting and stopping, the saved-file notice
//   MasterVolume      master volume and mute-all
//   ProfileControl    named profiles
//
// Main thread only, except where an operation says otherwise. Every published field is a
// Q_PROPERTY whose NOTIFY signal is emitted on the main thread after each write, with or without
// a change of value. C++ callers read record(pid) and records(); QML reads the four list models
// (applications, tappedChannels, outputDevices, profiles) and calls the Q_INVOKABLE operations.
class MixerViewModel final : public QObject {
    Q_OBJECT
    Q_MOC_INCLUDE("control/AppListModel.h")
    Q_MOC_INCLUDE("control/OutputDevicesModel.h")
    Q_MOC_INCLUDE("control/ProfilesModel.h")

    Q_PROPERTY(float masterVolume READ masterVolume NOTIFY masterVolumeChanged)
    Q_PROPERTY(bool autoTapEnabled READ autoTapEnabled WRITE setAutoTapEnabled NOTIFY autoTapEnabledChanged)
    Q_PROPERTY(bool isMasterMuted READ isMasterMuted NOTIFY isMasterMutedChanged)
    Q_PROPERTY(bool launchAtLogin READ launchAtLogin WRITE setLaunchAtLogin NOTIFY launchAtLoginChanged)
    Q_PROPERTY(QVariant selectedConsolePID READ selectedConsolePIDVariant WRITE setSelectedConsolePIDVariant NOTIFY
                   selectedConsolePIDChanged)
    Q_PROPERTY(
        QString recordingFormat READ recordingFormatVariant WRITE setRecordingFormatVariant NOTIFY recordingFormatChanged)
    Q_PROPERTY(QString recordingMode READ recordingModeVariant WRITE setRecordingModeVariant NOTIFY recordingModeChanged)
    Q_PROPERTY(QUrl recordingSaveDirectory READ recordingSaveDirectoryVariant WRITE setRecordingSaveDirectoryVariant NOTIFY
                   recordingSaveDirectoryChanged)
    Q_PROPERTY(QVariantList audioProfiles READ audioProfilesVariant NOTIFY audioProfilesChanged)
    Q_PROPERTY(
        QVariant activeProfileID READ activeProfileIDVariant WRITE setActiveProfileIDVariant NOTIFY activeProfileIDChanged)
    Q_PROPERTY(QUrl lastRecordingURL READ lastRecordingURLVariant NOTIFY lastRecordingURLChanged)
    Q_PROPERTY(QVariant lastRecordingAppName READ lastRecordingAppNameVariant NOTIFY lastRecordingAppNameChanged)
    Q_PROPERTY(bool showRecordingComplete READ showRecordingComplete WRITE setShowRecordingComplete NOTIFY
                   showRecordingCompleteChanged)
    Q_PROPERTY(double maxRecordingDuration READ maxRecordingDuration NOTIFY maxRecordingDurationChanged)
    // How many processes record now.
    Q_PROPERTY(int recordingCount READ recordingCount NOTIFY recordingCountChanged)

    Q_PROPERTY(tessaphone::control::AppListModel* applications READ applicationsModel CONSTANT)
    Q_PROPERTY(tessaphone::control::AppListModel* tappedChannels READ tappedChannelsModel CONSTANT)
    Q_PROPERTY(tessaphone::control::OutputDevicesModel* outputDevices READ outputDevicesModel CONSTANT)
    Q_PROPERTY(tessaphone::control::ProfilesModel* profiles READ profilesModel CONSTANT)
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

    // Seconds after its last activity during which an application counts as recently active.
    static constexpr double recentActivityWindow = AppRecords::recentActivityWindow;
    // Raw name of the in-process notification that brings up the console.
    static const QString& toggleCommandCenter();
    // The controller's log ("viewModel").
    static const platform::Log& log();

    // Absent collaborators are replaced by the standard ones (AudioTapManager,
    // AudioProcessDiscovery, OutputDeviceManager, a SettingsStore on `defaults`). `defaults` is the
    // user's key-value store, which also keeps the profiles. The controller does nothing on its own
    // until start(). The executor, audio system and clock must outlive it.
    MixerViewModel(platform::Executor& executor, platform::AudioSystem& audioSystem, const platform::Clock& clock,
                   std::shared_ptr<settings::KeyValueStore> defaults,
                   std::shared_ptr<engine::AudioTapping> tapManager = nullptr,
                   std::shared_ptr<engine::AudioDiscovering> discovery = nullptr,
                   std::shared_ptr<engine::OutputDeviceManager> outputDeviceManager = nullptr,
                   std::shared_ptr<SettingsStoring> settingsStore = nullptr, QObject* parent = nullptr);
    ~MixerViewModel() override;

    // Runs the mixer: reads the master volume from the default output device, starts the first
    // discovery, the refresh timer and the watches of playback starts and of the sound server, and
    // registers the four hot keys on `hotkeys`, which the controller keeps. Once, after construction.
    void start(std::unique_ptr<hotkeys::HotkeyManager> hotkeys);

    // ---- Published state, typed ---------------------------------------------------------------
    const std::vector<engine::AudioApp>& audioApps() const;
    float masterVolume() const;
    bool autoTapEnabled() const;
    bool isMasterMuted() const;
    bool launchAtLogin() const { return launchAtLogin_; }
    std::optional<ProcessID> selectedConsolePID() const { return selectedConsolePID_; }
    engine::RecordingFormat recordingFormat() const;
    engine::RecordingMode recordingMode() const;
    const std::filesystem::path& recordingSaveDirectory() const;
    const std::vector<AudioProfile>& audioProfiles() const;
    std::optional<QUuid> activeProfileID() const;
    const std::optional<std::filesystem::path>& lastRecordingURL() const;
    const std::optional<std::string>& lastRecordingAppName() const;
    bool showRecordingComplete() const;
    double maxRecordingDuration() const;
    int recordingCount() const;
    // The record of a process; null when the controller holds nothing for it.
    const AppMixerRecord* record(ProcessID pid) const;
    const PIDMap<AppMixerRecord>& records() const;
    // Set when the last recording start opened no file: the user-readable reason; cleared by the
    // next start that opens one.
    const std::optional<std::string>& recordingStartNotice() const;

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
    bool popoverVisible() const;
    bool consoleVisible() const;
    // Every write, also of the same value, re-paces the level loop.
    void setPopoverVisible(bool visible);
    void setConsoleVisible(bool visible);
    float preMuteVolume() const;
    engine::AudioTapping& tapManager() const { return *tapManager_; }
    engine::OutputDeviceManager& outputDeviceManager() const { return *outputDeviceManager_; }
    SettingsStoring& settingsStore() const { return *settingsStore_; }

    // The settings key of an application: its bundle identifier, else its name.
    static std::string settingsKey(const engine::AudioApp& app);

    // ---- Refresh loop (AppRefresh) --------------------------------------------------------------
    Q_INVOKABLE void refreshApps();
    void refreshAppsSync();
    void updateRefreshTimer();
    std::optional<double> refreshTimerInterval() const;

    // ---- Level loop (LevelMonitor) --------------------------------------------------------------
    void updateLevelTimer();
    std::optional<double> levelTimerInterval() const;
    // Where process statistics are read from: the system's /proc unless a reader is given.
    void setProcessStatsSource(std::shared_ptr<const platform::ProcReader> reader);

    // ---- Hot-key actions ------------------------------------------------------------------------
    Q_INVOKABLE void hotkeyVolumeUp();
    Q_INVOKABLE void hotkeyVolumeDown();
    Q_INVOKABLE void postToggleCommandCenter();

    // ---- Master volume and mute-all (MasterVolume) ----------------------------------------------
    Q_INVOKABLE void setMasterVolume(float volume);
    Q_INVOKABLE void setMasterVolumeUI(float volume);
    void applyMasterVolumeToDevices(float volume);
    Q_INVOKABLE void queueMasterVolumeWrite(float volume);
    Q_INVOKABLE void toggleMuteAll();
    std::optional<platform::AudioObjectID> defaultOutputDeviceID();
    std::optional<platform::AudioObjectID> findDeviceID(const std::string& uid);
    float readDeviceVolume(platform::AudioObjectID device);

    // ---- Tapping, untapping and re-tapping (TapControl) -----------------------------------------
    void toggleTap(const engine::AudioApp& app);
    // toggleTap for the listed application with that pid; nothing when none is listed.
    Q_INVOKABLE void toggleTapForPID(int pid);
    void retap(ProcessID pid);
    void restoreSavedSettings(ProcessID pid, const AppSettings& saved);
    // At quit, before the views go: ends the engine's taps one by one (each recording with its
    // final drain, each stream back on its own output) and calls `afterEach` after each. The
    // records and the settings keep them tapped, so that the next start restores them.
    void endTapsForQuit(const std::function<void()>& afterEach);

    // ---- Per-application controls (AppControls) -------------------------------------------------
    Q_INVOKABLE void setVolume(int pid, float volume);
    Q_INVOKABLE void toggleMute(int pid);
    Q_INVOKABLE void toggleSolo(int pid);
    void applySoloState();
    Q_INVOKABLE void setEQ(int pid, int band, float gain);
    dsp::EQPreset eqPreset(ProcessID pid) const;
    Q_INVOKABLE void resetEQ(int pid);
    // A compressor preset in its map form (CompressorVariant.h); a map that does not decode
    // changes nothing.
    Q_INVOKABLE void setCompressor(int pid, const QVariantMap& preset);
    // The process's compressor preset in its map form; the switched-off preset when it has none.
    Q_INVOKABLE QVariantMap getCompressor(int pid) const;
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
    // The UID of the device the process is routed to; absent while it follows the default output.
    std::optional<std::string> outputDeviceUID(ProcessID pid) const;
    // Routes the process to the device with that UID; an empty UID (null from QML) makes it follow
    // the system's default output again.
    Q_INVOKABLE void routeApp(int pid, const QString& deviceUID);
    void saveSettings(ProcessID pid);
    // The record saveSettings writes; with `keepPresetsAsHeld` the equaliser and compressor
    // presets are taken as they are, without the set/on filter.
    AppSettings makeAppSettings(ProcessID pid, bool keepPresetsAsHeld) const;

    // ---- Recording (RecordingControl) -----------------------------------------------------------
    std::optional<std::filesystem::path> stopRecording(ProcessID pid);
    Q_INVOKABLE void toggleRecording(int pid);
    std::optional<std::filesystem::path> startRecording(ProcessID pid);
    Q_INVOKABLE bool isRecording(int pid) const;
    void checkRecordingDurations();
    std::int64_t estimatedFileSize(double duration) const;
    Q_INVOKABLE QString formattedFileSize(double duration) const;
    Q_INVOKABLE void revealLastRecording();
    // Hides the notice of a start that opened no file, until the next such start.
    Q_INVOKABLE void dismissRecordingStartNotice();
    void setFileRevealer(std::function<void(const std::filesystem::path&)> reveal);

    // ---- Profiles (ProfileControl) --------------------------------------------------------------
    static const std::vector<std::pair<std::string, std::string>>& profileIcons();
    Q_INVOKABLE void saveCurrentAsProfile(const QString& name, const QString& icon);
    // Each takes a stored profile's id (from QML its text); an id that no stored profile has
    // changes nothing.
    Q_INVOKABLE void applyProfile(const QUuid& id);
    Q_INVOKABLE void updateProfile(const QUuid& id);
    Q_INVOKABLE void renameProfile(const QUuid& id, const QString& name);
    Q_INVOKABLE void deleteProfile(const QUuid& id);
    void loadProfiles();

    // ---- Operations for QML (MixerViewModelQml.cpp) --------------------------------------------
    // Process ids come as numbers; a preset name as text.
    Q_INVOKABLE void applyEQPreset(int pid, const QString& name);
    // The name of the named preset with exactly these gains, else "Custom" (also for flat).
    Q_INVOKABLE QString eqPresetName(const QVariantList& gains) const;
    // The name of the compressor preset equal to this one, else "Custom".
    Q_INVOKABLE QString compressorPresetName(const QVariantMap& preset) const;
    // Whether the process's audio peaked within recentActivityWindow seconds; its last activity
    // as seconds since the epoch (null when never).
    Q_INVOKABLE bool isRecentlyActive(int pid) const;
    Q_INVOKABLE QVariant lastActiveTimeOf(int pid) const;
    // The real format of the process's tap: {"sampleRate", "channelCount"}; empty when untapped.
    Q_INVOKABLE QVariantMap tapFormat(int pid) const;
    // Writes pending settings to disk now; the shell calls it before the process ends.
    Q_INVOKABLE void flushSettings();

    AppListModel* applicationsModel() const;
    AppListModel* tappedChannelsModel() const;
    OutputDevicesModel* outputDevicesModel() const;
    ProfilesModel* profilesModel() const;
    QString defaultDeviceUIDVariant() const;
    static QVariantList eqPresetsVariant();
    static QVariantList compressorPresetsVariant();
    static QVariantList profileIconsVariant();
    static double recentActivityWindowSeconds() { return recentActivityWindow; }
    QString recordingStartNoticeVariant() const;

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
    // A tick of the level loop has published its readings: views that animate can step with it,
    // so that the main thread wakes once for both.
    void levelTicked();

private:
    // Forwards the concerns' change signals as the controller's own.
    void forwardSignals();
    void syncOutputDevices();
    void registerHotkeys(std::unique_ptr<hotkeys::HotkeyManager> hotkeys);

    bool launchAtLogin_ = false;
    std::optional<ProcessID> selectedConsolePID_;

    // ---- Collaborators (they outlive the parts below, which hold references to them) -----------
    platform::Executor& executor_;
    platform::AudioSystem& audioSystem_;
    const platform::Clock& clock_;
    std::shared_ptr<engine::AudioTapping> tapManager_;
    // The device list; views read availableDevices and defaultDeviceUID from it.
    std::shared_ptr<engine::OutputDeviceManager> outputDeviceManager_;
    std::shared_ptr<SettingsStoring> settingsStore_;
    std::shared_ptr<engine::AudioDiscovering> discovery_;
    OutputDevicesModel* outputDevices_ = nullptr;
    std::size_t deviceObserver_ = 0;
    // The global hot keys; absent when the controller was made without timers and hot keys.
    std::unique_ptr<hotkeys::HotkeyManager> hotkeyManager_;

    // ---- The parts, in the order they are made -------------------------------------------------
    std::unique_ptr<AppRecords> records_;
    std::unique_ptr<RecordingControl> recording_;
    std::unique_ptr<MasterVolume> master_;
    std::unique_ptr<AppControls> controls_;
    std::unique_ptr<LevelMonitor> levels_;
    std::unique_ptr<TapControl> taps_;
    std::unique_ptr<AppRefresh> refresh_;
    std::unique_ptr<ProfileControl> profiles_;

    // The hot keys' work does nothing once the controller is gone.
    LifetimeToken lifetime_;
};

}  // namespace tessaphone::control
