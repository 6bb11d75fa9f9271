#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "dsp/RenderCycle.h"

namespace tessaphone::dsp {

// Hands blocks from the main thread to one real-time thread without a lock: the main thread
// builds a block aside, publishes it with one atomic exchange and keeps the block it replaced
// until the real-time thread's RenderCycle shows that no cycle can still be using it. Only the
// main thread allocates and frees; the real-time thread only loads a pointer.
//
// Use it for immutable parameter blocks (T = const Coefficients: the render side must never see
// a half-written set) and for whole stages (T = EQProcessor: the stage's filter state lives in
// the stage and is mutated only by the render thread; the main thread may call the stage's own
// thread-safe setters).
//
//   RenderCycle cycle;                                  // one per real-time thread (per tap)
//   ParameterHandoff<EQProcessor> eq(cycle);            // empty until the first publish
//
//   main thread:   eq.publish(std::make_unique<EQProcessor>(48000.0, 2));
//                  eq.collect();                        // now and then, e.g. on a timer
//   render thread: RenderCycle::Scope scope(cycle);     // the whole cycle
//                  if (EQProcessor* stage = eq.get()) stage->process(samples, count, channel);
//
// A pointer taken with get() is valid until the end of the cycle it was taken in. publish(),
// collect(), current() and pendingCount() belong to the main thread (or whichever single thread
// owns the configuration, e.g. under the owner's lock). Destroy the handoff only when the render
// thread can no longer enter a cycle that reads it (its callback stopped, or never started).
template <typename T>
class ParameterHandoff {
public:
    explicit ParameterHandoff(const RenderCycle& cycle, std::unique_ptr<T> initial = nullptr)
        : cycle_(cycle), current_(initial.release()) {}

    ~ParameterHandoff() { delete current_.load(std::memory_order_relaxed); }

    ParameterHandoff(const ParameterHandoff&) = delete;
    ParameterHandoff& operator=(const ParameterHandoff&) = delete;

    // Render thread, inside a cycle of the RenderCycle given at construction. Sequentially
    // consistent to pair with RenderCycle::begin() (see there); a plain load on x86.
    T* get() const noexcept { return current_.load(std::memory_order_seq_cst); }

    // Main thread: the block last published (the same pointer get() gives).
    T* current() const noexcept { return current_.load(std::memory_order_relaxed); }

    // Main thread: makes `next` (may be empty) the block the render side sees from its next
    // read on, and retires the block it replaces.
    void publish(std::unique_ptr<T> next) {
        collect();
        retired_.reserve(retired_.size() + 1);  // nothing may throw once the old block is out
        T* old = current_.exchange(next.release(), std::memory_order_seq_cst);
        if (old != nullptr) retired_.push_back(Retired{std::unique_ptr<T>(old), cycle_.mark()});
        collect();
    }

    // Main thread: frees every retired block the render side is done with; returns how many
    // are still waiting.
    std::size_t collect() {
        std::erase_if(retired_, [this](const Retired& block) { return cycle_.isPast(block.mark); });
        return retired_.size();
    }

    std::size_t pendingCount() const noexcept { return retired_.size(); }

private:
    struct Retired {
        std::unique_ptr<T> block;
        std::uint64_t mark;
    };

    const RenderCycle& cycle_;
    std::atomic<T*> current_;
    std::vector<Retired> retired_;
};

}  // namespace tessaphone::dsp
