// Counts heap allocations made on the render thread: after its first cycle the callback must make
// none, with every stage of the chain running and both recorders recording.

#include "engine/RenderCallback.h"

#include "dsp/CompressorPreset.h"
#include "support/FullChainTap.h"
#include "support/TapRecordings.h"
#include "platform/AudioBufferList.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>
#include <thread>

namespace {

thread_local bool tCounting = false;
std::atomic<long> gAllocations{0};

void* allocate(std::size_t size, std::size_t alignment) {
    if (tCounting) gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (size == 0) size = 1;
    void* p = alignment > alignof(std::max_align_t)
                  ? std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment)
                  : std::malloc(size);
    if (!p) throw std::bad_alloc();
    return p;
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size, 0); }
void* operator new[](std::size_t size) { return allocate(size, 0); }
void* operator new(std::size_t size, std::align_val_t a) { return allocate(size, std::size_t(a)); }
void* operator new[](std::size_t size, std::align_val_t a) { return allocate(size, std::size_t(a)); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return allocate(size, 0);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return allocate(size, 0);
    } catch (...) {
        return nullptr;
    }
}
// These pair with the operator new above, which takes its memory from malloc. GCC 12 at -O1 inlines
// them into GoogleTest's "new TestClass" and, not looking through the replaced operator new, takes
// that free for a mismatched deallocation.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace tessaphone::engine {
namespace {

TEST(RenderCallbackAllocationTest, CounterSeesAllocationsOnTheCountingThreadOnly) {
    gAllocations = 0;
    // Through a volatile pointer, so that the compiler may not drop the new/delete pair.
    std::thread([] {
        tCounting = true;
        int* volatile counted = new int(1);
        delete counted;
        tCounting = false;
    }).join();
    int* volatile uncounted = new int(2);
    delete uncounted;
    EXPECT_EQ(gAllocations.load(), 1);
}

TEST(RenderCallbackAllocationTest, NoAllocationOnTheRenderThreadAfterTheFirstCycle) {
    auto state = testing::makeFullChainTap();
    AudioCallbackRef cell{state};
    testing::TapRecordings recordings(*state, "Alloc");
    ASSERT_TRUE(recordings.started());

    constexpr std::uint32_t frames = 1024;
    constexpr int cycles = 100;  // both recorder rings hold them without a drain
    long allocationsAfterFirstCycle = -1;
    std::atomic<int> rendered{0};
    std::thread renderThread([&] {
        platform::AudioBufferListStorage in(1, 2, frames);
        platform::AudioBufferListStorage out(1, 2, frames);
        for (int cycle = 0; cycle <= cycles; ++cycle) {
            for (std::uint32_t i = 0; i < 2 * frames; ++i)
                in.samples(0)[i] = 0.7f * float(std::sin(0.01 * double(cycle * 2 * int(frames) + int(i))));
            if (cycle == 1) {
                gAllocations = 0;
                tCounting = true;
            }
            renderCallback(&in.list(), &out.list(), &cell);
            rendered.fetch_add(1);
        }
        tCounting = false;
        allocationsAfterFirstCycle = gAllocations.load();
    });
    // The main thread keeps changing settings meanwhile: new parameter blocks reach the callback.
    while (rendered.load() <= cycles) {
        state->eqProcessor.current()->setGain(4, float(rendered.load() % 12));
        state->compressor.current()->apply(rendered.load() % 2 ? dsp::CompressorPreset::vocal()
                                                               : dsp::CompressorPreset::broadcast());
        std::this_thread::yield();
    }
    renderThread.join();

    EXPECT_EQ(allocationsAfterFirstCycle, 0);
    EXPECT_EQ(state->callbackCount.load(), std::uint64_t(cycles + 1));
    EXPECT_GT(state->peakLevel.load(), 0.0f);
    EXPECT_GT(state->recorder->pendingFrames(), 0);
    EXPECT_GT(state->compressor.current()->gainReduction(1) + state->compressor.current()->gainReduction(0), 0.0f)
        << "the compressor ran";
}

}  // namespace
}  // namespace tessaphone::engine
