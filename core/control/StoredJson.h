#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "dsp/JsonCoding.h"
#include "settings/KeyValueStore.h"

namespace tessaphone::platform {
class Log;
}

namespace tessaphone::control {

// Member readers for from_json: a missing member or one of the wrong JSON type throws
// nlohmann::json::exception, so the whole decode fails.
bool requireBoolMember(const nlohmann::json& object, const char* key);
std::string requireStringMember(const nlohmann::json& object, const char* key);
double requireDoubleMember(const nlohmann::json& object, const char* key);
void requireObject(const nlohmann::json& json, const char* what);

// The JSON text of `json`, or absent when it cannot be stored faithfully: a number that is not
// finite (it would be written as null and make the whole blob unreadable) or a string that is
// not UTF-8.
std::optional<std::string> storableJsonText(const nlohmann::json& json);

// Reads a collection kept as one JSON blob under `key`. Absent when nothing is stored there.
// A blob that does not decode, or a value that is not a byte string at all (a hand-edited
// settings file can hold one), gives an empty collection, after the value has been copied to a
// backup key beside it so that the next write does not destroy the only copy; `unsafeToReplace`
// is set when that copy could not be made, and the caller must then leave the value alone.
template <typename Collection>
std::optional<Collection> readJsonBlob(settings::KeyValueStore& store, const std::string& key, const platform::Log& log,
                                       std::optional<Collection> (*decode)(const nlohmann::json&), bool& unsafeToReplace);

// Copies an unreadable blob to the first free backup key ("<key>.backup", then "<key>.backup2"
// and so on; a backup already holding the same bytes is reused). Returns the key, or absent
// when the copy could not be written.
std::optional<std::string> backUpUnreadableBlob(settings::KeyValueStore& store, const std::string& key,
                                                const std::string& bytes, const platform::Log& log);

// Copies a value that is not a byte string to the first free backup key, as above.
std::optional<std::string> backUpUnreadableValue(settings::KeyValueStore& store, const std::string& key,
                                                 const platform::Log& log);

// Backs up an unreadable value (the text typed into the store when it has one, else its bytes
// when it is a byte string) and logs what happened; false when no copy could be made.
bool keepUnreadableValue(settings::KeyValueStore& store, const std::string& key, const std::optional<std::string>& bytes,
                         const platform::Log& log);

// Writes the JSON text of `json` under `key`; writes nothing when it cannot be stored.
bool writeJsonBlob(settings::KeyValueStore& store, const std::string& key, const nlohmann::json& json,
                   const platform::Log& log);

template <typename Collection>
std::optional<Collection> readJsonBlob(settings::KeyValueStore& store, const std::string& key, const platform::Log& log,
                                       std::optional<Collection> (*decode)(const nlohmann::json&), bool& unsafeToReplace) {
    auto bytes = store.data(key);
    if (!bytes) {
        if (!store.contains(key)) return std::nullopt;
        if (!keepUnreadableValue(store, key, std::nullopt, log)) unsafeToReplace = true;
        return Collection{};
    }
    auto json = nlohmann::json::parse(*bytes, nullptr, /*allow_exceptions=*/false);
    std::optional<Collection> decoded;
    if (!json.is_discarded()) decoded = decode(json);
    if (decoded) return decoded;
    if (!keepUnreadableValue(store, key, bytes, log)) unsafeToReplace = true;
    return Collection{};
}

}  // namespace tessaphone::control
