/*
 * Presents the applications of AppRecords as a flat Qt list model whose rows pair each application
 * with its tap state, reading every role live from the process's record. sync() rebuilds the
 * wanted rows from the records, lets syncKeyedRows turn the difference into removes, moves,
 * inserts and dataChanged, and keeps rowOfPID_ current through reindex at each step.
 * fieldsChanged() then maps a set of changed record fields to the roles they touch, through the
 * cached rolesFor(), and signals only that row. Both subclasses share all this code and differ
 * only in whether untapped applications get rows.
 */
#include "control/AppListModel.h"

#include <QString>

#include <algorithm>

#include "control/KeyedRowSync.h"
#include "control/AppRecords.h"
#include "control/CompressorVariant.h"
#include "control/QmlNull.h"

namespace tessaphone::control {

namespace {

// Same value as AppMixerRecord::kDefaultGateThreshold, so the threshold shown for a process that
// never set one matches what replay would send.
constexpr float kDefaultGateThreshold = -60.0f;

// An absent string becomes qmlNull() rather than an empty string, so a view can tell a missing
// value from an empty one.
QVariant text(const std::optional<std::string>& value) {
    return value ? QVariant(QString::fromStdString(*value)) : qmlNull();
}

QVariantList floats(const std::vector<float>& values) {
    QVariantList list;
    for (float value : values) list.append(value);
    return list;
}

}  // namespace

AppListModel::AppListModel(const AppRecords& records, bool tappedOnly, QObject* parent)
    : KeyedListModel(parent), records_(records), tappedOnly_(tappedOnly) {}

int AppListModel::rowCount(const QModelIndex& parent) const {
    // The model is flat: only the invisible root has children, so any valid parent has none.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QHash<int, QByteArray> AppListModel::roleNames() const {
    // Built once on first call and shared by every instance; the names are what QML delegates bind
    // to, so renaming one breaks the views that use it.
    static const QHash<int, QByteArray> names = {
        {pidRole, "pid"},
        {audioObjectIDRole, "audioObjectID"},
        {nameRole, "name"},
        {bundleIdentifierRole, "bundleIdentifier"},
        {isPlayingRole, "isPlaying"},
        {iconRole, "icon"},
        {rowIdentityRole, "rowIdentity"},
        {isTappedRole, "isTapped"},
        {volumeRole, "volume"},
        {isMutedRole, "isMuted"},
        {isSoloedRole, "isSoloed"},
        {outputDeviceUIDRole, "outputDeviceUID"},
        {eqGainsRole, "eqGains"},
        {eqPresetNameRole, "eqPresetName"},
        {balanceRole, "balance"},
        {compressorRole, "compressor"},
        {limiterEnabledRole, "limiterEnabled"},
        {normalizationEnabledRole, "normalizationEnabled"},
        {stereoWidthRole, "stereoWidth"},
        {crossfeedAmountRole, "crossfeedAmount"},
        {noiseGateEnabledRole, "noiseGateEnabled"},
        {noiseGateThresholdRole, "noiseGateThreshold"},
        {noiseGateOpenRole, "noiseGateOpen"},
        {isRecordingRole, "isRecording"},
        {recordingDurationRole, "recordingDuration"},
        {recordingFormatRole, "recordingFormat"},
        {recordingModeRole, "recordingMode"},
        {peakRole, "peak"},
        {rmsRole, "rms"},
        {gainReductionRole, "gainReduction"},
        {normalizationGainRole, "normalizationGain"},
        {cpuPercentRole, "cpuPercent"},
        {memoryMBRole, "memoryMB"},
        {sampleRateRole, "sampleRate"},
        {channelCountRole, "channelCount"},
        {lastActiveTimeRole, "lastActiveTime"},
    };
    return names;
}

QVariant AppListModel::data(const QModelIndex& index, int role) const {
    // Guards against stale indexes from a view: anything outside 0..rowCount()-1 gives an invalid
    // QVariant.
    if (!index.isValid() || index.row() < 0 || index.row() >= rowCount()) return {};
    const Row& row = rows_[static_cast<std::size_t>(index.row())];
    const engine::AudioApp& app = row.app;
    // A process with no record yet reads from this default record, so every role still answers
    // with its default (volume 1, balance 0, the -60 dB gate) instead of failing.
    static const AppMixerRecord none;
    const AppMixerRecord* found = records_.record(app.pid);
    const AppMixerRecord& r = found ? *found : none;
    switch (role) {
    case pidRole: return app.pid;
    case audioObjectIDRole: return app.audioObjectID;
    case nameRole: return QString::fromStdString(app.name);
    case bundleIdentifierRole: return text(app.bundleIdentifier);
    case isPlayingRole: return app.isPlaying;
    case iconRole: return text(app.icon);
    // Matches the row's identity: pid 42 tapped gives "42-true", and after untapping the new row
    // reads "42-false".
    case rowIdentityRole: return QString("%1-%2").arg(app.pid).arg(row.tapped ? "true" : "false");
    case isTappedRole: return row.tapped;
    case volumeRole: return r.volumeOrUnity();
    case isMutedRole: return r.muted;
    case isSoloedRole: return r.soloed;
    case outputDeviceUIDRole: return text(r.outputDeviceUID);
    case eqGainsRole: return floats(r.eq.value_or(dsp::EQPreset()).gains);
    case eqPresetNameRole:
        // With no equaliser set this asks a default preset for its matching name; whatever it does
        // not match shows as "Custom".
        return QString::fromStdString(r.eq.value_or(dsp::EQPreset()).matchedPresetName().value_or("Custom"));
    case balanceRole: return r.balanceOrCentre();
    case compressorRole: return compressorToVariant(r.compressor.value_or(dsp::CompressorPreset::off()));
    case limiterEnabledRole: return r.limiterEnabled.value_or(false);
    case normalizationEnabledRole: return r.normalizationEnabled.value_or(false);
    case stereoWidthRole: return r.stereoWidth.value_or(1.0f);
    case crossfeedAmountRole: return r.crossfeedAmount.value_or(0.0f);
    case noiseGateEnabledRole: return r.noiseGateEnabled.value_or(false);
    case noiseGateThresholdRole: return r.noiseGateThreshold.value_or(kDefaultGateThreshold);
    case noiseGateOpenRole: return r.gateOpen.value_or(true);
    case isRecordingRole: return r.recording;
    case recordingDurationRole: return r.recordingDuration.value_or(0.0);
    case recordingFormatRole:
        return r.recordingFormat ? QVariant(QString::fromStdString(engine::rawValue(*r.recordingFormat))) : qmlNull();
    case recordingModeRole:
        return r.recordingMode ? QVariant(QString::fromStdString(engine::rawValue(*r.recordingMode))) : qmlNull();
    case peakRole: return r.peak.value_or(0.0f);
    case rmsRole: return r.rms.value_or(0.0f);
    case gainReductionRole:
        // With no reading yet the view still gets three zeros, so a delegate indexing three values
        // finds them.
        return r.gainReduction ? QVariant(floats(*r.gainReduction)) : QVariant(QVariantList{0.0f, 0.0f, 0.0f});
    case normalizationGainRole: return r.normalizationGain.value_or(0.0f);
    case cpuPercentRole: return r.processStats ? r.processStats->cpuPercent : 0.0;
    case memoryMBRole: return r.processStats ? r.processStats->memoryMB : 0.0;
    case sampleRateRole: return r.tapFormat ? QVariant(r.tapFormat->first) : qmlNull();
    case channelCountRole: return r.tapFormat ? QVariant(r.tapFormat->second) : qmlNull();
    case lastActiveTimeRole: {
        // Last activity is kept by the records object outside the mixer record, hence the separate
        // lookup by pid.
        const auto seconds = records_.lastActiveSeconds(app.pid);
        return seconds ? QVariant(*seconds) : qmlNull();
    }
    default: return {};
    }
}

QList<int> AppListModel::rolesFor(AppFields changed) {
    static const std::vector<std::pair<AppField, QList<int>>> table = {
        {AppField::tap, {isTappedRole, rowIdentityRole}},
        {AppField::volume, {volumeRole}},
        {AppField::muted, {isMutedRole}},
        {AppField::soloed, {isSoloedRole}},
        {AppField::outputDevice, {outputDeviceUIDRole}},
        {AppField::eq, {eqGainsRole, eqPresetNameRole}},
        {AppField::balance, {balanceRole}},
        {AppField::compressor, {compressorRole}},
        {AppField::limiter, {limiterEnabledRole}},
        {AppField::normalization, {normalizationEnabledRole}},
        {AppField::stereoWidth, {stereoWidthRole}},
        {AppField::crossfeed, {crossfeedAmountRole}},
        {AppField::noiseGate, {noiseGateEnabledRole, noiseGateThresholdRole}},
        {AppField::recording, {isRecordingRole, recordingFormatRole, recordingModeRole}},
        {AppField::recordingDuration, {recordingDurationRole}},
        {AppField::peak, {peakRole}},
        {AppField::rms, {rmsRole}},
        {AppField::gainReduction, {gainReductionRole}},
        {AppField::normalizationGain, {normalizationGainRole}},
        {AppField::gateOpen, {noiseGateOpenRole}},
        {AppField::processStats, {cpuPercentRole, memoryMBRole}},
        {AppField::tapFormat, {sampleRateRole, channelCountRole}},
        {AppField::activity, {lastActiveTimeRole}},
    };
    // The level loop asks for the same few sets at every tick.
    static std::unordered_map<AppFields, QList<int>> known;
    // The cache key is the whole bit set, so each distinct combination is computed once and then
    // returned from the map; the static map is touched without locking, which holds only while
    // every call stays on the main thread.
    if (auto found = known.find(changed); found != known.end()) return found->second;
    QList<int> roles;
    for (const auto& [field, fieldRoles] : table)
        if (changed & fieldBit(field)) roles.append(fieldRoles);
    return known.emplace(changed, roles).first->second;
}

int AppListModel::pidAt(int row) const {
    // Out-of-range rows give -1, the same answer rowOf gives for an unknown process.
    if (row < 0 || row >= rowCount()) return -1;
    return rows_[static_cast<std::size_t>(row)].app.pid;
}

int AppListModel::rowOf(int pid) const {
    auto found = rowOfPID_.find(pid);
    return found != rowOfPID_.end() ? found->second : -1;
}

std::vector<AppListModel::Row> AppListModel::wantedRows() const {
    std::vector<Row> rows;
    // Keeps the order of records_.audioApps(); a process without a record counts as untapped, so
    // the tapped-only model leaves it out.
    for (const auto& app : records_.audioApps()) {
        const AppMixerRecord* record = records_.record(app.pid);
        const bool tapped = record && record->tapped;
        if (tappedOnly_ && !tapped) continue;
        rows.push_back(Row{app, tapped});
    }
    return rows;
}

std::set<platform::ProcessID> AppListModel::sync() {
    const int before = rowCount();
    std::set<platform::ProcessID> inserted;
    auto sameValue = [](const Row& a, const Row& b) {
        // Compares only what the five roles below show; pid and tap state are left to
        // sameIdentity, since a difference there makes a different row rather than a changed one.
        return a.app.name == b.app.name && a.app.bundleIdentifier == b.app.bundleIdentifier &&
               a.app.isPlaying == b.app.isPlaying && a.app.icon == b.app.icon && a.app.audioObjectID == b.app.audioObjectID;
    };
    auto changed = [this](int row) {
        emit dataChanged(index(row), index(row),
                         {audioObjectIDRole, nameRole, bundleIdentifierRole, isPlayingRole, iconRole});
    };
    const std::vector<Row> wanted = wantedRows();
    // Copied before syncKeyedRows edits rows_, because the loop below needs the old identities to
    // find which rows are new.
    const std::vector<Row> previous = rows_;
    syncKeyedRows(
        rows_, wanted, [](const Row& a, const Row& b) { return a.sameIdentity(b); }, sameValue, changed,
        rowSteps([this] { reindex(); }));
    for (std::size_t row = 0; row < rows_.size(); ++row) {
        // A row counts as inserted when no old row had its pid and tap state, so tapping an
        // already listed application reports it as inserted, because its identity changed.
        if (std::none_of(previous.begin(), previous.end(), [&](const Row& old) { return old.sameIdentity(rows_[row]); }))
            inserted.insert(rows_[row].app.pid);
    }
    // countChanged fires only when the total differs; a sync that only moves or updates rows
    // leaves the count property alone.
    if (rowCount() != before) emit countChanged();
    return inserted;
}

void AppListModel::reindex() {
    // Rebuilt from scratch, so a process removed from rows_ cannot keep a stale entry.
    rowOfPID_.clear();
    for (std::size_t row = 0; row < rows_.size(); ++row) rowOfPID_[rows_[row].app.pid] = static_cast<int>(row);
}

void AppListModel::fieldsChanged(platform::ProcessID pid, AppFields changed) {
    const int row = rowOf(pid);
    // A process without a row (such as an untapped one in the tapped-only model) is ignored, and a
    // set that touches no role sends no signal.
    if (row < 0) return;
    const QList<int> roles = rolesFor(changed);
    if (!roles.isEmpty()) emit dataChanged(index(row), index(row), roles);
}

}  // namespace tessaphone::control
