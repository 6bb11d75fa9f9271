// Main thread reconfigures while a render thread processes: run under ThreadSanitizer too.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

#include "dsp/CompressorProcessor.h"
#include "dsp/CrossfeedProcessor.h"
#include "dsp/EQProcessor.h"
#include "dsp/LimiterProcessor.h"
#include "dsp/NormalizationProcessor.h"
#include "dsp/ParameterHandoff.h"
#include "support/DspSignals.h"

namespace tessaphone::dsp {
namespace {

// Number of publishes per run; the limiter test uses a third of it.
constexpr int kPublishes = 3000;

// A block whose every entry carries the same number; its destructor poisons them, so a block
// read after it was freed, or half written, shows unequal entries.
struct Block {
    explicit Block(int value) { values.fill(value); }
    ~Block() { values.fill(-1); }
    std::array<int, 64> values;
};

// Runs `cycle` on a render thread until the main thread's `configure` has finished.
template <typename Cycle, typename Configure>
void runConcurrently(Cycle cycle, Configure configure) {
    std::atomic<bool> done{false};
    std::atomic<long> cycles{0};
    // The render thread captures the flags and the counter by reference; the join below keeps them
    // alive until it stops.
    std::thread render([&] {
        while (!done.load(std::memory_order_acquire)) {
            cycle();
            cycles.fetch_add(1, std::memory_order_relaxed);
        }
    });
    configure();
    // Let the render side see the final configuration at least once.
    const long seen = cycles.load();
    while (cycles.load() < seen + 2) std::this_thread::yield();
    done.store(true, std::memory_order_release);
    render.join();
}

// A render cycle that runs `stage` over both channels of `input` and counts non-finite output.
template <typename Stage>
auto processBothChannels(Stage& stage, const std::vector<float>& input, std::vector<float>& buffer,
                         std::atomic<int>& nonFinite) {
    // The lambda keeps references to stage, input, buffer and nonFinite, so all must outlive
    // runConcurrently. Each channel starts from a fresh copy of input.
    return [&] {
        for (int channel = 0; channel < 2; ++channel) {
            buffer = input;
            stage.process(buffer.data(), static_cast<int>(buffer.size()), channel);
            for (float v : buffer)
                if (!std::isfinite(v)) nonFinite.fetch_add(1, std::memory_order_relaxed);
        }
    };
}

// Each render cycle reads the block only inside a RenderCycle scope, which is what lets publish
// hold back the block it replaces until that cycle ends. Any entry that differs from the first, or
// is negative, counts as bad.
TEST(ParameterHandoffStressTest, RenderThreadNeverSeesAFreedOrPartialBlock) {
    RenderCycle cycle;
    ParameterHandoff<const Block> handoff(cycle, std::make_unique<const Block>(0));
    std::atomic<int> bad{0};
    std::atomic<int> newest{0};
    runConcurrently(
        [&] {
            RenderCycle::Scope scope(cycle);
            const Block* block = handoff.get();
            const int first = block->values[0];
            for (int v : block->values)
                if (v != first || v < 0) bad.fetch_add(1, std::memory_order_relaxed);
            newest.store(first, std::memory_order_relaxed);
        },
        [&] {
            // Blocks are numbered 1 to kPublishes. An occasional yield gives the render thread
            // room to run cycles between publishes.
            for (int i = 1; i <= kPublishes; ++i) {
                handoff.publish(std::make_unique<const Block>(i));
                if (i % 16 == 0) std::this_thread::yield();
            }
        });
    EXPECT_EQ(bad.load(), 0);
    // The render side runs at least two more cycles after the last publish, so the value it stored
    // last must be the last one published.
    EXPECT_EQ(newest.load(), kPublishes);
    EXPECT_EQ(handoff.collect(), 0u);  // the render thread is idle: everything retired is freed
}

// The handoff starts empty, so get can return null and the cycle tests for it. Every fourth
// publish (i % 4 == 3) withdraws the limiter, and collect after each publish frees stages no cycle
// still holds.
TEST(ParameterHandoffStressTest, WholeStagesAreSwappedUnderARunningCallback) {
    RenderCycle cycle;
    ParameterHandoff<LimiterProcessor> limiter(cycle);
    std::vector<float> buffer(256);
    runConcurrently(
        [&] {
            RenderCycle::Scope scope(cycle);
            buffer.assign(256, 1.5f);
            if (LimiterProcessor* stage = limiter.get()) stage->process(buffer.data(), 256, 1);
        },
        [&] {
            for (int i = 0; i < kPublishes / 3; ++i) {
                limiter.publish(i % 4 == 3 ? nullptr : std::make_unique<LimiterProcessor>(48000.0, 2));
                limiter.collect();
            }
            // The last publish is never empty, so the final cycles run the buffer through a
            // limiter before its peak is checked.
            limiter.publish(std::make_unique<LimiterProcessor>(48000.0, 2));
        });
    // Held at the ceiling (the envelope's alternate-sample release lets 1/releaseCoeff through).
    EXPECT_LE(testing::peakOf(buffer), 1.001f);
}

// While the equaliser processes both channels, the main thread does several things in a loop. It
// sets gains from −12 to 12 on indices 0 to 9, applies a preset every 100 steps, resets every 500
// steps, and switches between 44100 and 48000 Hz every 700 steps. Only finite output is checked.
TEST(ParameterHandoffStressTest, EqualiserGainsChangeWhileItFilters) {
    EQProcessor eq(48000.0, 2);
    auto input = testing::noise(512, 0.5f);
    std::vector<float> buffer(512);
    std::atomic<int> nonFinite{0};
    runConcurrently(processBothChannels(eq, input, buffer, nonFinite), [&] {
        for (int i = 0; i < kPublishes; ++i) {
            eq.setGain(i % 10, static_cast<float>((i * 7) % 25 - 12));
            if (i % 100 == 0) eq.apply(EQPreset::rock());
            if (i % 500 == 0) eq.reset();
            if (i % 700 == 0) eq.updateSampleRate(i % 1400 == 0 ? 44100.0 : 48000.0);
            (void)eq.isFlat();
        }
    });
    EXPECT_EQ(nonFinite.load(), 0);
}

// Presets are applied in turn, with occasional band changes, a rate switch every 400 steps and
// reads of each band's gain reduction. Output must contain no NaN or infinity.
TEST(ParameterHandoffStressTest, CompressorPresetsChangeWhileItCompresses) {
    CompressorProcessor compressor(48000.0, 2, 4096);
    const auto& presets = CompressorPreset::allPresets();
    auto input = testing::noise(1024, 0.9f);
    std::vector<float> buffer(1024);
    std::atomic<int> nonFinite{0};
    runConcurrently(processBothChannels(compressor, input, buffer, nonFinite), [&] {
        for (int i = 0; i < kPublishes; ++i) {
            compressor.apply(presets[static_cast<size_t>(i) % presets.size()].preset);
            if (i % 3 == 0) compressor.setBand(i % 3, presets[4].preset.bands[1]);
            if (i % 400 == 0) compressor.updateSampleRate(i % 800 == 0 ? 44100.0 : 48000.0);
            for (int b = 0; b < 3; ++b) (void)compressor.gainReduction(b);
            (void)compressor.isOff();
        }
    });
    EXPECT_EQ(nonFinite.load(), 0);
}

// The normaliser gets the buffer's two halves as channels 0 and 1, and the limiter runs on the
// first half. Crossfeed treats all 1024 samples as 512 interleaved frames. Meanwhile the main
// thread changes every scalar setting and resets each stage at its own period.
TEST(ParameterHandoffStressTest, ScalarSettingsAndResetsWhileProcessing) {
    LimiterProcessor limiter(48000.0, 2);
    NormalizationProcessor normalizer(48000.0);
    CrossfeedProcessor crossfeed(48000.0);
    crossfeed.setAmount(0.5f);
    auto input = testing::noise(1024, 0.9f);
    std::vector<float> buffer(1024);
    runConcurrently(
        [&] {
            buffer = input;
            normalizer.process(buffer.data(), 512, 0);
            normalizer.process(buffer.data() + 512, 512, 1);
            limiter.process(buffer.data(), 512, 0);
            crossfeed.processInterleaved(buffer.data(), 512);
        },
        [&] {
            for (int i = 0; i < kPublishes; ++i) {
                limiter.setCeiling(i % 2 ? -3.0f : 0.0f);
                limiter.setEnabled(i % 5 != 0);
                if (i % 50 == 0) limiter.reset();
                if (i % 70 == 0) normalizer.reset();
                if (i % 90 == 0) crossfeed.reset();
                crossfeed.setAmount(static_cast<float>(i % 10) / 10.0f);
                // Targets step from 0 down to −19.
                normalizer.setTargetLUFS(static_cast<float>(-(i % 20)));
                (void)limiter.gainReductionDB();
                (void)normalizer.currentGainDB();
            }
        });
    // The reading must stay finite after resets and target changes raced with processing.
    EXPECT_TRUE(std::isfinite(normalizer.currentGainDB()));
}

}  // namespace
}  // namespace tessaphone::dsp
