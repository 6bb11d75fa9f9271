#pragma once

#include <map>
#include <string>
#include <utility>

#include "control/AppSettings.h"
#include "control/SettingsStoring.h"
#include "engine/AudioApp.h"
#include "engine/AudioTapping.h"
#include "engine/OutputDeviceManager.h"
#include "platform/AudioObjectID.h"
#include "platform/AudioSystem.h"

namespace tessaphone::control {

class AppControls;
struct AppMixerRecord;
class AppRecords;
class LevelMonitor;
class RecordingControl;

// Owns starting and ending the mixer's handling of one application: tapping it with its saved
// settings, untapping it with its settings saved, re-creating a tap with the state the controller
// shows, and the noise gates kept for applications untapped during this run.
class TapControl {
public:
    using ProcessID = platform::ProcessID;

    TapControl(AppRecords& records, engine::AudioTapping& engine, SettingsStoring& settingsStore,
               engine::OutputDeviceManager& devices, platform::AudioSystem& audioSystem, AppControls& controls,
               RecordingControl& recording, LevelMonitor& levels);

    // The settings key of an application: its bundle identifier, else its name.
    static std::string settingsKey(const engine::AudioApp& app);

    void toggleTap(const engine::AudioApp& app);
    // Removes and re-creates the engine's tap of a tapped process and hands it the controller's
    // whole per-application state.
    void retap(ProcessID pid);
    // Removes and re-creates the tap of a process whose render callback never ran, at the volume
    // it showed, and hands it the controller's whole per-application state. False when the new tap
    // could not be made: the process stays untapped with its other entries.
    bool rebuildDeadTap(const engine::AudioApp& app);
    // Restores a saved record onto a freshly made tap: the process's record and the engine, each
    // setting only when it counts as set. Logs nothing and saves nothing.
    void restoreSavedSettings(ProcessID pid, const AppSettings& saved);
    // Marks the process tapped and records its name and settings key; a noise gate kept for that
    // key comes back with it.
    void recordNewTap(const engine::AudioApp& app);
    // A new tap takes the settings saved for its application (logged), else plays at unity.
    void takeSavedSettings(const engine::AudioApp& app);
    // A new tap with no route of its own shows (and saves) the output the engine gave it.
    void adoptEngineRoute(ProcessID pid);
    // The noise gate is not among the saved settings: an application tapped again during this run
    // gets it back from here.
    void keepNoiseGate(const AppMixerRecord& r);
    // Whether a device with that UID is listed now.
    bool deviceExists(const std::string& uid) const;

private:
    // Hands a re-created tap the controller's whole per-application state (volume, mute, route,
    // equaliser, balance, compressor, limiter, normaliser, width, crossfeed, noise gate).
    void replayTapState(ProcessID pid);
    void tap(const engine::AudioApp& app);
    void untap(const engine::AudioApp& app);

    AppRecords& records_;
    engine::AudioTapping& engine_;
    SettingsStoring& settingsStore_;
    engine::OutputDeviceManager& devices_;
    platform::AudioSystem& audioSystem_;
    AppControls& controls_;
    RecordingControl& recording_;
    LevelMonitor& levels_;
    std::map<std::string, std::pair<bool, float>> keptNoiseGates_;
};

}  // namespace tessaphone::control
