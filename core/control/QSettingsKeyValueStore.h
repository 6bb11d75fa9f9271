#pragma once

#include <memory>
#include <string>

#include <QString>

#include "control/KeyValueStore.h"

class QSettings;

namespace tessaphone::control {

// The user's settings through QSettings. Every write is flushed to disk at once (QSettings
// replaces the file as a whole, so a crash leaves the old or the new file, never half of one)
// and reports whether it got there.
class QSettingsKeyValueStore final : public KeyValueStore {
public:
    // The user's settings of the program: organisation "quillmere", application "tessaphone".
    QSettingsKeyValueStore();
    // An INI file of its own (tests use one in a temporary folder).
    explicit QSettingsKeyValueStore(QString iniFilePath);

    std::optional<std::string> data(const std::string& key) const override;
    bool setData(const std::string& key, const std::string& bytes) override;
    bool setBool(const std::string& key, bool value) override;
    bool contains(const std::string& key) const override;
    bool boolValue(const std::string& key) const override;
    bool remove(const std::string& key) override;
    bool copyValue(const std::string& from, const std::string& to) override;

    // Where the settings live on disk.
    QString fileName() const;

private:
    // A fresh QSettings per operation: a QSettings keeps the first error it met for the rest of
    // its life, so only a new one tells whether this write succeeded. Qt shares the parsed file
    // between instances, so this costs little.
    std::unique_ptr<QSettings> open() const;
    bool finishWrite(QSettings& settings, const std::string& key) const;

    QString iniFilePath_;
};

}  // namespace tessaphone::control
