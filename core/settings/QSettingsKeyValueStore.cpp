/*
 * Implements the key-value store over QSettings, either at the default location for the
 * application or in a given INI file, opening a fresh QSettings for every call. The constructor
 * keeps the file's bytes as they were at start, for typedText. Values read or written are
 * remembered in known_. Each write puts back any remembered key that the file has lost or changed,
 * then syncs. A failing sync logs once per run of failures.
 */
#include "settings/QSettingsKeyValueStore.h"

#include "platform/Log.h"
#include "settings/IniFileText.h"

#include <QByteArray>
#include <QFile>
#include <QSettings>
#include <QVariant>

namespace tessaphone::settings {

namespace {

const platform::Log& settingsFileLog() {
    static const platform::Log instance("settings");
    return instance;
}

QString toKey(const std::string& key) { return QString::fromStdString(key); }

// Any status outside the three listed reads as "unknown error".
const char* describe(QSettings::Status status) {
    switch (status) {
    case QSettings::NoError: return "no error";
    case QSettings::AccessError: return "access error";
    case QSettings::FormatError: return "format error";
    }
    return "unknown error";
}

}  // namespace

// An empty path selects the default location.
QSettingsKeyValueStore::QSettingsKeyValueStore() : QSettingsKeyValueStore(QString()) {}

QSettingsKeyValueStore::QSettingsKeyValueStore(QString iniFilePath) : iniFilePath_(std::move(iniFilePath)) {
    // The file is found through open(), so this works for the default location too. When it cannot
    // be read, the snapshot stays empty and typedText finds no key.
    QFile file(fileName());
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray bytes = file.readAll();
        fileAtStart_.assign(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    }
}

std::unique_ptr<QSettings> QSettingsKeyValueStore::open() const {
    if (iniFilePath_.isEmpty())
        return std::make_unique<QSettings>(QStringLiteral("quillmere"), QStringLiteral("tessaphone"));
    return std::make_unique<QSettings>(iniFilePath_, QSettings::IniFormat);
}

QString QSettingsKeyValueStore::fileName() const { return open()->fileName(); }

// Absent keys give an invalid variant and are not remembered.
void QSettingsKeyValueStore::remember(const std::string& key, const QVariant& value) const {
    if (value.isValid()) known_[key] = value;
}

// Byte arrays come back as they are, and strings as their UTF-8 bytes. Any other type, such as a
// Boolean or a list, gives nothing.
std::optional<std::string> QSettingsKeyValueStore::data(const std::string& key) const {
    QVariant value = open()->value(toKey(key));
    remember(key, value);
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

// Keys this object has written give nothing, since the start-of-run snapshot no longer shows their
// value.
std::optional<std::string> QSettingsKeyValueStore::typedText(const std::string& key) const {
    if (writtenKeys_.count(key)) return std::nullopt;
    // Only text loses something in the reading (a list split at its commas, quotes stripped).
    // What the settings layer stored as a byte string, or in another form of its own, reads back
    // as it was stored, whatever quotes the file wraps it in.
    const int type = open()->value(toKey(key)).typeId();
    if (type != QMetaType::QString && type != QMetaType::QStringList) return std::nullopt;
    return iniValueText(fileAtStart_, key);
}

// The key is marked as written before the write, so typedText stops answering for it even if the
// sync then fails.
bool QSettingsKeyValueStore::write(const std::string& key, const std::optional<QVariant>& value) {
    auto settings = open();
    writtenKeys_.insert(key);
    if (value) {
        settings->setValue(toKey(key), *value);
        known_[key] = *value;
    } else {
        settings->remove(toKey(key));
        known_.erase(key);
    }
    // If another writer removed or changed a remembered key since it was read here, it is written
    // back with the value this store saw.
    for (const auto& [other, kept] : known_) {
        if (other == key) continue;
        const QString otherKey = toKey(other);
        if (!settings->contains(otherKey) || settings->value(otherKey) != kept) settings->setValue(otherKey, kept);
    }
    return finishWrite(*settings, key);
}

// failing_ turns true on the first failed sync, so only that one logs an error. The first success
// after it logs an info line.
bool QSettingsKeyValueStore::finishWrite(QSettings& settings, const std::string& key) {
    settings.sync();
    if (settings.status() != QSettings::NoError) {
        // Once per run of failures: a dragged slider would otherwise log every step.
        if (!failing_)
            settingsFileLog().error("Could not write \"%s\" to %s: %s; keeping the change and trying again at the next one",
                                    key.c_str(), settings.fileName().toUtf8().constData(), describe(settings.status()));
        failing_ = true;
        return false;
    }
    if (failing_) settingsFileLog().info("Settings written to %s again", settings.fileName().toUtf8().constData());
    failing_ = false;
    return true;
}

bool QSettingsKeyValueStore::setData(const std::string& key, const std::string& bytes) {
    return write(key, QVariant(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()))));
}

bool QSettingsKeyValueStore::setBool(const std::string& key, bool value) { return write(key, QVariant(value)); }

bool QSettingsKeyValueStore::contains(const std::string& key) const { return open()->contains(toKey(key)); }

// An absent key reads false, and the value it read is remembered for later writes.
bool QSettingsKeyValueStore::boolValue(const std::string& key) const {
    QVariant value = open()->value(toKey(key));
    remember(key, value);
    return value.toBool();
}

bool QSettingsKeyValueStore::remove(const std::string& key) { return write(key, std::nullopt); }

// An absent source returns false and writes nothing. The copy keeps the variant's type.
bool QSettingsKeyValueStore::copyValue(const std::string& from, const std::string& to) {
    QVariant value = open()->value(toKey(from));
    if (!value.isValid()) return false;
    return write(to, value);
}

}  // namespace tessaphone::settings
