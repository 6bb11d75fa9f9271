/*
 * Turns user actions on an application's strip into the same steps each time: change its record
 * through AppRecords::change, naming the fields that changed, pass the value to the engine, then
 * save the record's settings. Values that are not finite are dropped before anything changes. Solo
 * is kept as state across calls. The first solo records which applications were muted. While any
 * solo stands, applySoloState mutes every unsoloed tapped application and unmutes every soloed
 * one. When the last solo ends, it puts back the recorded mutes.
 */
#include "control/AppControls.h"

#include <algorithm>
#include <cmath>

#include "control/AppRecords.h"
#include "control/ViewModelLog.h"
#include "platform/Log.h"

namespace tessaphone::control {

namespace {

// Bounds setEQ's band index, and is the count of bands that whole-preset changes push to the
// engine one by one.
constexpr int kEQBands = 10;

// Checks every numeric field of every band, so one NaN or infinity rejects the whole preset and
// setCompressor leaves both the record and the engine unchanged.
bool finite(const dsp::CompressorPreset& preset) {
    for (const auto& band : preset.bands)
        for (float value : {band.threshold, band.ratio, band.attackMs, band.releaseMs, band.makeupGain, band.lookaheadMs})
            if (!std::isfinite(value)) return false;
    return true;
}

}  // namespace

AppControls::AppControls(AppRecords& records, engine::AudioTapping& engine, SettingsStoring& settingsStore)
    : records_(records), engine_(engine), settingsStore_(settingsStore) {}

void AppControls::saveSettings(ProcessID pid) {
    const AppMixerRecord* r = records_.record(pid);
    // An application without a record or settings key is never persisted, though its record and
    // engine state still change.
    if (!r || !r->settingsKey) return;
    settingsStore_.save(*r->settingsKey, r->settings(/*keepPresetsAsHeld=*/false));
}

void AppControls::setVolume(ProcessID pid, float volume) {
    if (!std::isfinite(volume)) return;
    engine_.setVolume(pid, volume);
    // The engine unmutes a tap whose volume changes; the controller follows it, so that what
    // the views show and what is saved is what is heard.
    records_.change(pid, fields(AppField::volume, AppField::muted), [&](AppMixerRecord& r) {
        r.volume = volume;
        if (r.tapped) r.muted = false;
    });
    saveSettings(pid);
}

void AppControls::toggleMute(ProcessID pid) {
    const AppMixerRecord* r = records_.record(pid);
    // A pid with no record counts as unmuted, so toggling it asks for muted.
    const bool muted = !(r && r->muted);
    records_.change(pid, fieldBit(AppField::muted), [&](AppMixerRecord& rec) { rec.muted = muted; });
    engine_.setMuted(pid, muted);
    saveSettings(pid);
}

void AppControls::toggleSolo(ProcessID pid) {
    // The batch is held across both the soloed change and the mutes that applySoloState makes
    // afterwards.
    const AppRecords::Batch batch(records_);
    const AppMixerRecord* r = records_.record(pid);
    if (r && r->soloed) {
        records_.change(pid, fieldBit(AppField::soloed), [](AppMixerRecord& rec) { rec.soloed = false; });
    } else {
        // Only a tapped application has a strip to solo, and to undo the solo with.
        if (!records_.isTapped(pid)) return;
        // Only the first solo takes the snapshot. Example: A muted, solo B gives {A}; a later solo
        // of C keeps {A}, so ending both restores the mutes from before any solo.
        if (records_.pidsWhere(&AppMixerRecord::soloed).empty())
            preSoloMutedPIDs_ = records_.pidsWhere(&AppMixerRecord::muted);
        records_.change(pid, fieldBit(AppField::soloed), [](AppMixerRecord& rec) { rec.soloed = true; });
    }
    applySoloState();
}

void AppControls::applySoloState() {
    auto mute = [this](ProcessID pid, bool muted) {
        records_.change(pid, fieldBit(AppField::muted), [&](AppMixerRecord& r) { r.muted = muted; });
        engine_.setMuted(pid, muted);
    };
    const std::set<ProcessID> tapped = records_.pidsWhere(&AppMixerRecord::tapped);
    if (!records_.pidsWhere(&AppMixerRecord::soloed).empty()) {
        for (ProcessID pid : tapped) {
            // Dereferences without a check, relying on every pid from pidsWhere having a record.
            const AppMixerRecord& r = *records_.record(pid);
            if (r.soloed && r.muted) mute(pid, false);
            if (!r.soloed && !r.muted) mute(pid, true);
        }
        return;
    }
    // No solo remains, so each tapped application goes back to its snapshot state. Example: C was
    // unmuted before and muted by B's solo, so it is unmuted here; A stays muted.
    for (ProcessID pid : tapped) {
        const bool mutedBefore = preSoloMutedPIDs_.count(pid) != 0;
        const bool muted = records_.record(pid)->muted;
        if (mutedBefore && !muted) mute(pid, true);
        if (!mutedBefore && muted) mute(pid, false);
    }
    // Cleared so that the next first solo takes a fresh snapshot.
    preSoloMutedPIDs_.clear();
}

// Only ends a solo; a pid that is not soloed changes nothing, unlike toggleSolo.
void AppControls::endSoloOf(ProcessID pid) {
    const AppMixerRecord* r = records_.record(pid);
    if (!r || !r->soloed) return;
    records_.change(pid, fieldBit(AppField::soloed), [](AppMixerRecord& rec) { rec.soloed = false; });
    applySoloState();
}

void AppControls::endAllSolos() {
    const std::set<ProcessID> soloed = records_.pidsWhere(&AppMixerRecord::soloed);
    if (soloed.empty()) return;
    for (ProcessID pid : soloed)
        records_.change(pid, fieldBit(AppField::soloed), [](AppMixerRecord& r) { r.soloed = false; });
    applySoloState();
}

void AppControls::setEQ(ProcessID pid, int band, float gain) {
    if (!records_.isTapped(pid) || band < 0 || band >= kEQBands || !std::isfinite(gain)) return;
    records_.change(pid, fieldBit(AppField::eq), [&](AppMixerRecord& r) {
        // Starts from the stored gains, or a fresh preset when none is stored, so the other nine
        // bands keep their values.
        dsp::EQPreset preset = r.eq ? dsp::EQPreset(r.eq->gains) : dsp::EQPreset();
        preset.gains[band] = gain;
        r.eq = preset;
    });
    // The engine gets just the one changed band.
    engine_.setEQ(pid, band, gain);
    saveSettings(pid);
}

void AppControls::applyEQPreset(ProcessID pid, const std::string& name) {
    if (!records_.isTapped(pid)) return;
    const auto& presets = dsp::EQPreset::allNamedPresets();
    auto named = std::find_if(presets.begin(), presets.end(), [&](const dsp::NamedEQPreset& p) { return p.name == name; });
    // An unknown preset name changes nothing.
    if (named == presets.end()) return;
    const dsp::EQPreset preset(named->preset.gains);
    records_.change(pid, fieldBit(AppField::eq), [&](AppMixerRecord& r) { r.eq = preset; });
    // The engine has only a per-band setter, so the preset goes over all ten bands.
    for (int band = 0; band < kEQBands; ++band) engine_.setEQ(pid, band, preset.gains[band]);
    saveSettings(pid);
}

void AppControls::resetEQ(ProcessID pid) {
    records_.change(pid, fieldBit(AppField::eq), [](AppMixerRecord& r) { r.eq = dsp::EQPreset(); });
    for (int band = 0; band < kEQBands; ++band) engine_.setEQ(pid, band, 0.0f);
    saveSettings(pid);
}

// Changes the record only: no engine call and no save. One gain that is not finite rejects the
// whole preset.
void AppControls::setEQSettingsEntry(ProcessID pid, const dsp::EQPreset& preset) {
    for (float gain : preset.gains)
        if (!std::isfinite(gain)) return;
    records_.change(pid, fieldBit(AppField::eq), [&](AppMixerRecord& r) { r.eq = preset; });
}

void AppControls::setCompressor(ProcessID pid, const dsp::CompressorPreset& preset) {
    if (!finite(preset)) return;
    records_.change(pid, fieldBit(AppField::compressor), [&](AppMixerRecord& r) { r.compressor = preset; });
    engine_.setCompressor(pid, preset);
    saveSettings(pid);
}

void AppControls::setLimiterEnabled(ProcessID pid, bool enabled) {
    records_.change(pid, fieldBit(AppField::limiter), [&](AppMixerRecord& r) { r.limiterEnabled = enabled; });
    engine_.setLimiterEnabled(pid, enabled);
    saveSettings(pid);
}

void AppControls::setNormalizationEnabled(ProcessID pid, bool enabled) {
    records_.change(pid, fieldBit(AppField::normalization), [&](AppMixerRecord& r) { r.normalizationEnabled = enabled; });
    engine_.setNormalizationEnabled(pid, enabled);
    saveSettings(pid);
}

void AppControls::setStereoWidth(ProcessID pid, float width) {
    if (!std::isfinite(width)) return;
    records_.change(pid, fieldBit(AppField::stereoWidth), [&](AppMixerRecord& r) { r.stereoWidth = width; });
    engine_.setStereoWidth(pid, width);
    saveSettings(pid);
}

void AppControls::setCrossfeed(ProcessID pid, float amount) {
    if (!std::isfinite(amount)) return;
    records_.change(pid, fieldBit(AppField::crossfeed), [&](AppMixerRecord& r) { r.crossfeedAmount = amount; });
    engine_.setCrossfeed(pid, amount);
    saveSettings(pid);
}

void AppControls::setBalance(ProcessID pid, float balance) {
    if (!records_.isTapped(pid) || !std::isfinite(balance)) return;
    records_.change(pid, fieldBit(AppField::balance), [&](AppMixerRecord& r) { r.balance = balance; });
    engine_.setBalance(pid, balance);
    saveSettings(pid);
}

void AppControls::setNoiseGate(ProcessID pid, bool enabled, float threshold) {
    if (!records_.isTapped(pid) || !std::isfinite(threshold)) return;
    records_.change(pid, fields(AppField::noiseGate, AppField::gateOpen), [&](AppMixerRecord& r) {
        r.noiseGateEnabled = enabled;
        r.noiseGateThreshold = threshold;
        // A gate switched off lets everything through; the level loop reads it only while on.
        if (!enabled) r.gateOpen.reset();
    });
    engine_.setNoiseGate(pid, enabled, threshold);
}

void AppControls::routeApp(ProcessID pid, const std::optional<std::string>& deviceUID) {
    const platform::Log& log = viewModelLog();
    if (!records_.isTapped(pid)) {
        log.error("routeApp: PID %d is not tapped, ignoring", pid);
        return;
    }
    log.info("routeApp: PID %d → %s", pid, deviceUID ? deviceUID->c_str() : "default");
    // The record and the saved settings follow only a route the engine reports as done, so a
    // failed route leaves the shown device as it was.
    const bool routed = engine_.routeToDevice(pid, deviceUID);
    log.info("routeApp: PID %d result=%s", pid, routed ? "success" : "failed");
    if (!routed) return;
    records_.change(pid, fieldBit(AppField::outputDevice), [&](AppMixerRecord& r) { r.outputDeviceUID = deviceUID; });
    saveSettings(pid);
}

}  // namespace tessaphone::control
