// The variant forms of the published state that QML reads, and the writes QML makes. Maps are
// keyed by the decimal process id; optionals are null when absent.

#include "control/MixerViewModel.h"
#include "control/QmlNull.h"

#include <QString>

namespace tessaphone::control {

namespace {

QString key(platform::ProcessID pid) { return QString::number(pid); }

QVariantList pidList(const std::set<platform::ProcessID>& pids) {
    QVariantList list;
    for (auto pid : pids) list.append(pid);
    return list;
}

template <typename T, typename Convert>
QVariantMap pidMap(const std::map<platform::ProcessID, T>& map, Convert convert) {
    QVariantMap result;
    for (const auto& [pid, value] : map) result.insert(key(pid), convert(value));
    return result;
}

template <typename T>
QVariantMap pidMap(const std::map<platform::ProcessID, T>& map) {
    return pidMap(map, [](const T& value) { return QVariant::fromValue(value); });
}

QVariantList floats(const std::vector<float>& values) {
    QVariantList list;
    for (float value : values) list.append(value);
    return list;
}

QVariant compressorVariant(const dsp::CompressorPreset& preset) {
    QVariantList bands;
    for (const auto& band : preset.bands)
        bands.append(QVariantMap{{"threshold", band.threshold},
                                 {"ratio", band.ratio},
                                 {"attackMs", band.attackMs},
                                 {"releaseMs", band.releaseMs},
                                 {"makeupGain", band.makeupGain},
                                 {"lookaheadMs", band.lookaheadMs},
                                 {"detectionMode", band.detectionMode == dsp::DetectionMode::rms ? "rms" : "peak"},
                                 {"autoMakeup", band.autoMakeup}});
    return bands;
}

QVariant optionalText(const std::optional<std::string>& text) {
    return text ? QVariant(QString::fromStdString(*text)) : qmlNull();
}

QUrl fileURL(const std::filesystem::path& path) { return QUrl::fromLocalFile(QString::fromStdString(path.string())); }

}  // namespace

QVariantList MixerViewModel::audioAppsVariant() const {
    QVariantList list;
    for (const auto& app : audioApps_)
        list.append(QVariantMap{{"pid", app.pid},
                                {"audioObjectID", app.audioObjectID},
                                {"name", QString::fromStdString(app.name)},
                                {"bundleIdentifier", optionalText(app.bundleIdentifier)},
                                {"isPlaying", app.isPlaying},
                                {"icon", optionalText(app.icon)}});
    return list;
}

QVariantList MixerViewModel::tappedPIDsVariant() const { return pidList(tappedPIDs()); }
QVariantMap MixerViewModel::volumesVariant() const { return pidMap(volumes()); }
QVariantList MixerViewModel::mutedPIDsVariant() const { return pidList(mutedPIDs()); }
QVariantMap MixerViewModel::appOutputDevicesVariant() const {
    return pidMap(appOutputDevices(), [](const std::string& uid) { return QVariant(QString::fromStdString(uid)); });
}
QVariantMap MixerViewModel::eqSettingsVariant() const {
    return pidMap(eqSettings(), [](const dsp::EQPreset& preset) { return QVariant(floats(preset.gains)); });
}
QVariantMap MixerViewModel::audioLevelsVariant() const { return pidMap(audioLevels()); }
QVariantMap MixerViewModel::audioRmsLevelsVariant() const { return pidMap(audioRmsLevels()); }
QVariantMap MixerViewModel::balancesVariant() const { return pidMap(balances()); }
QVariantMap MixerViewModel::compressorSettingsVariant() const { return pidMap(compressorSettings(), compressorVariant); }
QVariantList MixerViewModel::recordingPIDsVariant() const { return pidList(recordingPIDs()); }
QVariantMap MixerViewModel::recordingDurationsVariant() const { return pidMap(recordingDurations()); }
QVariantMap MixerViewModel::compressorGainReductionVariant() const {
    return pidMap(compressorGainReduction(), [](const std::vector<float>& values) { return QVariant(floats(values)); });
}
QVariantMap MixerViewModel::limiterEnabledVariant() const { return pidMap(limiterEnabled()); }
QVariantMap MixerViewModel::normalizationEnabledVariant() const { return pidMap(normalizationEnabled()); }
QVariantMap MixerViewModel::normalizationGainVariant() const { return pidMap(normalizationGain()); }
QVariantMap MixerViewModel::stereoWidthsVariant() const { return pidMap(stereoWidths()); }
QVariantMap MixerViewModel::crossfeedAmountsVariant() const { return pidMap(crossfeedAmounts()); }

QVariant MixerViewModel::selectedConsolePIDVariant() const {
    return selectedConsolePID_ ? QVariant(*selectedConsolePID_) : qmlNull();
}

void MixerViewModel::setSelectedConsolePIDVariant(const QVariant& pid) {
    bool ok = false;
    const int value = pid.toInt(&ok);
    setSelectedConsolePID(pid.isNull() || !ok ? std::nullopt : std::optional<ProcessID>(value));
}

QString MixerViewModel::recordingFormatVariant() const { return QString::fromStdString(engine::rawValue(recordingFormat_)); }

void MixerViewModel::setRecordingFormatVariant(const QString& raw) {
    if (auto format = engine::recordingFormatFromRaw(raw.toStdString())) setRecordingFormat(*format);
}

QString MixerViewModel::recordingModeVariant() const { return QString::fromStdString(engine::rawValue(recordingMode_)); }

void MixerViewModel::setRecordingModeVariant(const QString& raw) {
    if (auto mode = engine::recordingModeFromRaw(raw.toStdString())) setRecordingMode(*mode);
}

QUrl MixerViewModel::recordingSaveDirectoryVariant() const { return fileURL(recordingSaveDirectory_); }

void MixerViewModel::setRecordingSaveDirectoryVariant(const QUrl& url) {
    // Only a local folder can hold recordings.
    if (!url.isLocalFile()) return;
    setRecordingSaveDirectory(url.toLocalFile().toStdString());
}

QVariantList MixerViewModel::soloedPIDsVariant() const { return pidList(soloedPIDs()); }

QVariantList MixerViewModel::audioProfilesVariant() const {
    QVariantList list;
    for (const auto& profile : audioProfiles_)
        list.append(QVariantMap{{"id", profile.id.toString(QUuid::WithoutBraces)},
                                {"name", QString::fromStdString(profile.name)},
                                {"icon", QString::fromStdString(profile.icon)}});
    return list;
}

QVariant MixerViewModel::activeProfileIDVariant() const {
    return activeProfileID_ ? QVariant(activeProfileID_->toString(QUuid::WithoutBraces)) : qmlNull();
}

void MixerViewModel::setActiveProfileIDVariant(const QVariant& id) {
    if (id.isNull() || id.toString().isEmpty()) return setActiveProfileID(std::nullopt);
    const QUuid uuid(id.toString());
    if (!uuid.isNull()) setActiveProfileID(uuid);
}

QUrl MixerViewModel::lastRecordingURLVariant() const {
    return lastRecordingURL_ ? fileURL(*lastRecordingURL_) : QUrl();
}

QVariant MixerViewModel::lastRecordingAppNameVariant() const { return optionalText(lastRecordingAppName_); }

QVariantMap MixerViewModel::processStatsVariant() const {
    return pidMap(processStats(), [](const ProcessStats& stats) {
        return QVariant(QVariantMap{{"cpuPercent", stats.cpuPercent},
                                    {"memoryMB", stats.memoryMB},
                                    {"threadCount", stats.threadCount},
                                    {"virtualMemoryMB", stats.virtualMemoryMB}});
    });
}

QVariantMap MixerViewModel::noiseGateEnabledVariant() const { return pidMap(noiseGateEnabled()); }
QVariantMap MixerViewModel::noiseGateThresholdsVariant() const { return pidMap(noiseGateThresholds()); }

}  // namespace tessaphone::control
