/*
 * Builds a PipeWire context, core and registry listener on a thread loop it owns, and tears them
 * down in reverse. The constructor builds everything under the loop lock and starts the loop only
 * after the listener is added, so no registry event can arrive before the hook is in place. The
 * destructor stops the loop first.
 */
#include "support/RegistryConnection.h"

#include <pipewire/impl-module.h>

namespace tessaphone::testing {

RegistryConnection::RegistryConnection(const char* name, OnGlobal onGlobal, void* data, const char* module,
                                       OnGlobalRemove onGlobalRemove) {
    registryEvents_.version = PW_VERSION_REGISTRY_EVENTS;
    registryEvents_.global = onGlobal;
    registryEvents_.global_remove = onGlobalRemove;
    pw_init(nullptr, nullptr);
    loop_ = pw_thread_loop_new(name, nullptr);
    lock();
    context_ = pw_context_new(pw_thread_loop_get_loop(loop_), nullptr, 0);
    // The module is loaded before connecting, so its extension is in place when the core connects;
    // a failed load is not reported.
    if (context_ && module) pw_context_load_module(context_, module, nullptr, nullptr);
    // Any failure leaves core_ null, so connected() is false and no registry is requested.
    core_ = context_ ? pw_context_connect(context_, nullptr, 0) : nullptr;
    if (core_) {
        registry_ = pw_core_get_registry(core_, PW_VERSION_REGISTRY, 0);
        pw_registry_add_listener(registry_, &registryHook_, &registryEvents_, data);
    }
    unlock();
    pw_thread_loop_start(loop_);
}

RegistryConnection::~RegistryConnection() {
    stop();
    if (registry_) {
        spa_hook_remove(&registryHook_);
        pw_proxy_destroy(reinterpret_cast<pw_proxy*>(registry_));
    }
    if (core_) pw_core_disconnect(core_);
    if (context_) pw_context_destroy(context_);
    pw_thread_loop_destroy(loop_);
}

void RegistryConnection::stop() { pw_thread_loop_stop(loop_); }

bool RegistryConnection::wait(const std::function<bool()>& done, double seconds) {
    timespec deadline{};
    // The deadline is absolute and fixed once, so signals do not extend the wait; seconds 2.5 puts
    // it 2.5e9 ns past the loop's current time.
    pw_thread_loop_get_time(loop_, &deadline, std::int64_t(seconds * SPA_NSEC_PER_SEC));
    while (!done()) {
        // The timed wait releases the lock while it sleeps. A nonzero return means the deadline
        // passed, and done() is checked one last time so that a change arriving just then still
        // counts.
        if (pw_thread_loop_timed_wait_full(loop_, &deadline) != 0) return done();
    }
    return true;
}

}  // namespace tessaphone::testing
