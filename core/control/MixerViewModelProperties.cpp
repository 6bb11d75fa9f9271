// The variant forms of the published state that QML reads, and the writes QML makes; optionals
// are null when absent.

#include "control/MixerViewModel.h"
#include "control/QmlNull.h"

#include <QString>

namespace tessaphone::control {

namespace {

// Absent text becomes QML null, not an empty string.
QVariant optionalText(const std::optional<std::string>& text) {
    return text ? QVariant(QString::fromStdString(*text)) : qmlNull();
}

// Turns a filesystem path into a file URL that QML can use.
QUrl fileURL(const std::filesystem::path& path) { return QUrl::fromLocalFile(QString::fromStdString(path.string())); }

}  // namespace

QVariant MixerViewModel::selectedConsolePIDVariant() const {
    return selectedConsolePID_ ? QVariant(*selectedConsolePID_) : qmlNull();
}

// A null variant or one that does not convert to an integer clears the selection: "abc" clears it,
// 42 selects process 42.
void MixerViewModel::setSelectedConsolePIDVariant(const QVariant& pid) {
    bool ok = false;
    const int value = pid.toInt(&ok);
    setSelectedConsolePID(pid.isNull() || !ok ? std::nullopt : std::optional<ProcessID>(value));
}

QString MixerViewModel::recordingFormatVariant() const { return QString::fromStdString(engine::rawValue(recordingFormat_)); }

// A string that names no known format is ignored, and the current format stays.
void MixerViewModel::setRecordingFormatVariant(const QString& raw) {
    if (auto format = engine::recordingFormatFromRaw(raw.toStdString())) setRecordingFormat(*format);
}

QString MixerViewModel::recordingModeVariant() const { return QString::fromStdString(engine::rawValue(recordingMode_)); }

// As with the format, an unknown mode string leaves the mode unchanged.
void MixerViewModel::setRecordingModeVariant(const QString& raw) {
    if (auto mode = engine::recordingModeFromRaw(raw.toStdString())) setRecordingMode(*mode);
}

QUrl MixerViewModel::recordingSaveDirectoryVariant() const { return fileURL(recordingSaveDirectory_); }

void MixerViewModel::setRecordingSaveDirectoryVariant(const QUrl& url) {
    // Only a local folder can hold recordings.
    if (!url.isLocalFile()) return;
    setRecordingSaveDirectory(url.toLocalFile().toStdString());
}

// Each profile becomes a map of id (without braces), name and icon, in the stored order.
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
    // Null or empty text clears the active profile.
    if (id.isNull() || id.toString().isEmpty()) return setActiveProfileID(std::nullopt);
    const QUuid uuid(id.toString());
    // Text that does not parse as a UUID yields a null QUuid and leaves the active profile
    // unchanged.
    if (!uuid.isNull()) setActiveProfileID(uuid);
}

// With no recording yet this gives an empty URL, not null.
QUrl MixerViewModel::lastRecordingURLVariant() const {
    return lastRecordingURL_ ? fileURL(*lastRecordingURL_) : QUrl();
}

QVariant MixerViewModel::lastRecordingAppNameVariant() const { return optionalText(lastRecordingAppName_); }

}  // namespace tessaphone::control
