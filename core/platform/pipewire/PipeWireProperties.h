/*
 * Turns the server's property dictionaries into a std::map, reads and parses single values from
 * it, and takes one string member out of a JSON object. Callers chain toMap, lookup and parseInt.
 * A key that is absent reads as an empty string, and parseInt turns that into nullopt.
 */
#pragma once

// Reading the property dictionaries and JSON values the server sends.

#include <spa/utils/dict.h>
#include <spa/utils/json.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string>

namespace tessaphone::platform {

using Properties = std::map<std::string, std::string>;

inline Properties toMap(const spa_dict* dict) {
    Properties out;
    if (!dict) return out;
    const spa_dict_item* item;
    spa_dict_for_each(item, dict) {
        // Items with a null key or a null value are dropped, and a repeated key keeps its last
        // value.
        if (item->key && item->value) out[item->key] = item->value;
    }
    return out;
}

inline std::string lookup(const Properties& props, const std::string& key) {
    auto it = props.find(key);
    return it == props.end() ? std::string() : it->second;
}

inline std::optional<std::int64_t> parseInt(const std::string& text) {
    if (text.empty()) return std::nullopt;
    char* end = nullptr;
    errno = 0;
    long long v = std::strtoll(text.c_str(), &end, 10);
    // Rejects overflow (errno set), text with no digits, and trailing characters: "12" gives 12,
    // while "12a" gives nullopt.
    if (errno != 0 || end == text.c_str() || *end != '\0') return std::nullopt;
    return v;
}

inline bool startsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// The "name" member of a JSON object such as {"name":"fake_speaker"}.
inline std::string jsonName(const char* value) {
    if (!value) return {};
    spa_json it[2];
    spa_json_init(&it[0], value, std::strlen(value));
    if (spa_json_enter_object(&it[0], &it[1]) <= 0) return {};
    char key[64];
    while (spa_json_get_string(&it[1], key, sizeof key) > 0) {
        if (std::strcmp(key, "name") == 0) {
            char text[1024];
            if (spa_json_get_string(&it[1], text, sizeof text) > 0) return text;
            return {};
        }
        const char* skipped = nullptr;
        // Skips the value of a key that is not "name" so that the next read lands on the following
        // key.
        if (spa_json_next(&it[1], &skipped) <= 0) break;
    }
    return {};
}

}  // namespace tessaphone::platform
