#pragma once

#include <pipewire/pipewire.h>

#include <cstdint>
#include <functional>

namespace tessaphone::testing {

// A connection of the test's own to the sound server, on a thread loop of its own, listening to
// the server's registry: what the graph's watchers (LinkWatch, XrunCounter) share. Their events
// run on that loop; anything else touches their state with the loop locked.
class RegistryConnection {
public:
    // Called on the loop with `data` for each object the registry announces.
    using OnGlobal = void (*)(void* data, std::uint32_t id, std::uint32_t permissions, const char* type,
                              std::uint32_t version, const spa_dict* props);

    // Called on the loop with `data` for each object the registry says is gone.
    using OnGlobalRemove = void (*)(void* data, std::uint32_t id);

    // `module`, when given, is loaded on this side first (a protocol extension such as the
    // profiler's).
    RegistryConnection(const char* name, OnGlobal onGlobal, void* data, const char* module = nullptr,
                       OnGlobalRemove onGlobalRemove = nullptr);
    ~RegistryConnection();
    RegistryConnection(const RegistryConnection&) = delete;
    RegistryConnection& operator=(const RegistryConnection&) = delete;

    bool connected() const { return core_ != nullptr; }
    pw_core* core() const { return core_; }
    pw_registry* registry() const { return registry_; }
    // Stops the loop: the owner's proxies may go after this. The destructor stops it too.
    void stop();

    void lock() { pw_thread_loop_lock(loop_); }
    void unlock() { pw_thread_loop_unlock(loop_); }
    // From the loop's events: wakes a wait.
    void signal() { pw_thread_loop_signal(loop_, false); }
    // Lock held: waits until `done` holds, checked again after each signal, or `seconds` pass.
    bool wait(const std::function<bool()>& done, double seconds);

private:
    pw_thread_loop* loop_ = nullptr;
    pw_context* context_ = nullptr;
    pw_core* core_ = nullptr;
    pw_registry* registry_ = nullptr;
    pw_registry_events registryEvents_{};
    spa_hook registryHook_{};
};

}  // namespace tessaphone::testing
