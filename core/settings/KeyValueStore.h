#pragma once

#include <memory>
#include <optional>
#include <string>

namespace tessaphone::settings {

// The user's persistent key-value store as the stores need it: byte strings and Booleans under
// string keys. Writes report whether they reached persistent storage.
class KeyValueStore {
public:
    virtual ~KeyValueStore() = default;

    // The byte string stored under `key`; absent when the key has no value or one that is not
    // a byte string.
    virtual std::optional<std::string> data(const std::string& key) const = 0;
    // Writes `bytes` under `key`, replacing what was there.
    virtual bool setData(const std::string& key, const std::string& bytes) = 0;
    virtual bool setBool(const std::string& key, bool value) = 0;
    // Whether `key` has any value at all.
    virtual bool contains(const std::string& key) const = 0;
    // The value of `key` read as a Boolean; false when there is none.
    virtual bool boolValue(const std::string& key) const = 0;
    virtual bool remove(const std::string& key) = 0;
    // Copies the value of `from`, whatever its type, to `to`.
    virtual bool copyValue(const std::string& from, const std::string& to) = 0;
    // The value of `key` as a person typed it into the store, byte for byte, while this process
    // has not replaced it: what a backup of a value that does not read as expected must keep.
    // Absent where the store holds no such text.
    virtual std::optional<std::string> typedText(const std::string&) const { return std::nullopt; }
};

}  // namespace tessaphone::settings
