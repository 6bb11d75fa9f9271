/*
 * Moves an application's mixer record between its in-memory, saved and engine forms. settings()
 * and restore() convert to and from AppSettings. restore() turns values within kSetThreshold of
 * their defaults back into unset ones, so replay in newTap mode skips them. migrated() copies the
 * settings onto a fresh record for a new process. replay() pushes the record to the engine and may
 * change outputDeviceUID when the saved device cannot take the tap.
 */
#include "control/AppMixerRecord.h"

#include <cmath>

namespace tessaphone::control {

namespace {

// Saved values this close to their default count as not set.
constexpr float kSetThreshold = 0.01f;

}  // namespace

AppSettings AppMixerRecord::settings(bool keepPresetsAsHeld) const {
    AppSettings saved;
    saved.volume = volumeOrUnity();
    saved.isMuted = muted;
    saved.outputDeviceUID = outputDeviceUID;
    saved.isTapped = tapped;
    // Absent values are written as their defaults, but absent presets are left out; solo and the
    // noise gate are never part of the saved form.
    if (eq && (keepPresetsAsHeld || !eq->isFlat())) saved.eqPreset = eq;
    saved.balance = balanceOrCentre();
    if (compressor && (keepPresetsAsHeld || !compressor->isOff())) saved.compressorPreset = compressor;
    saved.limiterEnabled = limiterEnabled.value_or(false);
    saved.normalizationEnabled = normalizationEnabled.value_or(false);
    saved.stereoWidth = stereoWidth.value_or(1.0f);
    saved.crossfeedAmount = crossfeedAmount.value_or(0.0f);
    return saved;
}

void AppMixerRecord::restore(const AppSettings& saved) {
    volume = saved.volume;
    muted = saved.isMuted;
    outputDeviceUID = saved.outputDeviceUID;
    // Only the gains are carried over into a fresh preset; a flat saved equaliser becomes unset.
    eq = saved.eqPreset && !saved.eqPreset->isFlat() ? std::optional(dsp::EQPreset(saved.eqPreset->gains)) : std::nullopt;
    // With the 0.01 threshold, a saved balance of 0.005 becomes unset and 0.02 is kept; width is
    // measured from 1, so 1.008 becomes unset, and a crossfeed of zero or below is dropped.
    balance = std::fabs(saved.balance) > kSetThreshold ? std::optional(saved.balance) : std::nullopt;
    compressor = saved.compressorPreset && !saved.compressorPreset->isOff() ? saved.compressorPreset : std::nullopt;
    limiterEnabled = saved.limiterEnabled ? std::optional(true) : std::nullopt;
    normalizationEnabled = saved.normalizationEnabled ? std::optional(true) : std::nullopt;
    stereoWidth = std::fabs(saved.stereoWidth - 1.0f) > kSetThreshold ? std::optional(saved.stereoWidth) : std::nullopt;
    crossfeedAmount = saved.crossfeedAmount > kSetThreshold ? std::optional(saved.crossfeedAmount) : std::nullopt;
}

AppMixerRecord AppMixerRecord::migrated(const std::string& name, const std::string& key) const {
    AppMixerRecord next;
    // The new record is tapped at once; recording, the level readings and the tap format keep
    // their defaults, as a new tap has none yet.
    next.tapped = true;
    next.tappedName = name;
    next.settingsKey = key;
    next.volume = volume;
    next.muted = muted;
    next.soloed = soloed;
    next.outputDeviceUID = outputDeviceUID;
    next.eq = eq;
    next.balance = balance;
    next.compressor = compressor;
    next.limiterEnabled = limiterEnabled;
    next.normalizationEnabled = normalizationEnabled;
    next.stereoWidth = stereoWidth;
    next.crossfeedAmount = crossfeedAmount;
    next.noiseGateEnabled = noiseGateEnabled;
    next.noiseGateThreshold = noiseGateThreshold;
    return next;
}

bool AppMixerRecord::replay(engine::AudioTapping& engine, platform::ProcessID pid, ReplayMode mode,
                            const Routing& routing) {
    // A new tap already holds the defaults; a running one may hold anything.
    const bool defaultsToo = mode == ReplayMode::profile;

    engine.setVolume(pid, volumeOrUnity());
    // setVolume runs first and unmutes in the engine, so a mute is sent only when set, or always
    // in profile mode to clear an earlier one.
    if (muted || defaultsToo) engine.setMuted(pid, muted);

    bool letGoOfDevice = false;
    if (outputDeviceUID) {
        const bool available = routing.deviceAvailable(*outputDeviceUID);
        const bool routed = available && engine.routeToDevice(pid, outputDeviceUID);
        // Lets go only when the device is gone, or when routing failed and the caller asks to
        // forget; a failed route to a device that exists is otherwise kept in the record, and
        // false is returned.
        if (!routed && (routing.forgetFailedRoute || !available)) {
            // The tap goes on playing where it did, and the views say so.
            outputDeviceUID = routing.playingOn;
            letGoOfDevice = true;
        }
    } else if (routing.playingOn) {
        // With no device of its own, a tap playing on a named device goes back to the default
        // output.
        engine.routeToDevice(pid, std::nullopt);
    }

    if ((eq && !eq->isFlat()) || defaultsToo) {
        // Built from the held gains, or from an empty list in profile mode when none is held;
        // every band the preset holds is sent.
        const dsp::EQPreset preset(eq ? eq->gains : std::vector<float>{});
        for (int band = 0; band < static_cast<int>(preset.gains.size()); ++band)
            engine.setEQ(pid, band, preset.gains[band]);
    }
    if (balance || defaultsToo) engine.setBalance(pid, balanceOrCentre());
    if (compressor && !compressor->isOff()) engine.setCompressor(pid, *compressor);
    else if (defaultsToo) engine.setCompressor(pid, dsp::CompressorPreset::off());
    if (limiterEnabled.value_or(false) || defaultsToo) engine.setLimiterEnabled(pid, limiterEnabled.value_or(false));
    if (normalizationEnabled.value_or(false) || defaultsToo)
        engine.setNormalizationEnabled(pid, normalizationEnabled.value_or(false));
    if (stereoWidth || defaultsToo) engine.setStereoWidth(pid, stereoWidth.value_or(1.0f));
    if (crossfeedAmount || defaultsToo) engine.setCrossfeed(pid, crossfeedAmount.value_or(0.0f));
    // Sent only to a new tap and only when a gate was set; a profile replay leaves the running
    // gate untouched.
    if (noiseGateEnabled && mode == ReplayMode::newTap)
        engine.setNoiseGate(pid, *noiseGateEnabled, noiseGateThreshold.value_or(kDefaultGateThreshold));
    return letGoOfDevice;
}

}  // namespace tessaphone::control
