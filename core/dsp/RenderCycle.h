#pragma once

#include <atomic>
#include <cstdint>

namespace tessaphone::dsp {

// Marks the cycles of one real-time thread so that the main thread can tell when that thread is
// done with memory it has taken out of circulation.
//
// The counter is even between cycles and odd inside one: begin() and end() each add 1. A block
// that the main thread withdrew (see ParameterHandoff) is safe to free once the render thread is
// no longer inside the cycle that was running at the moment of the withdrawal: either no cycle
// was running then (even mark) or the counter has moved on since (that cycle ended, and every
// later cycle began after the withdrawal and so saw the new block).
//
// Render thread: wrap each cycle in RenderCycle::Scope (or call begin()/end()). Cycles of one
// counter must not nest and must all run on one thread at a time.
// Main thread: mark() right after withdrawing a block, then isPast(mark) before freeing it.
class RenderCycle {
public:
    RenderCycle() = default;
    RenderCycle(const RenderCycle&) = delete;
    RenderCycle& operator=(const RenderCycle&) = delete;

    // Render thread. begin() is sequentially consistent so that it is ordered against the main
    // thread's pointer exchange followed by mark(): either the main thread sees this cycle
    // running, or this cycle sees the new pointer.
    void begin() noexcept { counter_.fetch_add(1, std::memory_order_seq_cst); }
    void end() noexcept { counter_.fetch_add(1, std::memory_order_seq_cst); }

    // Main thread: the counter as it stands, to be taken after a withdrawing exchange.
    std::uint64_t mark() const noexcept { return counter_.load(std::memory_order_seq_cst); }

    // Main thread: true once no cycle that was running at `mark` can still be running.
    bool isPast(std::uint64_t mark) const noexcept {
        if ((mark & 1u) == 0) return true;
        return counter_.load(std::memory_order_seq_cst) != mark;
    }

    bool inCycle() const noexcept { return (counter_.load(std::memory_order_relaxed) & 1u) != 0; }
    std::uint64_t completedCycles() const noexcept { return counter_.load(std::memory_order_relaxed) / 2; }

    class Scope {
    public:
        explicit Scope(RenderCycle& cycle) noexcept : cycle_(cycle) { cycle_.begin(); }
        ~Scope() { cycle_.end(); }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        RenderCycle& cycle_;
    };

private:
    std::atomic<std::uint64_t> counter_{0};
};

}  // namespace tessaphone::dsp
