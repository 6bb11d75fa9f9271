// The log header comes before any Qt header: Qt defines `emit` as a macro.
#include "platform/Log.h"

#include "control/QSettingsKeyValueStore.h"

#include <QByteArray>
#include <QSettings>
#include <QVariant>

namespace tessaphone::control {

namespace {

// Logger named "settings", built once on first use.
const platform::Log& log() {
    static const platform::Log instance("settings");
    return instance;
}

QString toKey(const std::string& key) { return QString::fromStdString(key); }

// The fallback after the switch covers a status value outside the three listed.
const char* describe(QSettings::Status status) {
    switch (status) {
    case QSettings::NoError: return "no error";
    case QSettings::AccessError: return "access error";
    case QSettings::FormatError: return "format error";
    }
    return "unknown error";
}

}  // namespace

QSettingsKeyValueStore::QSettingsKeyValueStore() = default;

QSettingsKeyValueStore::QSettingsKeyValueStore(QString iniFilePath) : iniFilePath_(std::move(iniFilePath)) {}

// An empty path opens the platform's per-user settings for this organisation and application; any
// other path opens that INI file.
std::unique_ptr<QSettings> QSettingsKeyValueStore::open() const {
    if (iniFilePath_.isEmpty()) return std::make_unique<QSettings>(QStringLiteral("quillmere"), QStringLiteral("tessaphone"));
    return std::make_unique<QSettings>(iniFilePath_, QSettings::IniFormat);
}

QString QSettingsKeyValueStore::fileName() const { return open()->fileName(); }

// An absent key gives an invalid QVariant and so nullopt, as do booleans and numbers; only byte
// arrays and strings read back as data.
std::optional<std::string> QSettingsKeyValueStore::data(const std::string& key) const {
    QVariant value = open()->value(toKey(key));
    switch (value.typeId()) {
    case QMetaType::QByteArray: {
        QByteArray bytes = value.toByteArray();
        return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    }
    case QMetaType::QString: {
        // The settings file is text: a value typed in by hand reads back as a string, not as
        // bytes, and its bytes are its UTF-8 form.
        QByteArray bytes = value.toString().toUtf8();
        return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    }
    default: return std::nullopt;
    }
}

// sync() forces the write to disk; status() is read afterwards so a failure of this flush is
// logged with the file and reported as false.
bool QSettingsKeyValueStore::finishWrite(QSettings& settings, const std::string& key) const {
    settings.sync();
    if (settings.status() != QSettings::NoError) {
        log().error("Could not write \"%s\" to %s: %s", key.c_str(), settings.fileName().toUtf8().constData(),
                    describe(settings.status()));
        return false;
    }
    return true;
}

bool QSettingsKeyValueStore::setData(const std::string& key, const std::string& bytes) {
    auto settings = open();
    // Stored as a QByteArray so arbitrary bytes come back unchanged through the byte-array branch
    // of data().
    settings->setValue(toKey(key), QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
    return finishWrite(*settings, key);
}

bool QSettingsKeyValueStore::setBool(const std::string& key, bool value) {
    auto settings = open();
    settings->setValue(toKey(key), value);
    return finishWrite(*settings, key);
}

bool QSettingsKeyValueStore::contains(const std::string& key) const { return open()->contains(toKey(key)); }

// An absent key reads as false.
bool QSettingsKeyValueStore::boolValue(const std::string& key) const { return open()->value(toKey(key)).toBool(); }

// A key that was not there still goes through the flush, so the result reports only whether
// writing the file succeeded.
bool QSettingsKeyValueStore::remove(const std::string& key) {
    auto settings = open();
    settings->remove(toKey(key));
    return finishWrite(*settings, key);
}

// A missing source returns false without writing anything; a failed write is logged under the
// destination key.
bool QSettingsKeyValueStore::copyValue(const std::string& from, const std::string& to) {
    auto settings = open();
    if (!settings->contains(toKey(from))) return false;
    settings->setValue(toKey(to), settings->value(toKey(from)));
    return finishWrite(*settings, to);
}

}  // namespace tessaphone::control
