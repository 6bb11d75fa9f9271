#pragma once

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include <QString>
#include <QVariant>

#include "settings/KeyValueStore.h"

class QSettings;

namespace tessaphone::settings {

// The user's settings through QSettings. Every write is flushed to disk at once (QSettings
// replaces the file as a whole, so a crash leaves the old or the new file, never half of one)
// and reports whether it got there. A failed write is logged once, until a write succeeds again.
//
// Every write also puts back each value this store has read or written that the file no longer
// holds as it was: a file deleted or replaced while the program runs comes back whole, not with
// only the key written last.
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
    // The value's text as the file held it when this store was made (QSettings reads a typed
    // value with commas as a list and strips its quotes, and rewrites the whole file at the next
    // write); absent for a key this store has written since, and for a value that does not read
    // as text: one the settings layer wrote (a byte string, quoted or not) reads back whole.
    std::optional<std::string> typedText(const std::string& key) const override;

    // Where the settings live on disk.
    QString fileName() const;

private:
    // A fresh QSettings per operation: a QSettings keeps the first error it met for the rest of
    // its life, so only a new one tells whether this write succeeded. Qt shares the parsed file
    // between instances, so this costs little.
    std::unique_ptr<QSettings> open() const;
    void remember(const std::string& key, const QVariant& value) const;
    // Writes `value` under `key` (removes the key when it is absent), puts back what the file
    // lost, and syncs.
    bool write(const std::string& key, const std::optional<QVariant>& value);
    bool finishWrite(QSettings& settings, const std::string& key);

    QString iniFilePath_;
    // The file as it was when the store was made, before any write rewrote it.
    std::string fileAtStart_;
    std::set<std::string> writtenKeys_;
    // The last value read or written under each key.
    mutable std::map<std::string, QVariant> known_;
    // A write failed and no write has succeeded since.
    bool failing_ = false;
};

}  // namespace tessaphone::settings
