/*
 * Holds the process-wide standard store. standard() creates a QSettingsKeyValueStore on first use
 * unless setStandard has installed another store. Calling setStandard with null makes the next
 * standard() create a fresh one.
 */
#include "settings/KeyValueStore.h"

#include "settings/QSettingsKeyValueStore.h"

namespace tessaphone::settings {

namespace {
std::shared_ptr<KeyValueStore>& standardStore() {
    static std::shared_ptr<KeyValueStore> store;
    return store;
}
}  // namespace

std::shared_ptr<KeyValueStore> KeyValueStore::standard() {
    auto& store = standardStore();
    if (!store) store = std::make_shared<QSettingsKeyValueStore>();
    return store;
}

void KeyValueStore::setStandard(std::shared_ptr<KeyValueStore> store) { standardStore() = std::move(store); }

}  // namespace tessaphone::settings
