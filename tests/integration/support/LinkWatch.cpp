#include "support/LinkWatch.h"

#include "support/AudioHarness.h"

#include <pipewire/pipewire.h>

#include <cstring>
#include <map>
#include <set>
#include <utility>

namespace tessaphone::testing {

struct LinkWatch::Impl {
    pw_thread_loop* loop = nullptr;
    pw_context* context = nullptr;
    pw_core* core = nullptr;
    pw_registry* registry = nullptr;
    spa_hook coreHook{}, registryHook{};
    pw_core_events coreEvents{};
    pw_registry_events registryEvents{};
    int syncSeq = -1;
    bool listed = false;
    std::map<std::uint32_t, std::string> nodeNames;
    std::set<std::pair<std::string, std::string>> links;

    static void onGlobal(void* data, std::uint32_t id, std::uint32_t, const char* type, std::uint32_t,
                         const spa_dict* props)
    {
        auto* self = static_cast<Impl*>(data);
        if (!props) return;
        if (std::strcmp(type, PW_TYPE_INTERFACE_Node) == 0) {
            if (const char* name = spa_dict_lookup(props, PW_KEY_NODE_NAME)) self->nodeNames[id] = name;
        } else if (std::strcmp(type, PW_TYPE_INTERFACE_Link) == 0) {
            // The registry lists a link's nodes before the link.
            const char* from = spa_dict_lookup(props, PW_KEY_LINK_OUTPUT_NODE);
            const char* to = spa_dict_lookup(props, PW_KEY_LINK_INPUT_NODE);
            if (!from || !to) return;
            self->links.emplace(self->nodeNames[std::uint32_t(std::atoi(from))],
                                self->nodeNames[std::uint32_t(std::atoi(to))]);
        }
    }

    static void onDone(void* data, std::uint32_t id, int seq)
    {
        auto* self = static_cast<Impl*>(data);
        if (id != PW_ID_CORE || seq != self->syncSeq) return;
        self->listed = true;
        pw_thread_loop_signal(self->loop, false);
    }
};

LinkWatch::LinkWatch() : impl_(std::make_unique<Impl>())
{
    pw_init(nullptr, nullptr);
    Impl& i = *impl_;
    i.coreEvents.version = PW_VERSION_CORE_EVENTS;
    i.coreEvents.done = &Impl::onDone;
    i.registryEvents.version = PW_VERSION_REGISTRY_EVENTS;
    i.registryEvents.global = &Impl::onGlobal;
    i.loop = pw_thread_loop_new("link-watch", nullptr);
    pw_thread_loop_lock(i.loop);
    i.context = pw_context_new(pw_thread_loop_get_loop(i.loop), nullptr, 0);
    i.core = i.context ? pw_context_connect(i.context, nullptr, 0) : nullptr;
    if (i.core) {
        pw_core_add_listener(i.core, &i.coreHook, &i.coreEvents, &i);
        i.registry = pw_core_get_registry(i.core, PW_VERSION_REGISTRY, 0);
        pw_registry_add_listener(i.registry, &i.registryHook, &i.registryEvents, &i);
        i.syncSeq = pw_core_sync(i.core, PW_ID_CORE, 0);
    }
    pw_thread_loop_start(i.loop);
    timespec deadline{};
    pw_thread_loop_get_time(i.loop, &deadline, std::int64_t(kGraphSeconds * SPA_NSEC_PER_SEC));
    while (i.core && !i.listed) {
        if (pw_thread_loop_timed_wait_full(i.loop, &deadline) != 0) break;
    }
    pw_thread_loop_unlock(i.loop);
}

LinkWatch::~LinkWatch()
{
    Impl& i = *impl_;
    pw_thread_loop_stop(i.loop);
    if (i.registry) {
        spa_hook_remove(&i.registryHook);
        pw_proxy_destroy(reinterpret_cast<pw_proxy*>(i.registry));
    }
    if (i.core) {
        spa_hook_remove(&i.coreHook);
        pw_core_disconnect(i.core);
    }
    if (i.context) pw_context_destroy(i.context);
    pw_thread_loop_destroy(i.loop);
}

bool LinkWatch::ok() const
{
    pw_thread_loop_lock(impl_->loop);
    const bool listed = impl_->listed;
    pw_thread_loop_unlock(impl_->loop);
    return listed;
}

bool LinkWatch::linkListed(const std::string& fromNode, const std::string& toNodePrefix) const
{
    pw_thread_loop_lock(impl_->loop);
    bool found = false;
    for (const auto& [from, to] : impl_->links) found = found || (from == fromNode && to.rfind(toNodePrefix, 0) == 0);
    pw_thread_loop_unlock(impl_->loop);
    return found;
}

}  // namespace tessaphone::testing
