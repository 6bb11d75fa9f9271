#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "control/AppSettings.h"
#include "control/ProcessStats.h"
#include "dsp/CompressorPreset.h"
#include "dsp/EQPreset.h"
#include "engine/AudioTapping.h"
#include "engine/RecordingFormat.h"
#include "platform/AudioObjectID.h"

namespace tessaphone::control {

// The parts of an application's record that change together; each change is announced as one of
// these, so that the list models refresh only the roles it touches.
enum class AppField : std::uint8_t {
    tap,
    volume,
    muted,
    soloed,
    outputDevice,
    eq,
    balance,
    compressor,
    limiter,
    normalization,
    stereoWidth,
    crossfeed,
    noiseGate,
    recording,
    recordingDuration,
    peak,
    rms,
    gainReduction,
    normalizationGain,
    gateOpen,
    processStats,
    tapFormat,
    // The application's last activity as the views see it (kept by the controller, outside the
    // record): announced when it moved by a second or more, or left the recent-activity window.
    activity,
};

// A set of AppField values, one bit each.
using AppFields = std::uint32_t;
constexpr AppFields fieldBit(AppField field) { return AppFields{1} << static_cast<unsigned>(field); }
template <typename... F>
constexpr AppFields fields(F... field) {
    return (fieldBit(field) | ...);
}
inline constexpr AppFields kAllAppFields = (AppFields{1} << (static_cast<unsigned>(AppField::activity) + 1)) - 1;
// The settings an application's saved settings and a profile hold.
inline constexpr AppFields kSavedFields =
    fields(AppField::volume, AppField::muted, AppField::outputDevice, AppField::eq, AppField::balance, AppField::compressor,
           AppField::limiter, AppField::normalization, AppField::stereoWidth, AppField::crossfeed);
// The readings the level loop refreshes.
inline constexpr AppFields kLevelFields =
    fields(AppField::peak, AppField::rms, AppField::gainReduction, AppField::normalizationGain, AppField::gateOpen,
           AppField::recordingDuration, AppField::processStats, AppField::tapFormat);

// The whole mixer state of one process, held once per process id. An absent value is one the
// controller never set: readers show its default (volume 1, balance 0, width 1, gate -60 dB ...).
// Adding a field means deciding here what each of untap, drop, migrate, save, restore and replay
// does with it.
struct AppMixerRecord {
    // The gate threshold shown and used while none was set.
    static constexpr float kDefaultGateThreshold = -60.0f;

    // The tap: whether the process is tapped now, the name and settings key it was tapped under.
    bool tapped = false;
    std::optional<std::string> tappedName;
    std::optional<std::string> settingsKey;

    // Settings the user changes.
    std::optional<float> volume;
    bool muted = false;
    bool soloed = false;
    std::optional<std::string> outputDeviceUID;
    std::optional<dsp::EQPreset> eq;
    std::optional<float> balance;
    std::optional<dsp::CompressorPreset> compressor;
    std::optional<bool> limiterEnabled;
    std::optional<bool> normalizationEnabled;
    std::optional<float> stereoWidth;
    std::optional<float> crossfeedAmount;
    std::optional<bool> noiseGateEnabled;
    std::optional<float> noiseGateThreshold;

    // A running recording, with the format and mode it was started with.
    bool recording = false;
    std::optional<double> recordingDuration;
    std::optional<engine::RecordingFormat> recordingFormat;
    std::optional<engine::RecordingMode> recordingMode;

    // Readings of the level loop.
    std::optional<float> peak;
    std::optional<float> rms;
    std::optional<std::vector<float>> gainReduction;
    std::optional<float> normalizationGain;
    std::optional<bool> gateOpen;
    std::optional<ProcessStats> processStats;
    // The tap's real sample rate and channel count, once the engine knows them.
    std::optional<std::pair<double, int>> tapFormat;

    friend bool operator==(const AppMixerRecord&, const AppMixerRecord&) = default;

    float volumeOrUnity() const { return volume.value_or(1.0f); }
    float balanceOrCentre() const { return balance.value_or(0.0f); }

    // ---- Record operations ----------------------------------------------------------------------
    // Save: the persisted part. With `keepPresetsAsHeld` the equaliser and compressor presets are
    // taken as they are, else only a set equaliser and a compressor that compresses.
    AppSettings settings(bool keepPresetsAsHeld) const;
    // Restore: the saved settings become this record's settings, those at their defaults unset
    // (the output device too; replay keeps it only when the device takes the tap). Nothing else
    // of the record changes: the tap, the solo, the noise gate, readings and recording.
    void restore(const AppSettings& saved);
    // Migrate: what a new process of the same application takes over: every setting, the solo
    // and the noise gate, under the new tap's name and key. Readings and recording start afresh.
    AppMixerRecord migrated(const std::string& name, const std::string& key) const;
    // How replay treats the tap it reaches.
    enum class ReplayMode : std::uint8_t {
        // A new tap, which starts at the defaults: only the settings that differ from them are
        // sent, the noise gate's too.
        newTap,
        // A running tap that takes a profile: every setting a profile holds is sent, the defaults
        // too, so that none of the tap's earlier ones stays; the noise gate, which profiles leave
        // off, stays as it is.
        profile,
    };
    // What replay knows of the output devices.
    struct Routing {
        // Whether a device exists; replay routes to none that does not.
        std::function<bool(const std::string&)> deviceAvailable;
        // Whether the record lets go of a device whose routing fails; else it keeps it.
        bool forgetFailedRoute = false;
        // The device the tap plays on now (none: the default output). The record takes it back when
        // it lets go of its own; and a record that names no device sends the tap back to the
        // default output from it.
        std::optional<std::string> playingOn;
    };
    // Replay: hands the settings to the tap of `pid`, volume first (the engine's setVolume
    // unmutes), in the order the engine applies them. The output device is routed when it exists;
    // one that does not is let go of, and so is one whose routing fails when the routing says so.
    // Returns whether it let go of the record's output device.
    bool replay(engine::AudioTapping& engine, platform::ProcessID pid, ReplayMode mode, const Routing& routing);
};

}  // namespace tessaphone::control
