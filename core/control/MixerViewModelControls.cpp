// Per-application controls: each setter writes the controller's map, calls the matching engine
// setter and saves the application's settings (solo and the noise gate save nothing).

// Before any Qt header: Log.h declares a member named like Qt's emit macro.
#include "platform/Log.h"

#include "control/MixerViewModel.h"

#include <algorithm>
#include <cmath>

namespace tessaphone::control {

namespace {

// Number of equaliser bands: setEQ rejects band indices outside 0 to 9, and applying or resetting
// a preset sends one engine call for each of the ten bands.
constexpr int kEQBands = 10;

// True only when every band's threshold, ratio, attack, release, makeup gain and lookahead are
// finite, and also for a preset with no bands. setCompressor uses it so that a NaN or an infinity
// reaches neither the record, the engine nor the saved settings.
bool finite(const dsp::CompressorPreset& preset) {
    for (const auto& band : preset.bands)
        for (float value : {band.threshold, band.ratio, band.attackMs, band.releaseMs, band.makeupGain, band.lookaheadMs})
            if (!std::isfinite(value)) return false;
    return true;
}

}  // namespace

// A process the controller holds nothing for gets the settings of a default-built record, so
// callers always receive a complete settings value.
AppSettings MixerViewModel::makeAppSettings(ProcessID pid, bool keepPresetsAsHeld) const {
    const AppMixerRecord* r = record(pid);
    return r ? r->settings(keepPresetsAsHeld) : AppMixerRecord{}.settings(keepPresetsAsHeld);
}

// Nothing is written for a process without a record or without a settings key. The presets pass
// through the set/on filter, unlike makeAppSettings(pid, true).
void MixerViewModel::saveSettings(ProcessID pid) {
    const AppMixerRecord* r = record(pid);
    if (!r || !r->settingsKey) return;
    settingsStore_->save(*r->settingsKey, r->settings(/*keepPresetsAsHeld=*/false));
}

void MixerViewModel::setVolume(int pid, float volume) {
    // A non-finite volume is dropped before the engine, the record or the store see it.
    if (!std::isfinite(volume)) return;
    tapManager_->setVolume(pid, volume);
    // The engine unmutes a tap whose volume changes; the controller follows it, so that what
    // the views show and what is saved is what is heard.
    change(pid, fields(AppField::volume, AppField::muted), [&](AppMixerRecord& r) {
        r.volume = volume;
        // An untapped record keeps its mute flag, since it has no engine tap that could have been
        // unmuted.
        if (r.tapped) r.muted = false;
    });
    saveSettings(pid);
}

void MixerViewModel::toggleMute(int pid) {
    const bool muted = !isMuted(pid);
    // The record is written before the engine call. There is no tapped check, so only whatever
    // `change` does with the pid limits this.
    change(pid, fieldBit(AppField::muted), [&](AppMixerRecord& r) { r.muted = muted; });
    tapManager_->setMuted(pid, muted);
    saveSettings(pid);
}

void MixerViewModel::toggleSolo(int pid) {
    // Kept alive until return, so it spans both the solo flag change and every mute that
    // applySoloState makes.
    const RowBatch batch(*this);
    const AppMixerRecord* r = record(pid);
    if (r && r->soloed) {
        change(pid, fieldBit(AppField::soloed), [](AppMixerRecord& rec) { rec.soloed = false; });
    } else {
        // Only a tapped application has a strip to solo, and to undo the solo with.
        if (!isTapped(pid)) return;
        // Taken only when the first solo begins, so that a second solo added while one is active
        // cannot overwrite the snapshot. Ending the last solo then restores exactly these mutes.
        if (pidsWhere(&AppMixerRecord::soloed).empty()) preSoloMutedPIDs_ = pidsWhere(&AppMixerRecord::muted);
        change(pid, fieldBit(AppField::soloed), [](AppMixerRecord& rec) { rec.soloed = true; });
    }
    applySoloState();
}

// Example: A is muted and B and C are not. Soloing B keeps A muted and mutes C. Unsoloing B leaves
// A muted, because A is in the snapshot, and unmutes C. Only tapped strips whose flag differs from
// the target are touched.
void MixerViewModel::applySoloState() {
    auto mute = [this](ProcessID pid, bool muted) {
        // The record and the engine are always changed together, so what the view shows matches
        // what is heard. Solo mutes are not saved here.
        change(pid, fieldBit(AppField::muted), [&](AppMixerRecord& r) { r.muted = muted; });
        tapManager_->setMuted(pid, muted);
    };
    const PIDSet tapped = pidsWhere(&AppMixerRecord::tapped);
    if (!pidsWhere(&AppMixerRecord::soloed).empty()) {
        for (ProcessID pid : tapped) {
            const AppMixerRecord& r = records_.at(pid);
            if (r.soloed && r.muted) mute(pid, false);
            if (!r.soloed && !r.muted) mute(pid, true);
        }
        return;
    }
    for (ProcessID pid : tapped) {
        const bool mutedBefore = preSoloMutedPIDs_.count(pid) != 0;
        const bool muted = records_.at(pid).muted;
        if (mutedBefore && !muted) mute(pid, true);
        if (!mutedBefore && muted) mute(pid, false);
    }
    // Emptied so that the next first solo takes a fresh snapshot.
    preSoloMutedPIDs_.clear();
}

void MixerViewModel::setEQ(int pid, int band, float gain) {
    if (!isTapped(pid) || band < 0 || band >= kEQBands || !std::isfinite(gain)) return;
    change(pid, fieldBit(AppField::eq), [&](AppMixerRecord& r) {
        // Starts from the held gains, or from a flat preset when none is held, so setting one band
        // leaves the other nine as they were.
        dsp::EQPreset preset = r.eq ? dsp::EQPreset(r.eq->gains) : dsp::EQPreset();
        preset.gains[band] = gain;
        r.eq = preset;
    });
    tapManager_->setEQ(pid, band, gain);
    saveSettings(pid);
}

void MixerViewModel::applyEQPreset(int pid, const QString& name) {
    // The name must match a named preset's name exactly. An unknown name or an untapped process
    // changes nothing.
    if (!isTapped(pid)) return;
    const auto& presets = dsp::EQPreset::allNamedPresets();
    auto named = std::find_if(presets.begin(), presets.end(),
                              [&](const dsp::NamedEQPreset& p) { return QString::fromStdString(p.name) == name; });
    if (named == presets.end()) return;
    const dsp::EQPreset preset(named->preset.gains);
    change(pid, fieldBit(AppField::eq), [&](AppMixerRecord& r) { r.eq = preset; });
    for (int band = 0; band < kEQBands; ++band) tapManager_->setEQ(pid, band, preset.gains[band]);
    saveSettings(pid);
}

dsp::EQPreset MixerViewModel::eqPreset(ProcessID pid) const {
    const AppMixerRecord* r = record(pid);
    return r && r->eq ? *r->eq : dsp::EQPreset();
}

void MixerViewModel::resetEQ(int pid) {
    // Unlike setEQ there is no tapped check. The record holds a flat preset rather than none, and
    // every band goes to 0 in the engine.
    change(pid, fieldBit(AppField::eq), [](AppMixerRecord& r) { r.eq = dsp::EQPreset(); });
    for (int band = 0; band < kEQBands; ++band) tapManager_->setEQ(pid, band, 0.0f);
    saveSettings(pid);
}

void MixerViewModel::setCompressor(ProcessID pid, const dsp::CompressorPreset& preset) {
    // One non-finite field anywhere rejects the whole preset.
    if (!finite(preset)) return;
    change(pid, fieldBit(AppField::compressor), [&](AppMixerRecord& r) { r.compressor = preset; });
    tapManager_->setCompressor(pid, preset);
    saveSettings(pid);
}

dsp::CompressorPreset MixerViewModel::getCompressor(ProcessID pid) const {
    const AppMixerRecord* r = record(pid);
    // With no record or no held preset, the switched-off preset is returned, never an empty value.
    return r && r->compressor ? *r->compressor : dsp::CompressorPreset::off();
}

std::vector<float> MixerViewModel::getCompressorGainReduction(ProcessID pid) {
    if (auto reduction = tapManager_->getCompressorGainReduction(pid)) return *reduction;
    // Three zeros stand in when the engine gives no reading, so callers always get three entries.
    return {0.0f, 0.0f, 0.0f};
}

void MixerViewModel::setLimiterEnabled(int pid, bool enabled) {
    change(pid, fieldBit(AppField::limiter), [&](AppMixerRecord& r) { r.limiterEnabled = enabled; });
    tapManager_->setLimiterEnabled(pid, enabled);
    saveSettings(pid);
}

void MixerViewModel::setNormalizationEnabled(int pid, bool enabled) {
    change(pid, fieldBit(AppField::normalization), [&](AppMixerRecord& r) { r.normalizationEnabled = enabled; });
    tapManager_->setNormalizationEnabled(pid, enabled);
    saveSettings(pid);
}

void MixerViewModel::setStereoWidth(int pid, float width) {
    if (!std::isfinite(width)) return;
    change(pid, fieldBit(AppField::stereoWidth), [&](AppMixerRecord& r) { r.stereoWidth = width; });
    tapManager_->setStereoWidth(pid, width);
    saveSettings(pid);
}

void MixerViewModel::setCrossfeed(int pid, float amount) {
    if (!std::isfinite(amount)) return;
    change(pid, fieldBit(AppField::crossfeed), [&](AppMixerRecord& r) { r.crossfeedAmount = amount; });
    tapManager_->setCrossfeed(pid, amount);
    saveSettings(pid);
}

void MixerViewModel::setBalance(int pid, float balance) {
    if (!isTapped(pid) || !std::isfinite(balance)) return;
    change(pid, fieldBit(AppField::balance), [&](AppMixerRecord& r) { r.balance = balance; });
    tapManager_->setBalance(pid, balance);
    saveSettings(pid);
}

float MixerViewModel::balance(int pid) const {
    const AppMixerRecord* r = record(pid);
    // 0.0 (centre) when the controller holds no record.
    return r ? r->balanceOrCentre() : 0.0f;
}

// The only setter here that does not call saveSettings, so the gate is never persisted.
void MixerViewModel::setNoiseGate(int pid, bool enabled, float threshold) {
    if (!isTapped(pid) || !std::isfinite(threshold)) return;
    change(pid, fields(AppField::noiseGate, AppField::gateOpen), [&](AppMixerRecord& r) {
        r.noiseGateEnabled = enabled;
        r.noiseGateThreshold = threshold;
        // A gate switched off lets everything through; the level loop reads it only while on.
        if (!enabled) r.gateOpen.reset();
    });
    tapManager_->setNoiseGate(pid, enabled, threshold);
}

// When the engine gives no answer, the gate counts as open, which matches a switched-off gate
// letting everything through.
bool MixerViewModel::isNoiseGateOpen(int pid) { return tapManager_->isNoiseGateOpen(pid).value_or(true); }

float MixerViewModel::audioLevel(int pid) const {
    const AppMixerRecord* r = record(pid);
    // A missing record and a missing peak both read as silence.
    return r ? r->peak.value_or(0.0f) : 0.0f;
}

float MixerViewModel::volume(int pid) const {
    const AppMixerRecord* r = record(pid);
    // Unity gain (1.0) when no record exists.
    return r ? r->volumeOrUnity() : 1.0f;
}

std::optional<std::string> MixerViewModel::outputDeviceUID(ProcessID pid) const {
    const AppMixerRecord* r = record(pid);
    return r ? r->outputDeviceUID : std::nullopt;
}

void MixerViewModel::routeApp(ProcessID pid, const std::optional<std::string>& deviceUID) {
    if (!isTapped(pid)) {
        log().error("routeApp: PID %d is not tapped, ignoring", pid);
        return;
    }
    log().info("routeApp: PID %d → %s", pid, deviceUID ? deviceUID->c_str() : "default");
    // The record and the saved settings follow only a route that the engine reports as successful.
    // After a failure the earlier routing stays recorded. A null UID means following the default
    // output.
    const bool routed = tapManager_->routeToDevice(pid, deviceUID);
    log().info("routeApp: PID %d result=%s", pid, routed ? "success" : "failed");
    if (!routed) return;
    change(pid, fieldBit(AppField::outputDevice), [&](AppMixerRecord& r) { r.outputDeviceUID = deviceUID; });
    saveSettings(pid);
}

}  // namespace tessaphone::control
