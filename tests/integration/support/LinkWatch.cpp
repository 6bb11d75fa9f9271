/*
 * Builds, from the registry's events, a map of node ids to node names, every link ever seen by its
 * node names, and the links still standing by id. The constructor waits for a core sync so that
 * the graph as it already was is listed. Each query takes the connection's lock, because the
 * callbacks write these containers on the connection's thread.
 */
#include "support/LinkWatch.h"

#include "support/AudioHarness.h"
#include "support/RegistryConnection.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <utility>

namespace tessaphone::testing {

struct LinkWatch::Impl {
    std::map<std::uint32_t, std::string> nodeNames;
    // Links are kept by name and never removed, so linkListed also answers for links that have
    // gone since.
    std::set<std::pair<std::string, std::string>> links;
    // Only links still present: onGlobalRemove erases them by id.
    std::map<std::uint32_t, std::pair<std::string, std::string>> standing;
    spa_hook coreHook{};
    pw_core_events coreEvents{};
    int syncSeq = -1;
    bool listed = false;
    RegistryConnection connection{"link-watch", &Impl::onGlobal, this, nullptr, &Impl::onGlobalRemove};

    static void onGlobal(void* data, std::uint32_t id, std::uint32_t, const char* type, std::uint32_t,
                         const spa_dict* props) {
        auto* self = static_cast<Impl*>(data);
        if (!props) return;
        if (std::strcmp(type, PW_TYPE_INTERFACE_Node) == 0) {
            if (const char* name = spa_dict_lookup(props, PW_KEY_NODE_NAME)) self->nodeNames[id] = name;
        } else if (std::strcmp(type, PW_TYPE_INTERFACE_Link) == 0) {
            // The registry lists a link's nodes before the link.
            const char* from = spa_dict_lookup(props, PW_KEY_LINK_OUTPUT_NODE);
            const char* to = spa_dict_lookup(props, PW_KEY_LINK_INPUT_NODE);
            if (!from || !to) return;
            // An id never announced as a node gives an empty name, because operator[] inserts it.
            std::pair<std::string, std::string> link{self->nodeNames[std::uint32_t(std::atoi(from))],
                                                     self->nodeNames[std::uint32_t(std::atoi(to))]};
            self->links.insert(link);
            self->standing.emplace(id, std::move(link));
        }
    }

    static void onGlobalRemove(void* data, std::uint32_t id) { static_cast<Impl*>(data)->standing.erase(id); }

    static void onDone(void* data, std::uint32_t id, int seq) {
        auto* self = static_cast<Impl*>(data);
        // A done reply for any other object or sequence number is ignored.
        if (id != PW_ID_CORE || seq != self->syncSeq) return;
        self->listed = true;
        self->connection.signal();
    }
};

LinkWatch::LinkWatch() : impl_(std::make_unique<Impl>()) {
    Impl& i = *impl_;
    if (!i.connection.connected()) return;
    i.coreEvents.version = PW_VERSION_CORE_EVENTS;
    i.coreEvents.done = &Impl::onDone;
    i.connection.lock();
    pw_core_add_listener(i.connection.core(), &i.coreHook, &i.coreEvents, &i);
    // The server answers the sync after it has announced every object it listed before.
    i.syncSeq = pw_core_sync(i.connection.core(), PW_ID_CORE, 0);
    // If the sync is not answered within kGraphSeconds, listed stays false, and ok() reports that.
    i.connection.wait([&] { return i.listed; }, kGraphSeconds);
    i.connection.unlock();
}

LinkWatch::~LinkWatch() {
    Impl& i = *impl_;
    i.connection.stop();
    if (i.connection.connected()) spa_hook_remove(&i.coreHook);
}

bool LinkWatch::ok() const {
    impl_->connection.lock();
    const bool listed = impl_->listed;
    impl_->connection.unlock();
    return listed;
}

bool LinkWatch::linkListed(const std::string& fromNode, const std::string& toNodePrefix) const {
    impl_->connection.lock();
    bool found = false;
    // The target only has to begin with toNodePrefix (rfind at position 0), so the prefix
    // "tessaphone-bare-" matches "tessaphone-bare-3".
    for (const auto& [from, to] : impl_->links) found = found || (from == fromNode && to.rfind(toNodePrefix, 0) == 0);
    impl_->connection.unlock();
    return found;
}

bool LinkWatch::linkedNow(const std::string& fromNode, const std::string& toNode) const {
    impl_->connection.lock();
    bool found = false;
    // Unlike linkListed, both names must match exactly and the link must not have been removed.
    for (const auto& [id, link] : impl_->standing) found = found || (link.first == fromNode && link.second == toNode);
    impl_->connection.unlock();
    return found;
}

}  // namespace tessaphone::testing
