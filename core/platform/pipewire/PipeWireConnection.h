#pragma once

#include "platform/Log.h"
#include "platform/pipewire/PipeWireOptions.h"

#include <pipewire/pipewire.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace tessaphone::platform {

inline const Log& pipewireLog() {
    static Log instance("pipewire");
    return instance;
}

// The loop thread, the context and the connection to the server that every part of the PipeWire
// audio system is given. The parts' state is touched on the loop thread or with its lock held
// (Locked); the filters' real-time callbacks run on the data thread.
class PipeWireConnection {
public:
    // Starts the loop thread; null when PipeWire cannot.
    static std::unique_ptr<PipeWireConnection> start(const PipeWireOptions& options);
    ~PipeWireConnection();
    PipeWireConnection(const PipeWireConnection&) = delete;
    PipeWireConnection& operator=(const PipeWireConnection&) = delete;

    // The loop's lock is let go while a holder waits for the server (waitFor, roundTrip); the
    // operation's lock is not, so that no other thread's operation (above all, the reconnecting
    // thread dropping every filter after a loss) runs in the middle of one that waits.
    class Locked {
    public:
        explicit Locked(PipeWireConnection& c) : operation_(c.operations_), loop_(c.threadLoop_) {
            pw_thread_loop_lock(loop_);
        }
        ~Locked() { pw_thread_loop_unlock(loop_); }
        Locked(const Locked&) = delete;
        Locked& operator=(const Locked&) = delete;

    private:
        std::lock_guard<std::recursive_mutex> operation_;
        pw_thread_loop* loop_;
    };

    // `lost` runs on the loop thread when the server goes away.
    void onLost(std::function<void()> lost) { onLost_ = std::move(lost); }
    const PipeWireOptions& options() const { return options_; }
    pw_loop* loop() const { return pw_thread_loop_get_loop(threadLoop_); }
    pw_core* core() const { return core_; }

    // Connects to the server (lock held); false when it does not answer. Quiet: the callers
    // decide what to log.
    bool connect();
    void disconnect();
    // Ends the loop thread: nothing runs on it any more.
    void stop();

    // Waits (lock held) until `ready` holds or the timeout passes.
    template <typename Pred>
    bool waitFor(Pred ready, double seconds) {
        if (pw_thread_loop_in_thread(threadLoop_)) return ready();
        timespec deadline{};
        pw_thread_loop_get_time(threadLoop_, &deadline, std::int64_t(seconds * 1e9));
        while (!ready()) {
            if (lost_) return false;
            if (pw_thread_loop_timed_wait_full(threadLoop_, &deadline) != 0) return ready();
        }
        return true;
    }

    // Round trip to the server: everything we sent before has been handled and its events seen.
    bool roundTrip(double seconds);

    // Lets a waitFor look again.
    void wake() { pw_thread_loop_signal(threadLoop_, false); }

    // Runs `change` on the data thread, between two cycles of every filter; returns after it ran.
    template <typename F>
    void onDataThread(F change) {
        auto invoke = [](spa_loop*, bool, std::uint32_t, const void*, std::size_t, void* user) -> int {
            (*static_cast<F*>(user))();
            return 0;
        };
        pw_data_loop_invoke(dataLoop(), invoke, 0, nullptr, 0, true, &change);
    }
    bool inDataThread() const { return pw_data_loop_in_thread(dataLoop()); }

    // Asks the server for a link of our own (link-factory); null when it cannot be asked.
    pw_proxy* link(std::uint32_t outNode, std::uint32_t outPort, std::uint32_t inNode, std::uint32_t inPort);

private:
    explicit PipeWireConnection(const PipeWireOptions& options);
    pw_data_loop* dataLoop() const { return pw_context_get_data_loop(context_); }
    static void onCoreDone(void* data, std::uint32_t id, int seq);
    static void onCoreError(void* data, std::uint32_t id, int, int res, const char* message);

    PipeWireOptions options_;
    std::recursive_mutex operations_;
    std::function<void()> onLost_;
    pw_thread_loop* threadLoop_ = nullptr;
    pw_context* context_ = nullptr;
    pw_core* core_ = nullptr;
    spa_hook coreHook_{};
    pw_core_events coreEvents_{};
    int lastDoneSeq_ = -1;
    bool lost_ = false;
};

}  // namespace tessaphone::platform
