// The operations the windows call through QML: numbers for process ids, text for device UIDs,
// profile ids and preset names, maps for presets, null for "none".

// Before any Qt header: Log.h declares a member named like Qt's emit macro.
#include "platform/Log.h"

#include "control/MixerViewModel.h"
#include "control/QmlNull.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <chrono>

#include "control/AppListModel.h"
#include "control/OutputDevicesModel.h"
#include "control/ProfilesModel.h"

namespace tessaphone::control {

namespace {

std::optional<int> pidOf(const QVariant& pid) {
    bool ok = false;
    const int value = pid.toInt(&ok);
    if (pid.isNull() || !ok) return std::nullopt;
    return value;
}

std::optional<QUuid> profileIDOf(const QVariant& id) {
    const QUuid uuid(id.toString());
    if (uuid.isNull()) return std::nullopt;
    return uuid;
}

QString presetNameOr(const std::optional<std::string>& name) {
    return name ? QString::fromStdString(*name) : QStringLiteral("Custom");
}

}  // namespace

std::optional<dsp::CompressorPreset> MixerViewModel::compressorFromVariant(const QVariantMap& map) {
    const QByteArray text = QJsonDocument(QJsonObject::fromVariantMap(map)).toJson(QJsonDocument::Compact);
    return dsp::CompressorPreset::decode(text.toStdString());
}

QVariantMap MixerViewModel::compressorToVariant(const dsp::CompressorPreset& preset) {
    const std::string text = nlohmann::json(preset).dump();
    return QJsonDocument::fromJson(QByteArray::fromStdString(text)).object().toVariantMap();
}

void MixerViewModel::routeApp(const QVariant& pid, const QVariant& deviceUID) {
    auto process = pidOf(pid);
    if (!process) return;
    const bool none = deviceUID.isNull() || !deviceUID.isValid();
    routeApp(*process, none ? std::nullopt : std::optional<std::string>(deviceUID.toString().toStdString()));
}

QVariant MixerViewModel::outputDeviceUID(const QVariant& pid) const {
    auto process = pidOf(pid);
    if (!process) return qmlNull();
    auto uid = outputDeviceUID(*process);
    return uid ? QVariant(QString::fromStdString(*uid)) : qmlNull();
}

void MixerViewModel::setCompressor(const QVariant& pid, const QVariantMap& preset) {
    auto process = pidOf(pid);
    auto decoded = compressorFromVariant(preset);
    if (!process || !decoded) return;
    setCompressor(*process, *decoded);
}

QVariantMap MixerViewModel::getCompressor(const QVariant& pid) const {
    auto process = pidOf(pid);
    return compressorToVariant(process ? getCompressor(*process) : dsp::CompressorPreset::off());
}

QString MixerViewModel::eqPresetName(const QVariantList& gains) const {
    std::vector<float> values;
    for (const QVariant& gain : gains) values.push_back(gain.toFloat());
    return presetNameOr(dsp::EQPreset(values).matchedPresetName());
}

QString MixerViewModel::compressorPresetName(const QVariantMap& preset) const {
    auto decoded = compressorFromVariant(preset);
    if (!decoded) return QStringLiteral("Custom");
    for (const auto& named : dsp::CompressorPreset::allPresets())
        if (named.preset == *decoded) return QString::fromStdString(named.name);
    return QStringLiteral("Custom");
}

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

void MixerViewModel::applyProfile(const QVariant& id) {
    auto uuid = profileIDOf(id);
    if (!uuid) return;
    for (const auto& profile : audioProfiles_)
        if (profile.id == *uuid) return applyProfile(AudioProfile(profile));
}

void MixerViewModel::updateProfile(const QVariant& id) {
    if (auto uuid = profileIDOf(id)) updateProfile(*uuid);
}

void MixerViewModel::renameProfile(const QVariant& id, const QString& name) {
    if (auto uuid = profileIDOf(id)) renameProfile(*uuid, name.toStdString());
}

void MixerViewModel::deleteProfile(const QVariant& id) {
    if (auto uuid = profileIDOf(id)) deleteProfile(*uuid);
}

bool MixerViewModel::isRecentlyActive(int pid) const {
    auto last = lastActiveTime_.find(pid);
    if (last == lastActiveTime_.end()) return false;
    return std::chrono::duration<double>(clock_.wallNow() - last->second).count() < recentActivityWindow;
}

QVariant MixerViewModel::lastActiveTimeOf(int pid) const {
    auto last = lastActiveTime_.find(pid);
    if (last == lastActiveTime_.end()) return qmlNull();
    return std::chrono::duration<double>(last->second.time_since_epoch()).count();
}

QVariantMap MixerViewModel::tapFormat(int pid) const {
    if (!isTapped(pid)) return {};
    auto format = tapManager_->streamFormat(pid);
    if (!format) return {};
    return {{"sampleRate", format->first}, {"channelCount", format->second}};
}

void MixerViewModel::flushSettings() { settingsStore_->flush(); }

QString MixerViewModel::defaultDeviceUIDVariant() const { return QString::fromStdString(outputDeviceManager_->defaultDeviceUID()); }

QString MixerViewModel::recordingStartNoticeVariant() const {
    return recordingStartNotice_ ? QString::fromStdString(*recordingStartNotice_) : QString();
}

}  // namespace tessaphone::control
