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
    if (saved.isMuted) muted = true;
    if (saved.outputDeviceUID) outputDeviceUID = saved.outputDeviceUID;
    if (saved.eqPreset && !saved.eqPreset->isFlat()) eq = dsp::EQPreset(saved.eqPreset->gains);
    if (std::fabs(saved.balance) > kSetThreshold) balance = saved.balance;
    if (saved.compressorPreset && !saved.compressorPreset->isOff()) compressor = saved.compressorPreset;
    if (saved.limiterEnabled) limiterEnabled = true;
    if (saved.normalizationEnabled) normalizationEnabled = true;
    if (std::fabs(saved.stereoWidth - 1.0f) > kSetThreshold) stereoWidth = saved.stereoWidth;
    if (saved.crossfeedAmount > kSetThreshold) crossfeedAmount = saved.crossfeedAmount;
}

AppMixerRecord AppMixerRecord::migrated(const std::string& name, const std::string& key) const {
    AppMixerRecord next;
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

bool AppMixerRecord::replay(engine::AudioTapping& engine, platform::ProcessID pid,
                            const std::function<bool(const std::string&)>& deviceAvailable, bool forgetFailedRoute) {
    engine.setVolume(pid, volumeOrUnity());
    if (muted) engine.setMuted(pid, true);

    bool forgotDevice = false;
    if (outputDeviceUID) {
        const bool routed = deviceAvailable(*outputDeviceUID) && engine.routeToDevice(pid, outputDeviceUID);
        if (!routed && (forgetFailedRoute || !deviceAvailable(*outputDeviceUID))) {
            // The new tap plays on the default output, and the views say so.
            outputDeviceUID.reset();
            forgotDevice = true;
        }
    }
    if (eq && !eq->isFlat()) {
        const dsp::EQPreset preset(eq->gains);
        for (int band = 0; band < static_cast<int>(preset.gains.size()); ++band)
            engine.setEQ(pid, band, preset.gains[band]);
    }
    if (balance) engine.setBalance(pid, *balance);
    if (compressor && !compressor->isOff()) engine.setCompressor(pid, *compressor);
    if (limiterEnabled.value_or(false)) engine.setLimiterEnabled(pid, true);
    if (normalizationEnabled.value_or(false)) engine.setNormalizationEnabled(pid, true);
    if (stereoWidth) engine.setStereoWidth(pid, *stereoWidth);
    if (crossfeedAmount) engine.setCrossfeed(pid, *crossfeedAmount);
    if (noiseGateEnabled) engine.setNoiseGate(pid, *noiseGateEnabled, noiseGateThreshold.value_or(kDefaultGateThreshold));
    return forgotDevice;
}

}  // namespace tessaphone::control
