// The controller's QML face: the variant forms of the published state (optionals are null when
// absent) and the tables and look-ups only the windows use.

#include "control/MixerViewModel.h"

#include <chrono>

#include "control/AppControls.h"
#include "control/CompressorVariant.h"
#include "control/QmlNull.h"

namespace tessaphone::control {

namespace {

// isNull is checked as well as ok, so a null variant never selects a process even when it converts
// to 0.
std::optional<int> pidOf(const QVariant& pid) {
    bool ok = false;
    const int value = pid.toInt(&ok);
    if (pid.isNull() || !ok) return std::nullopt;
    return value;
}

QVariant optionalText(const std::optional<std::string>& text) {
    return text ? QVariant(QString::fromStdString(*text)) : qmlNull();
}

QUrl fileURL(const std::filesystem::path& path) { return QUrl::fromLocalFile(QString::fromStdString(path.string())); }

}  // namespace

// ---- Variant forms of the published state -------------------------------------------------------

QVariant MixerViewModel::selectedConsolePIDVariant() const {
    return selectedConsolePID_ ? QVariant(*selectedConsolePID_) : qmlNull();
}

// A null or non-numeric variant clears the console selection.
void MixerViewModel::setSelectedConsolePIDVariant(const QVariant& pid) { setSelectedConsolePID(pidOf(pid)); }

QString MixerViewModel::recordingFormatVariant() const {
    return QString::fromStdString(engine::rawValue(recordingFormat()));
}

void MixerViewModel::setRecordingFormatVariant(const QString& raw) {
    if (auto format = engine::recordingFormatFromRaw(raw.toStdString())) setRecordingFormat(*format);
}

QString MixerViewModel::recordingModeVariant() const { return QString::fromStdString(engine::rawValue(recordingMode())); }

void MixerViewModel::setRecordingModeVariant(const QString& raw) {
    if (auto mode = engine::recordingModeFromRaw(raw.toStdString())) setRecordingMode(*mode);
}

QUrl MixerViewModel::recordingSaveDirectoryVariant() const { return fileURL(recordingSaveDirectory()); }

void MixerViewModel::setRecordingSaveDirectoryVariant(const QUrl& url) {
    // Only a local folder can hold recordings.
    if (!url.isLocalFile()) return;
    setRecordingSaveDirectory(url.toLocalFile().toStdString());
}

QVariantList MixerViewModel::audioProfilesVariant() const {
    QVariantList list;
    for (const auto& profile : audioProfiles())
        list.append(QVariantMap{{"id", profile.id.toString(QUuid::WithoutBraces)},
                                {"name", QString::fromStdString(profile.name)},
                                {"icon", QString::fromStdString(profile.icon)}});
    return list;
}

QVariant MixerViewModel::activeProfileIDVariant() const {
    // Null for QML when no profile is active; otherwise the UUID without braces.
    const auto active = activeProfileID();
    return active ? QVariant(active->toString(QUuid::WithoutBraces)) : qmlNull();
}

void MixerViewModel::setActiveProfileIDVariant(const QVariant& id) {
    if (id.isNull() || id.toString().isEmpty()) return setActiveProfileID(std::nullopt);
    const QUuid uuid(id.toString());
    if (!uuid.isNull()) setActiveProfileID(uuid);
}

// With no recording yet this gives an empty URL rather than null.
QUrl MixerViewModel::lastRecordingURLVariant() const { return lastRecordingURL() ? fileURL(*lastRecordingURL()) : QUrl(); }

QVariant MixerViewModel::lastRecordingAppNameVariant() const { return optionalText(lastRecordingAppName()); }

QString MixerViewModel::defaultDeviceUIDVariant() const {
    return QString::fromStdString(outputDeviceManager_->defaultDeviceUID());
}

// A missing notice reads as an empty string, not null.
QString MixerViewModel::recordingStartNoticeVariant() const {
    return recordingStartNotice() ? QString::fromStdString(*recordingStartNotice()) : QString();
}

// ---- Operations ---------------------------------------------------------------------------------

void MixerViewModel::applyEQPreset(int pid, const QString& name) { controls_->applyEQPreset(pid, name.toStdString()); }

// Each gain goes through toFloat, so a non-numeric entry counts as 0. Gains that match no named
// preset read as "Custom".
QString MixerViewModel::eqPresetName(const QVariantList& gains) const {
    std::vector<float> values;
    for (const QVariant& gain : gains) values.push_back(gain.toFloat());
    const auto name = dsp::EQPreset(values).matchedPresetName();
    return name ? QString::fromStdString(*name) : QStringLiteral("Custom");
}

// A map that does not decode as a compressor also reads as "Custom".
QString MixerViewModel::compressorPresetName(const QVariantMap& preset) const {
    auto decoded = compressorFromVariant(preset);
    return decoded ? control::compressorPresetName(*decoded) : QStringLiteral("Custom");
}

// The "icon" and "emoji" keys carry the same icon string.
QVariantList MixerViewModel::eqPresetsVariant() {
    QVariantList list;
    for (const auto& named : dsp::EQPreset::allNamedPresets()) {
        QVariantList gains;
        for (float gain : named.preset.gains) gains.append(gain);
        list.append(QVariantMap{{"name", QString::fromStdString(named.name)},
                                {"icon", QString::fromStdString(named.icon)},
                                {"emoji", QString::fromStdString(named.icon)},
                                {"gains", gains}});
    }
    return list;
}

// Each preset is listed with its decoded variant form and whether it switches the compressor off.
QVariantList MixerViewModel::compressorPresetsVariant() {
    QVariantList list;
    for (const auto& named : dsp::CompressorPreset::allPresets())
        list.append(QVariantMap{{"name", QString::fromStdString(named.name)},
                                {"preset", compressorToVariant(named.preset)},
                                {"isOff", named.preset.isOff()}});
    return list;
}

QVariantList MixerViewModel::profileIconsVariant() {
    QVariantList list;
    for (const auto& [symbol, label] : profileIcons())
        list.append(QVariantMap{{"symbol", QString::fromStdString(symbol)}, {"label", QString::fromStdString(label)}});
    return list;
}

// A process with no recorded activity is never recent. Otherwise the wall-clock seconds since its
// last activity are compared with recentActivityWindow: with a window of 10, a process last active
// 12 seconds ago reads false.
bool MixerViewModel::isRecentlyActive(int pid) const {
    const auto& times = records_->lastActiveTimes();
    auto last = times.find(pid);
    if (last == times.end()) return false;
    return std::chrono::duration<double>(clock_.wallNow() - last->second).count() < recentActivityWindow;
}

// Null when the process has no activity time recorded.
QVariant MixerViewModel::lastActiveTimeOf(int pid) const {
    const auto seconds = records_->lastActiveSeconds(pid);
    return seconds ? QVariant(*seconds) : qmlNull();
}

// An empty map when the process is not tapped or its stream format is not yet known; otherwise the
// pair's first and second become sampleRate and channelCount.
QVariantMap MixerViewModel::tapFormat(int pid) const {
    if (!isTapped(pid)) return {};
    auto format = tapManager_->streamFormat(pid);
    if (!format) return {};
    return {{"sampleRate", format->first}, {"channelCount", format->second}};
}

// Forwards to the settings store, so writes it still holds go out now.
void MixerViewModel::flushSettings() { settingsStore_->flush(); }

}  // namespace tessaphone::control
