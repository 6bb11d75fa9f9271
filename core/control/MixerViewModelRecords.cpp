// The per-process records: the read-only map views that C++ callers and the published properties
// read, and the announcement of each change to the published signals and the list models.

#include "control/MixerViewModel.h"

#include "control/AppListModel.h"
#include "control/OutputDevicesModel.h"
#include "control/ProfilesModel.h"

namespace tessaphone::control {

namespace {

template <typename T, typename Field>
auto collect(Field field) {
    return [field](MixerViewModel::PIDMap<T>& map, platform::ProcessID pid, const AppMixerRecord& record) {
        if (const auto& value = record.*field) map[pid] = *value;
    };
}

template <typename Flag>
auto collectSet(Flag flag) {
    return [flag](MixerViewModel::PIDSet& set, platform::ProcessID pid, const AppMixerRecord& record) {
        if (record.*flag) set.insert(pid);
    };
}

}  // namespace

const AppMixerRecord* MixerViewModel::record(ProcessID pid) const {
    auto found = records_.find(pid);
    return found != records_.end() ? &found->second : nullptr;
}

bool MixerViewModel::isTapped(int pid) const {
    const AppMixerRecord* r = record(pid);
    return r && r->tapped;
}

bool MixerViewModel::isMuted(int pid) const {
    const AppMixerRecord* r = record(pid);
    return r && r->muted;
}

bool MixerViewModel::isRecording(int pid) const {
    const AppMixerRecord* r = record(pid);
    return r && r->recording;
}

const MixerViewModel::PIDSet& MixerViewModel::tappedPIDs() const {
    return view(tappedView_, collectSet(&AppMixerRecord::tapped));
}
const MixerViewModel::PIDSet& MixerViewModel::mutedPIDs() const {
    return view(mutedView_, collectSet(&AppMixerRecord::muted));
}
const MixerViewModel::PIDSet& MixerViewModel::soloedPIDs() const {
    return view(soloedView_, collectSet(&AppMixerRecord::soloed));
}
const MixerViewModel::PIDSet& MixerViewModel::recordingPIDs() const {
    return view(recordingView_, collectSet(&AppMixerRecord::recording));
}
const MixerViewModel::PIDMap<float>& MixerViewModel::volumes() const {
    return view(volumesView_, collect<float>(&AppMixerRecord::volume));
}
const MixerViewModel::PIDMap<std::string>& MixerViewModel::appOutputDevices() const {
    return view(devicesView_, collect<std::string>(&AppMixerRecord::outputDeviceUID));
}
const MixerViewModel::PIDMap<dsp::EQPreset>& MixerViewModel::eqSettings() const {
    return view(eqView_, collect<dsp::EQPreset>(&AppMixerRecord::eq));
}
const MixerViewModel::PIDMap<float>& MixerViewModel::audioLevels() const {
    return view(levelsView_, collect<float>(&AppMixerRecord::peak));
}
const MixerViewModel::PIDMap<float>& MixerViewModel::audioRmsLevels() const {
    return view(rmsView_, collect<float>(&AppMixerRecord::rms));
}
const MixerViewModel::PIDMap<float>& MixerViewModel::balances() const {
    return view(balancesView_, collect<float>(&AppMixerRecord::balance));
}
const MixerViewModel::PIDMap<dsp::CompressorPreset>& MixerViewModel::compressorSettings() const {
    return view(compressorView_, collect<dsp::CompressorPreset>(&AppMixerRecord::compressor));
}
const MixerViewModel::PIDMap<double>& MixerViewModel::recordingDurations() const {
    return view(durationsView_, collect<double>(&AppMixerRecord::recordingDuration));
}
const MixerViewModel::PIDMap<std::vector<float>>& MixerViewModel::compressorGainReduction() const {
    return view(gainReductionView_, collect<std::vector<float>>(&AppMixerRecord::gainReduction));
}
const MixerViewModel::PIDMap<bool>& MixerViewModel::limiterEnabled() const {
    return view(limiterView_, collect<bool>(&AppMixerRecord::limiterEnabled));
}
const MixerViewModel::PIDMap<bool>& MixerViewModel::normalizationEnabled() const {
    return view(normalizationView_, collect<bool>(&AppMixerRecord::normalizationEnabled));
}
const MixerViewModel::PIDMap<float>& MixerViewModel::normalizationGain() const {
    return view(normalizationGainView_, collect<float>(&AppMixerRecord::normalizationGain));
}
const MixerViewModel::PIDMap<float>& MixerViewModel::stereoWidths() const {
    return view(widthsView_, collect<float>(&AppMixerRecord::stereoWidth));
}
const MixerViewModel::PIDMap<float>& MixerViewModel::crossfeedAmounts() const {
    return view(crossfeedView_, collect<float>(&AppMixerRecord::crossfeedAmount));
}
const MixerViewModel::PIDMap<ProcessStats>& MixerViewModel::processStats() const {
    return view(statsView_, collect<ProcessStats>(&AppMixerRecord::processStats));
}
const MixerViewModel::PIDMap<bool>& MixerViewModel::noiseGateEnabled() const {
    return view(gateEnabledView_, collect<bool>(&AppMixerRecord::noiseGateEnabled));
}
const MixerViewModel::PIDMap<float>& MixerViewModel::noiseGateThresholds() const {
    return view(gateThresholdsView_, collect<float>(&AppMixerRecord::noiseGateThreshold));
}
const MixerViewModel::PIDMap<std::string>& MixerViewModel::tappedAppNames() const {
    return view(namesView_, collect<std::string>(&AppMixerRecord::tappedName));
}
const MixerViewModel::PIDMap<std::string>& MixerViewModel::tappedBundleIDs() const {
    return view(keysView_, collect<std::string>(&AppMixerRecord::settingsKey));
}

void MixerViewModel::announce(ProcessID pid, AppFields changed) {
    // The models first: a binding woken by a published signal reads rows that are already right.
    refreshRows(pid, changed);
    emitPublished(changed);
}

void MixerViewModel::refreshRows(ProcessID pid, AppFields changed) {
    pendingRows_[pid] |= changed;
    if (rowBatchDepth_ == 0) flushRows();
}

void MixerViewModel::flushRows() {
    const PIDMap<AppFields> pending = std::exchange(pendingRows_, {});
    bool resync = std::exchange(rowsNeedSync_, false);
    for (const auto& [pid, changed] : pending) resync = resync || (changed & fieldBit(AppField::tap));
    for (AppListModel* model : {static_cast<AppListModel*>(applications_), static_cast<AppListModel*>(tappedChannels_)}) {
        // A row inserted now is read whole by its views; the others get the roles that changed.
        const std::set<ProcessID> inserted = resync ? model->sync() : std::set<ProcessID>{};
        for (const auto& [pid, changed] : pending)
            if (!inserted.count(pid)) model->fieldsChanged(pid, changed & ~fieldBit(AppField::tap));
    }
}

MixerViewModel::RowBatch::RowBatch(MixerViewModel& mixer) : mixer_(mixer) { ++mixer_.rowBatchDepth_; }

MixerViewModel::RowBatch::~RowBatch() {
    if (--mixer_.rowBatchDepth_ == 0) mixer_.flushRows();
}

void MixerViewModel::emitPublished(AppFields changed) {
    static const std::vector<std::pair<AppField, Signal>> signalOf = {
        {AppField::tap, &MixerViewModel::tappedPIDsChanged},
        {AppField::volume, &MixerViewModel::volumesChanged},
        {AppField::muted, &MixerViewModel::mutedPIDsChanged},
        {AppField::soloed, &MixerViewModel::soloedPIDsChanged},
        {AppField::outputDevice, &MixerViewModel::appOutputDevicesChanged},
        {AppField::eq, &MixerViewModel::eqSettingsChanged},
        {AppField::balance, &MixerViewModel::balancesChanged},
        {AppField::compressor, &MixerViewModel::compressorSettingsChanged},
        {AppField::limiter, &MixerViewModel::limiterEnabledChanged},
        {AppField::normalization, &MixerViewModel::normalizationEnabledChanged},
        {AppField::stereoWidth, &MixerViewModel::stereoWidthsChanged},
        {AppField::crossfeed, &MixerViewModel::crossfeedAmountsChanged},
        {AppField::noiseGate, &MixerViewModel::noiseGateEnabledChanged},
        {AppField::noiseGate, &MixerViewModel::noiseGateThresholdsChanged},
        {AppField::recording, &MixerViewModel::recordingPIDsChanged},
        {AppField::recordingDuration, &MixerViewModel::recordingDurationsChanged},
        {AppField::peak, &MixerViewModel::audioLevelsChanged},
        {AppField::rms, &MixerViewModel::audioRmsLevelsChanged},
        {AppField::gainReduction, &MixerViewModel::compressorGainReductionChanged},
        {AppField::normalizationGain, &MixerViewModel::normalizationGainChanged},
        {AppField::processStats, &MixerViewModel::processStatsChanged},
    };
    for (const auto& [field, signal] : signalOf)
        if (changed & fieldBit(field)) emit(this->*signal)();
}

void MixerViewModel::eraseRecord(ProcessID pid) {
    if (!records_.erase(pid)) return;
    ++recordsVersion_;
    announce(pid, kAllAppFields);
}

void MixerViewModel::syncAppRows() {
    rowsNeedSync_ = true;
    if (rowBatchDepth_ == 0) flushRows();
}

QObject* MixerViewModel::applicationsModel() const { return applications_; }
QObject* MixerViewModel::tappedChannelsModel() const { return tappedChannels_; }
QObject* MixerViewModel::outputDevicesModel() const { return outputDevices_; }
QObject* MixerViewModel::profilesModel() const { return profiles_; }

}  // namespace tessaphone::control
