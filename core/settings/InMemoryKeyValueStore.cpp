/*
 * Implements the key-value store as a std::map of variants holding byte strings, Booleans or text.
 * Every write first checks failWrites_ and returns false with nothing changed, and each successful
 * write counts in writes_. Each data() call counts in dataReads_, hit or miss. setText writes text
 * with neither the failure switch nor the counter applied.
 */
#include "settings/InMemoryKeyValueStore.h"

namespace tessaphone::settings {

std::optional<std::string> InMemoryKeyValueStore::data(const std::string& key) const {
    // The read is counted before the lookup, so misses count too. Booleans and text give nothing
    // here.
    ++dataReads_;
    auto found = values_.find(key);
    if (found == values_.end()) return std::nullopt;
    if (auto bytes = std::get_if<std::string>(&found->second)) return *bytes;
    return std::nullopt;
}

bool InMemoryKeyValueStore::setData(const std::string& key, const std::string& bytes) {
    if (failWrites_) return false;
    ++writes_;
    values_[key] = bytes;
    return true;
}

bool InMemoryKeyValueStore::setBool(const std::string& key, bool value) {
    if (failWrites_) return false;
    ++writes_;
    values_[key] = value;
    return true;
}

void InMemoryKeyValueStore::setText(const std::string& key, const std::string& text) { values_[key] = Text{text}; }

std::optional<std::string> InMemoryKeyValueStore::text(const std::string& key) const {
    auto found = values_.find(key);
    if (found == values_.end()) return std::nullopt;
    if (auto text = std::get_if<Text>(&found->second)) return text->text;
    return std::nullopt;
}

// Copies the stored variant whatever its kind. A missing source returns false without counting a
// write.
bool InMemoryKeyValueStore::copyValue(const std::string& from, const std::string& to) {
    auto found = values_.find(from);
    if (failWrites_ || found == values_.end()) return false;
    ++writes_;
    values_[to] = found->second;
    return true;
}

bool InMemoryKeyValueStore::contains(const std::string& key) const { return values_.count(key) != 0; }

// Text counts as false only when it is empty, "0" or "false", so "no" reads true. Byte strings
// read false.
bool InMemoryKeyValueStore::boolValue(const std::string& key) const {
    auto found = values_.find(key);
    if (found == values_.end()) return false;
    if (auto flag = std::get_if<bool>(&found->second)) return *flag;
    // Text reads as a Boolean the way the settings file reads it.
    if (auto text = std::get_if<Text>(&found->second))
        return !(text->text.empty() || text->text == "0" || text->text == "false");
    return false;
}

// Removing an absent key still succeeds and counts as a write.
bool InMemoryKeyValueStore::remove(const std::string& key) {
    if (failWrites_) return false;
    ++writes_;
    values_.erase(key);
    return true;
}

}  // namespace tessaphone::settings
