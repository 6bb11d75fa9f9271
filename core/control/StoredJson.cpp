/*
 * Helpers for keeping JSON collections in the key-value store. The strict member readers throw
 * nlohmann exceptions, so a from_json decode fails as a whole. A check tells whether a value
 * serializes without loss. There is also a backup path for a stored value that cannot be read:
 * keepUnreadableValue chooses what to copy, and the backup helpers find a free key. writeJsonBlob
 * refuses anything storableJsonText rejects.
 */
#include "control/StoredJson.h"

#include <cmath>

#include "platform/Log.h"

namespace tessaphone::control {

using nlohmann::json;

namespace {

const json& requireMember(const json& object, const char* key) {
    auto found = object.find(key);
    // These use the same ids nlohmann uses for a missing key (403) and a wrong type (302), so
    // callers that catch json::exception handle both alike.
    if (found == object.end()) throw json::out_of_range::create(403, std::string("key '") + key + "' not found", &object);
    return *found;
}

[[noreturn]] void wrongType(const json& object, const char* key, const char* type) {
    throw json::type_error::create(302, std::string("'") + key + "' is not " + type, &object);
}

bool allNumbersFinite(const json& value) {
    switch (value.type()) {
    // Only floating values can hold NaN or infinity. Iterating an object visits its values, not
    // its keys.
    case json::value_t::number_float: return std::isfinite(value.get<double>());
    case json::value_t::object:
    case json::value_t::array:
        for (const auto& element : value)
            if (!allNumbersFinite(element)) return false;
        return true;
    default: return true;
    }
}

}  // namespace

void requireObject(const json& value, const char* what) {
    if (!value.is_object()) throw json::type_error::create(302, std::string(what) + " is not an object", &value);
}

bool requireBoolMember(const json& object, const char* key) {
    const json& member = requireMember(object, key);
    if (!member.is_boolean()) wrongType(object, key, "a Boolean");
    return member.get<bool>();
}

std::string requireStringMember(const json& object, const char* key) {
    const json& member = requireMember(object, key);
    if (!member.is_string()) wrongType(object, key, "a string");
    return member.get<std::string>();
}

double requireDoubleMember(const json& object, const char* key) {
    const json& member = requireMember(object, key);
    // Integer members pass too and are converted to double. NaN or infinity is reported as a wrong
    // type.
    if (!member.is_number() || !std::isfinite(member.get<double>())) wrongType(object, key, "a finite number");
    return member.get<double>();
}

std::optional<std::string> storableJsonText(const json& value) {
    if (!allNumbersFinite(value)) return std::nullopt;
    try {
        // With the default error handler, dump throws on a string that is not UTF-8, and the catch
        // turns that into absent.
        return value.dump();
    } catch (const json::exception&) {
        return std::nullopt;  // a string that is not UTF-8
    }
}

std::optional<std::string> backUpUnreadableBlob(settings::KeyValueStore& store, const std::string& key,
                                                const std::string& bytes, const platform::Log& log) {
    // Suppose "<key>.backup" holds other bytes and "<key>.backup2" is free: the copy goes to
    // backup2. A backup holding identical bytes is reused, so repeated starts with the same bad
    // blob add no new keys.
    for (int index = 1;; ++index) {
        std::string backupKey = key + ".backup" + (index == 1 ? std::string() : std::to_string(index));
        if (store.contains(backupKey)) {
            if (store.data(backupKey) == bytes) return backupKey;
            continue;
        }
        if (store.setData(backupKey, bytes)) return backupKey;
        log.error("Could not keep a copy of \"%s\" under \"%s\"", key.c_str(), backupKey.c_str());
        return std::nullopt;
    }
}

std::optional<std::string> backUpUnreadableValue(settings::KeyValueStore& store, const std::string& key,
                                                 const platform::Log& log) {
    for (int index = 1;; ++index) {
        std::string backupKey = key + ".backup" + (index == 1 ? std::string() : std::to_string(index));
        // Contents are not compared here, so every call takes a new free key.
        if (store.contains(backupKey)) continue;
        if (store.copyValue(key, backupKey)) return backupKey;
        log.error("Could not keep a copy of \"%s\" under \"%s\"", key.c_str(), backupKey.c_str());
        return std::nullopt;
    }
}

bool keepUnreadableValue(settings::KeyValueStore& store, const std::string& key, const std::optional<std::string>& bytes,
                         const platform::Log& log) {
    // A hand-edited value is kept as the person typed it, not as the settings layer read it.
    const auto typed = store.typedText(key);
    // The typed text wins over the bytes. With neither, the store copies the raw value itself.
    const auto& kept = typed ? typed : bytes;
    auto backup = kept ? backUpUnreadableBlob(store, key, *kept, log) : backUpUnreadableValue(store, key, log);
    // The stored value is rewritten only once a backup exists, so a failed copy never changes the
    // original.
    if (backup && typed) {
        // The settings layer would write its own reading back in place of the typed text at its
        // next write (quotes stripped, a list joined again), which a later start would not know as
        // the value already kept: the value is stored as typed until something replaces it.
        store.setData(key, *typed);
    }
    if (backup) {
        log.error("Stored \"%s\" could not be read; kept a copy under \"%s\" and starting empty", key.c_str(),
                  backup->c_str());
        return true;
    }
    log.error("Stored \"%s\" could not be read nor copied; it is left as it is for this run", key.c_str());
    return false;
}

bool writeJsonBlob(settings::KeyValueStore& store, const std::string& key, const json& value, const platform::Log& log) {
    auto text = storableJsonText(value);
    if (!text) {
        log.error("Not saving \"%s\": it holds a value that cannot be stored", key.c_str());
        return false;
    }
    // Returns the store's own success, which SettingsStore uses to decide whether a change stays
    // pending.
    return store.setData(key, *text);
}

}  // namespace tessaphone::control
