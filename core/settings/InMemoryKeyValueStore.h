#pragma once

#include <map>
#include <string>
#include <variant>

#include "settings/KeyValueStore.h"

namespace tessaphone::settings {

// A key-value store that lives only in memory, for tests. It counts reads of byte strings so
// that tests can tell whether a store read its data again, and can be told to fail writes.
class InMemoryKeyValueStore final : public KeyValueStore {
public:
    std::optional<std::string> data(const std::string& key) const override;
    bool setData(const std::string& key, const std::string& bytes) override;
    bool setBool(const std::string& key, bool value) override;
    bool contains(const std::string& key) const override;
    bool boolValue(const std::string& key) const override;
    bool remove(const std::string& key) override;
    bool copyValue(const std::string& from, const std::string& to) override;

    // Stores a text value (neither bytes nor Boolean), as another program might have.
    void setText(const std::string& key, const std::string& text);
    // The text value stored under `key`, if it holds one.
    std::optional<std::string> text(const std::string& key) const;

    int dataReads() const { return dataReads_; }
    int writes() const { return writes_; }
    // Forgets every value, as a store that was never written.
    void clear() { values_.clear(); }
    // While set, every write fails and changes nothing.
    void setFailWrites(bool fail) { failWrites_ = fail; }

private:
    struct Text {
        std::string text;
    };
    using Value = std::variant<std::string, bool, Text>;
    std::map<std::string, Value> values_;
    mutable int dataReads_ = 0;
    int writes_ = 0;
    bool failWrites_ = false;
};

}  // namespace tessaphone::settings
