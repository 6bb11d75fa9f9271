/*
 * Exercises renderCallback through a fixture that owns one TapState and the AudioCallbackRef cell
 * passed as client data, so every render call in a test advances the same state. Input buffers
 * carry per-buffer ramps and output buffers start filled with kPrefill, which lets each test tell
 * copied, zero-filled and untouched samples apart. Parameterised suites check buffer-pair copying,
 * volume, balance and stereo width on interleaved and planar layouts with exact expected values.
 * The remaining tests drive several consecutive calls and read the state's atomics afterwards, so
 * the order of renders and state changes matters.
 */
#include "engine/RenderCallback.h"

#include "dsp/EQProcessor.h"
#include "engine/TapState.h"
#include "support/TapRecordings.h"
#include "platform/AudioBufferList.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace tessaphone::engine {
namespace {

using platform::AudioBufferListStorage;

// This stale value is written into every output sample before a render. A sample still equal to it
// afterwards was not written by the callback.
constexpr float kPrefill = 7.0f;

class RenderCallbackTest : public ::testing::Test {
protected:
    // gtest builds a new fixture for each test, so every test starts from a freshly constructed
    // state.
    std::shared_ptr<TapState> state = std::make_shared<TapState>(42, 7, 8, "tap-uuid", 9);
    // The cell refers to the state, and its address is the client data that every render passes.
    AudioCallbackRef cell{state};

    // Renders through the fixture's cell and returns the callback's status.
    platform::OSStatus render(AudioBufferListStorage& in, AudioBufferListStorage& out) {
        return renderCallback(&in.list(), &out.list(), &cell);
    }

    // Input buffers of the given channel counts filled with a distinct ramp per buffer.
    static AudioBufferListStorage input(const std::vector<std::uint32_t>& channels, std::uint32_t frames,
                                        float base = 0.01f) {
        // Sample i of buffer b is base·(b+1) + 0.0001·(i mod 97); for example, buffer 1, sample
        // 100 gives 0.02 + 0.0003 = 0.0203. Values from different buffers fall in separate ranges,
        // so a crossed copy shows.
        AudioBufferListStorage storage(channels, frames);
        for (std::size_t b = 0; b < channels.size(); ++b) {
            float* samples = storage.samples(b);
            for (std::size_t i = 0; i < storage.buffer(b).sampleCount(); ++i)
                samples[i] = base * float(b + 1) + 0.0001f * float(i % 97);
        }
        return storage;
    }

    // Output buffers as a device delivers them: holding stale samples.
    static AudioBufferListStorage output(const std::vector<std::uint32_t>& channels, std::uint32_t frames) {
        AudioBufferListStorage storage(channels, frames);
        for (std::size_t b = 0; b < channels.size(); ++b)
            std::fill(storage.samples(b), storage.samples(b) + storage.buffer(b).sampleCount(), kPrefill);
        return storage;
    }

    // Interleaved stereo frames (left, right) repeated to `frames`.
    static AudioBufferListStorage stereo(float left, float right, std::uint32_t frames = 512) {
        // Every frame carries the same left and right value, so each channel's expected output is
        // a single number.
        AudioBufferListStorage storage(1, 2, frames);
        for (std::uint32_t f = 0; f < frames; ++f) {
            storage.samples(0)[2 * f] = left;
            storage.samples(0)[2 * f + 1] = right;
        }
        return storage;
    }
};

// With null client data neither entry point writes the output, so every sample keeps the prefill.
TEST_F(RenderCallbackTest, AbsentClientDataReturnsSuccessAndTouchesNothing) {
    auto in = input({2}, 64);
    auto out = output({2}, 64);
    EXPECT_EQ(renderCallback(&in.list(), &out.list(), nullptr), platform::noErr);
    EXPECT_EQ(ioProcEntry(1, nullptr, &in.list(), nullptr, &out.list(), nullptr, nullptr), platform::noErr);
    for (float v : out.copy(0)) ASSERT_EQ(v, kPrefill);
}

// absentIn and absentOut list the buffer indices whose data pointer is cleared before rendering.
struct LayoutCase {
    std::string name;
    std::vector<std::uint32_t> in;
    std::vector<std::uint32_t> out;
    std::vector<std::size_t> absentIn;
    std::vector<std::size_t> absentOut;
};

class RenderCallbackLayoutTest : public RenderCallbackTest, public ::testing::WithParamInterface<LayoutCase> {};

// Input buffer b goes to output buffer b as far as it fits; a pair with absent data keeps what the
// device delivered; outputs beyond the inputs are zero-filled; outputs without data are left alone.
TEST_P(RenderCallbackLayoutTest, CopiesPairsAndZeroFillsSurplusOutputs) {
    const LayoutCase& layout = GetParam();
    const std::uint32_t frames = 256;
    auto in = input(layout.in, frames);
    auto out = output(layout.out, frames);
    for (std::size_t b : layout.absentIn) in.clearData(b);
    for (std::size_t b : layout.absentOut) out.clearData(b);

    ASSERT_EQ(render(in, out), platform::noErr);

    // Only the first min(inputs, outputs) buffers are paired. For InterleavedInPlanarOut that is
    // one pair: the 512-sample interleaved input fills the 256-sample first output, and the second
    // output is zeroed.
    const std::size_t pairs = std::min(layout.in.size(), layout.out.size());
    for (std::size_t b = 0; b < layout.out.size(); ++b) {
        // Output buffers with no data are skipped, since there is nothing to read.
        if (!out.buffer(b).mData) continue;
        const std::vector<float> result = out.copy(b);
        const bool inputAbsent = b < layout.in.size() && !in.buffer(b).mData;
        for (std::size_t i = 0; i < result.size(); ++i) {
            float expected;
            if (b >= pairs) {
                expected = 0.0f;
            } else if (inputAbsent) {
                expected = kPrefill;
            } else {
                const std::vector<float> source = in.copy(b);
                // A pair copies only as many samples as the shorter buffer holds. Output samples
                // past the input's end keep the prefill.
                expected = i < source.size() ? source[i] : kPrefill;
            }
            ASSERT_EQ(result[i], expected) << layout.name << " buffer " << b << " sample " << i;
        }
    }
    // The copy count must equal the pair count even when a pair's input or output data is absent,
    // as in AbsentInputData and AbsentOutputData.
    EXPECT_EQ(state->diagCopyCount.load(), std::int64_t(pairs));
    // NoInputBuffers gives zero inputs and zero pairs, so both counts are zero and its single
    // output is zero-filled.
    EXPECT_EQ(state->diagInBufCount.load(), std::int64_t(layout.in.size()));
}

INSTANTIATE_TEST_SUITE_P(Layouts, RenderCallbackLayoutTest,
                         ::testing::Values(LayoutCase{"InterleavedStereo", {2}, {2}, {}, {}},
                                           LayoutCase{"TwoOneChannelBuffers", {1, 1}, {1, 1}, {}, {}},
                                           LayoutCase{"MoreOutputsThanInputs", {1, 1}, {1, 1, 1}, {}, {}},
                                           LayoutCase{"MoreInputsThanOutputs", {1, 1, 1}, {1, 1}, {}, {}},
                                           LayoutCase{"InterleavedInPlanarOut", {2}, {1, 1}, {}, {}},
                                           LayoutCase{"AbsentInputData", {1, 1}, {1, 1}, {1}, {}},
                                           LayoutCase{"AbsentOutputData", {1, 1}, {1, 1, 1}, {}, {0, 2}},
                                           LayoutCase{"NoInputBuffers", {}, {2}, {}, {}}),
                         [](const auto& info) { return info.param.name; });

// factor is the gain expected on every copied sample.
struct VolumeCase {
    std::string name;
    float volume;
    bool muted;
    float factor;
};

class RenderCallbackVolumeTest : public RenderCallbackTest, public ::testing::WithParamInterface<VolumeCase> {};

TEST_P(RenderCallbackVolumeTest, ScalesEveryCopiedBufferOutsideTheBypassBand) {
    const VolumeCase& c = GetParam();
    // Volume and mute are set before any render and hold for both layouts. ASSERT_EQ needs
    // bit-exact products, so a volume of 0.9995 must leave samples untouched rather than scale
    // them.
    state->volume = c.volume;
    state->isMuted = c.muted;
    for (auto layout : {std::vector<std::uint32_t>{2}, std::vector<std::uint32_t>{1, 1}}) {
        auto in = input(layout, 128);
        auto out = output(layout, 128);
        // Both layouts render on the same state, so the gain must apply the same way to an
        // interleaved pair and to two one-channel buffers.
        render(in, out);
        for (std::size_t b = 0; b < layout.size(); ++b) {
            const auto source = in.copy(b);
            const auto result = out.copy(b);
            for (std::size_t i = 0; i < result.size(); ++i)
                ASSERT_EQ(result[i], source[i] * c.factor) << c.name << " buffer " << b;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Volumes, RenderCallbackVolumeTest,
                         ::testing::Values(VolumeCase{"Unity", 1.0f, false, 1.0f},
                                           VolumeCase{"InsideBypassBand", 0.9995f, false, 1.0f},
                                           VolumeCase{"Half", 0.5f, false, 0.5f}, VolumeCase{"Double", 2.0f, false, 2.0f},
                                           VolumeCase{"Muted", 1.0f, true, 0.0f}),
                         [](const auto& info) { return info.param.name; });

struct BalanceCase {
    std::string name;
    float balance;
    float leftFactor;
    float rightFactor;
};

class RenderCallbackBalanceTest : public RenderCallbackTest, public ::testing::WithParamInterface<BalanceCase> {};

TEST_P(RenderCallbackBalanceTest, InterleavedAndPlanarPairsGetTheSameGains) {
    const BalanceCase& c = GetParam();
    state->balance = c.balance;

    auto in = stereo(0.4f, 0.6f, 64);
    auto out = output({2}, 64);
    render(in, out);
    const auto interleaved = out.copy(0);
    for (std::size_t f = 0; f < 64; ++f) {
        ASSERT_FLOAT_EQ(interleaved[2 * f], 0.4f * c.leftFactor) << c.name;
        ASSERT_FLOAT_EQ(interleaved[2 * f + 1], 0.6f * c.rightFactor) << c.name;
    }

    // The same pair, given as two one-channel buffers, must receive the same gains.
    AudioBufferListStorage planarIn({1, 1}, 64);
    std::fill(planarIn.samples(0), planarIn.samples(0) + 64, 0.4f);
    std::fill(planarIn.samples(1), planarIn.samples(1) + 64, 0.6f);
    auto planarOut = output({1, 1}, 64);
    render(planarIn, planarOut);
    for (float v : planarOut.copy(0)) ASSERT_FLOAT_EQ(v, 0.4f * c.leftFactor) << c.name;
    for (float v : planarOut.copy(1)) ASSERT_FLOAT_EQ(v, 0.6f * c.rightFactor) << c.name;
}

// The cases fit this rule: the side that balance points toward keeps gain 1, and the other side
// gets 1 − |balance|. So −0.5 gives left 1 and right 0.5, 1.0 silences left, and 0.005 changes
// nothing.
INSTANTIATE_TEST_SUITE_P(Balances, RenderCallbackBalanceTest,
                         ::testing::Values(BalanceCase{"FullRight", 1.0f, 0.0f, 1.0f},
                                           BalanceCase{"HalfLeft", -0.5f, 1.0f, 0.5f},
                                           BalanceCase{"BelowActivity", 0.005f, 1.0f, 1.0f}),
                         [](const auto& info) { return info.param.name; });

// A lone one-channel buffer has no pair to balance, so full right balance leaves it unchanged.
TEST_F(RenderCallbackTest, BalanceLeavesASingleOneChannelBufferAlone) {
    state->balance = 1.0f;
    auto in = input({1}, 64);
    auto out = output({1}, 64);
    render(in, out);
    EXPECT_EQ(out.copy(0), in.copy(0));
}

struct WidthCase {
    std::string name;
    float width;
    std::uint32_t frames;
    float left;
    float right;
};

class RenderCallbackWidthTest : public RenderCallbackTest, public ::testing::WithParamInterface<WidthCase> {};

TEST_P(RenderCallbackWidthTest, WidensInterleavedAndPlanarPairs) {
    const WidthCase& c = GetParam();
    state->stereoWidth = c.width;

    // The input is left 1 and right 0, so its mid (L+R)/2 and side (L−R)/2 are both 0.5.
    auto in = stereo(1.0f, 0.0f, c.frames);
    auto out = output({2}, c.frames);
    render(in, out);
    const auto interleaved = out.copy(0);
    for (std::size_t f = 0; f < c.frames; ++f) {
        ASSERT_FLOAT_EQ(interleaved[2 * f], c.left) << c.name << " frame " << f;
        ASSERT_FLOAT_EQ(interleaved[2 * f + 1], c.right) << c.name << " frame " << f;
    }

    AudioBufferListStorage planarIn({1, 1}, c.frames);
    std::fill(planarIn.samples(0), planarIn.samples(0) + c.frames, 1.0f);
    auto planarOut = output({1, 1}, c.frames);
    render(planarIn, planarOut);
    for (float v : planarOut.copy(0)) ASSERT_FLOAT_EQ(v, c.left) << c.name;
    for (float v : planarOut.copy(1)) ASSERT_FLOAT_EQ(v, c.right) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Widths, RenderCallbackWidthTest,
                         ::testing::Values(WidthCase{"NearUnity", 1.005f, 512, 1.0f, 0.0f},
                                           WidthCase{"Mono", 0.0f, 512, 0.5f, 0.5f},
                                           WidthCase{"Double", 2.0f, 512, 1.5f, -0.5f},
                                           WidthCase{"LongerThanWidthCapacity", 0.0f, 9000, 1.0f, 0.0f}),
                         [](const auto& info) { return info.param.name; });

// Width applies only to stereo pairs, so a four-channel interleaved buffer passes through
// unchanged.
TEST_F(RenderCallbackTest, WidthSkipsInterleavedBuffersOfMoreThanTwoChannels) {
    state->stereoWidth = 0.0f;
    auto in = input({4}, 64);
    auto out = output({4}, 64);
    render(in, out);
    EXPECT_EQ(out.copy(0), in.copy(0));
}

TEST_F(RenderCallbackTest, EqualiserFiltersEachInterleavedChannelWithItsOwnState) {
    // The callback's equaliser and the reference get the same rate, channel count and gain, so
    // their outputs can be compared bit for bit.
    state->eqProcessor.publish(std::make_unique<dsp::EQProcessor>(48000.0, 2));
    state->eqProcessor.current()->setGain(3, 9.0f);
    dsp::EQProcessor reference(48000.0, 2);
    reference.setGain(3, 9.0f);

    std::vector<float> left(512), right(512);
    // Three cycles carry filter state across calls, and the phase runs on through the frame index
    // from one cycle to the next.
    for (int cycle = 0; cycle < 3; ++cycle) {
        AudioBufferListStorage in(1, 2, 512);
        for (std::size_t f = 0; f < 512; ++f) {
            left[f] = 0.5f * float(std::sin(0.05 * double(cycle * 512 + int(f))));
            right[f] = 0.0f;
            in.samples(0)[2 * f] = left[f];
            in.samples(0)[2 * f + 1] = right[f];
        }
        auto out = output({2}, 512);
        render(in, out);
        // The reference filters each channel in place with its channel index, so afterwards left
        // holds the expected output.
        reference.process(left.data(), 512, 0);
        reference.process(right.data(), 512, 1);
        const auto result = out.copy(0);
        for (std::size_t f = 0; f < 512; ++f) {
            ASSERT_EQ(result[2 * f], left[f]) << "cycle " << cycle << " frame " << f;
            // The right input is silent, so any non-zero sample there could only come from the
            // left channel.
            ASSERT_EQ(result[2 * f + 1], 0.0f) << "a signal on the left leaked into the right channel";
        }
    }
}

// A block longer than the tap's channel scratch is processed as consecutive pieces of each
// channel, continuing the stage's state: the same as filtering each channel in those pieces.
TEST_F(RenderCallbackTest, InterleavedBlockLongerThanTheScratchIsProcessedInPieces) {
    // The 904 frames past the scratch size force a second piece for each channel.
    constexpr std::size_t frames = TapState::kChannelScratchFrames + 904;
    state->eqProcessor.publish(std::make_unique<dsp::EQProcessor>(48000.0, 2));
    state->eqProcessor.current()->setGain(5, -7.0f);
    dsp::EQProcessor reference(48000.0, 2);
    reference.setGain(5, -7.0f);

    AudioBufferListStorage in(1, 2, frames);
    std::vector<float> channels[2] = {std::vector<float>(frames), std::vector<float>(frames)};
    for (std::size_t f = 0; f < frames; ++f) {
        for (int c = 0; c < 2; ++c) {
            channels[c][f] = 0.3f * float(std::sin(0.013 * double(f) * (c + 1)));
            in.samples(0)[2 * f + std::size_t(c)] = channels[c][f];
        }
    }
    auto out = output({2}, frames);
    render(in, out);
    for (int c = 0; c < 2; ++c) {
        // The reference splits each channel at the scratch size, continuing its state into the
        // second piece.
        reference.process(channels[c].data(), int(TapState::kChannelScratchFrames), c);
        reference.process(channels[c].data() + TapState::kChannelScratchFrames, 904, c);
    }
    const auto result = out.copy(0);
    for (std::size_t f = 0; f < frames; ++f)
        for (int c = 0; c < 2; ++c) ASSERT_EQ(result[2 * f + std::size_t(c)], channels[c][f]) << "frame " << f;
}

TEST_F(RenderCallbackTest, MutedRecordFallsSilentAndPausesTheExpensiveStages) {
    auto loud = stereo(0.5f, 0.5f);
    auto out = output({2}, 512);
    render(loud, out);
    // The first, unmuted render sets the peak to the input's 0.5.
    EXPECT_FLOAT_EQ(state->peakLevel.load(), 0.5f);

    state->isMuted = true;
    float expectedPeak = 0.5f;
    for (int cycle = 1; cycle <= 30; ++cycle) {
        render(loud, out);
        // While muted, the held peak falls by 0.85 per cycle and snaps to 0 once it is under 1e-6.
        // Since 0.5·0.85^n only drops below 1e-6 from n = 81, all 30 cycles check the decay.
        expectedPeak *= 0.85f;
        const float peak = state->peakLevel.load();
        if (expectedPeak < 1e-6f) {
            ASSERT_EQ(peak, 0.0f) << "cycle " << cycle;
        } else {
            ASSERT_FLOAT_EQ(peak, expectedPeak) << "cycle " << cycle;
        }
        // The silent-callback count rises once per muted cycle and stops at 20.
        ASSERT_EQ(state->silentCallbackCount.load(), std::uint64_t(std::min(cycle, 20)));
    }
    for (float v : out.copy(0)) ASSERT_EQ(v, 0.0f);
    // Another 60 cycles make 90 muted cycles, past the 81 the peak needs to reach 0. The RMS meter
    // is expected at 0 as well.
    for (int cycle = 0; cycle < 60; ++cycle) render(loud, out);
    EXPECT_EQ(state->peakLevel.load(), 0.0f);
    EXPECT_EQ(state->rmsLevel.load(), 0.0f);
}

// The sound server hands the pair planar, one channel per buffer; the meters, the silence count
// and the gate must see both channels as they do in an interleaved buffer.
struct PairCase {
    const char* name;
    float left;
    float right;
};

class RenderCallbackPlanarMeterTest : public RenderCallbackTest, public ::testing::WithParamInterface<PairCase> {};

TEST_P(RenderCallbackPlanarMeterTest, PlanarPairIsMeteredAsTheInterleavedOne) {
    const PairCase c = GetParam();
    // A second state with its own cell takes the interleaved form of the same pair, so the two
    // states can be compared cycle by cycle.
    auto interleavedState = std::make_shared<TapState>(42, 7, 8, "tap-uuid", 9);
    AudioCallbackRef interleavedCell{interleavedState};
    for (TapState* s : {state.get(), interleavedState.get()}) {
        s->noiseGateEnabled = true;
        // Both states get the same gate settings: a threshold of 0.01 linear and a hold of 4096
        // samples.
        s->noiseGateThresholdLinear = 0.01f;
        s->gateHoldSamples = 4096;
    }
    for (int cycle = 0; cycle < 30; ++cycle) {
        auto in = stereo(c.left, c.right, 1024);
        auto out = output({2}, 1024);
        renderCallback(&in.list(), &out.list(), &interleavedCell);
        AudioBufferListStorage planarIn({1, 1}, 1024);
        std::fill(planarIn.samples(0), planarIn.samples(0) + 1024, c.left);
        std::fill(planarIn.samples(1), planarIn.samples(1) + 1024, c.right);
        auto planarOut = output({1, 1}, 1024);
        render(planarIn, planarOut);
        ASSERT_FLOAT_EQ(state->peakLevel.load(), interleavedState->peakLevel.load()) << c.name << " cycle " << cycle;
        ASSERT_NEAR(state->rmsLevel.load(), interleavedState->rmsLevel.load(), 1e-5f) << c.name << " cycle " << cycle;
        ASSERT_EQ(state->silentCallbackCount.load(), interleavedState->silentCallbackCount.load()) << c.name;
        ASSERT_EQ(state->gateOpen.load(), interleavedState->gateOpen.load()) << c.name;
        // The planar output's first right-channel sample must equal the interleaved one after the
        // gate and the other stages have run.
        ASSERT_EQ(planarOut.copy(1).front(), out.copy(0)[1]) << c.name << ": the right channel plays alike";
    }
    // After 30 cycles the silence count is zero exactly when either channel carries signal. The
    // Silent case must count up in both forms.
    EXPECT_EQ(state->silentCallbackCount.load() == 0, c.left != 0.0f || c.right != 0.0f) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Pairs, RenderCallbackPlanarMeterTest,
                         ::testing::Values(PairCase{"RightOnly", 0.0f, 0.5f}, PairCase{"LeftOnly", 0.25f, 0.0f},
                                           PairCase{"Both", 0.3f, -0.6f}, PairCase{"Silent", 0.0f, 0.0f}),
                         [](const auto& info) { return std::string(info.param.name); });

// The silence count is updated after processing, so the first cycle with signal after a silence
// still runs without the paused stages; the next one has them back.
TEST_F(RenderCallbackTest, FirstCycleWithSignalAfterSilenceRunsWithoutPausedStages) {
    state->stereoWidth = 0.0f;
    auto quiet = stereo(0.0f, 0.0f);
    auto out = output({2}, 512);
    // Ten silent cycles raise the silence count to 10.
    for (int cycle = 0; cycle < 10; ++cycle) render(quiet, out);
    ASSERT_EQ(state->silentCallbackCount.load(), 10u);

    auto loud = stereo(1.0f, 0.0f);
    render(loud, out);
    EXPECT_EQ(out.copy(0)[0], 1.0f);
    EXPECT_EQ(out.copy(0)[1], 0.0f);
    EXPECT_EQ(state->silentCallbackCount.load(), 0u);

    render(loud, out);
    EXPECT_FLOAT_EQ(out.copy(0)[0], 0.5f);
    EXPECT_FLOAT_EQ(out.copy(0)[1], 0.5f);
}

TEST_F(RenderCallbackTest, MetersSmoothRmsAndHoldPeaks) {
    auto in = stereo(0.5f, -0.5f);
    auto out = output({2}, 512);
    render(in, out);
    EXPECT_FLOAT_EQ(state->peakLevel.load(), 0.5f);
    // RMS is smoothed as 0.7·previous + 0.3·block RMS. Starting from 0, a block RMS of 0.5 gives
    // 0.15, and the next identical block gives 0.105 + 0.15 = 0.255.
    EXPECT_FLOAT_EQ(state->rmsLevel.load(), 0.3f * 0.5f);
    render(in, out);
    EXPECT_FLOAT_EQ(state->rmsLevel.load(), 0.7f * 0.15f + 0.15f);

    auto softer = stereo(0.1f, 0.1f);
    render(softer, out);
    // A softer block does not pull the peak down to 0.1. Instead the held 0.5 decays by 0.85, to
    // 0.425.
    EXPECT_FLOAT_EQ(state->peakLevel.load(), 0.5f * 0.85f);
}

// Threshold -60 dB, 48 kHz hold of 9600 samples, stereo buffers of 512 frames (1024 metered
// samples): the 10th quiet cycle closes the gate, the fade then falls by 0.02 a cycle and reaches
// 0 after 50 cycles; one loud cycle reopens it and the fade climbs again.
TEST_F(RenderCallbackTest, NoiseGateClosesAfterItsHoldAndFadesInSteps) {
    // gateHoldSamples is not set here, so the hold comes from the state as constructed.
    state->noiseGateEnabled = true;
    state->noiseGateThreshold = -60.0f;
    state->noiseGateThresholdLinear = 0.001f;
    auto quiet = stereo(0.0005f, 0.0005f);
    auto out = output({2}, 512);

    for (int cycle = 1; cycle <= 9; ++cycle) render(quiet, out);
    EXPECT_TRUE(state->gateOpen.load());
    EXPECT_EQ(state->gateFadeGain.load(), 1.0f);
    // Nine quiet cycles of 1024 metered samples add up to 9216, still under the 9600 hold.
    EXPECT_EQ(state->gateSilentCount.load(), 9u * 1024u);
    EXPECT_EQ(out.copy(0)[0], 0.0005f);

    // The tenth cycle reaches 10240 ≥ 9600 and closes the gate. The fade takes its first 0.02 step
    // in that same cycle, and the output is already scaled by it.
    render(quiet, out);
    EXPECT_FALSE(state->gateOpen.load());
    EXPECT_FLOAT_EQ(state->gateFadeGain.load(), 0.98f);
    EXPECT_FLOAT_EQ(out.copy(0)[0], 0.0005f * 0.98f);

    // Cycles 11 to 58 leave the fade at 1 − 49·0.02 = 0.02. Cycle 59, the 50th closed cycle,
    // brings it to 0.
    for (int cycle = 11; cycle < 59; ++cycle) render(quiet, out);
    EXPECT_GT(state->gateFadeGain.load(), 0.0f);
    render(quiet, out);
    EXPECT_EQ(state->gateFadeGain.load(), 0.0f) << "50 cycles after closing";
    EXPECT_EQ(out.copy(0)[0], 0.0f);

    auto loud = stereo(0.1f, 0.1f);
    // One block above the threshold reopens the gate and resets the quiet count. The fade then
    // climbs from 0 by 0.02 per cycle instead of jumping back to 1.
    render(loud, out);
    EXPECT_TRUE(state->gateOpen.load());
    EXPECT_EQ(state->gateSilentCount.load(), 0u);
    EXPECT_FLOAT_EQ(state->gateFadeGain.load(), 0.02f);
    EXPECT_FLOAT_EQ(out.copy(0)[0], 0.1f * 0.02f);
    render(loud, out);
    EXPECT_FLOAT_EQ(state->gateFadeGain.load(), 0.04f);
}

TEST_F(RenderCallbackTest, DisabledGateLeavesTheSignalAndFadeAlone) {
    // With the gate disabled, a fade left at 0.5 is neither moved nor applied to the signal.
    state->gateFadeGain = 0.5f;
    auto quiet = stereo(0.0005f, 0.0005f);
    auto out = output({2}, 512);
    for (int cycle = 0; cycle < 20; ++cycle) render(quiet, out);
    EXPECT_EQ(state->gateFadeGain.load(), 0.5f);
    EXPECT_EQ(out.copy(0)[0], 0.0005f);
}

TEST_F(RenderCallbackTest, InputPeakIsTakenOnlyEveryHundredthCycle) {
    auto out = output({2}, 256);
    for (int cycle = 1; cycle <= 250; ++cycle) {
        auto in = stereo(float(cycle) / 1000.0f, 0.0f, 256);
        render(in, out);
        // The input peak is sampled only on cycles 100 and 200 and held in between. Cycle 250
        // therefore expects 200/1000 = 0.2, and cycles before 100 keep 0.
        const float expected = cycle < 100 ? 0.0f : float(cycle / 100 * 100) / 1000.0f;
        ASSERT_FLOAT_EQ(state->diagInPeak.load(), expected) << "cycle " << cycle;
    }
    EXPECT_EQ(state->callbackCount.load(), 250u);
    // 256 interleaved stereo frames of 4-byte floats are 2048 bytes and 512 samples.
    EXPECT_EQ(state->diagInBufBytes.load(), 256 * 2 * 4);
    EXPECT_EQ(state->diagInBufSamples.load(), 512);
    EXPECT_EQ(state->diagOutBufSamples.load(), 512);
}

TEST_F(RenderCallbackTest, FirstCycleStoresItsBufferLayoutForTheMainThread) {
    auto in = input({1, 1}, 128);
    auto out = output({1, 1, 1}, 256);
    render(in, out);
    ASSERT_TRUE(state->firstCycleReady.load());
    // The input is two one-channel buffers of 128 frames and the output three of 256 frames, so
    // the channel counts are per buffer.
    EXPECT_EQ(state->firstCycle.inSamples.load(), 128);
    EXPECT_EQ(state->firstCycle.inChannels.load(), 1);
    EXPECT_EQ(state->firstCycle.outSamples.load(), 256);
    EXPECT_EQ(state->firstCycle.outChannels.load(), 1);
    EXPECT_EQ(state->firstCycle.inBuffers.load(), 2);
    EXPECT_EQ(state->firstCycle.outBuffers.load(), 3);

    // Clearing the flag by hand shows that later cycles do not set it again.
    state->firstCycleReady = false;
    render(in, out);
    EXPECT_FALSE(state->firstCycleReady.load()) << "only the first cycle reports";
}

TEST_F(RenderCallbackTest, RecordersGetTheRawInputAndTheProcessedOutput) {
    testing::TapRecordings recordings(*state, "Render");
    ASSERT_TRUE(recordings.started());

    state->volume = 0.5f;
    auto interleaved = stereo(0.4f, 0.2f, 300);
    auto out = output({2}, 300);
    render(interleaved, out);
    // Recorder counts are in frames: 300 interleaved stereo frames add 300, not 600.
    EXPECT_EQ(state->recorder->pendingFrames(), 300);
    EXPECT_EQ(state->dryRecorder->pendingFrames(), 300);

    auto planarIn = input({1, 1}, 200);
    auto planarOut = output({1, 1}, 200);
    render(planarIn, planarOut);
    // A planar pair of 200 frames adds 200 to each recorder, so both layouts are counted the same
    // way.
    EXPECT_EQ(state->recorder->pendingFrames(), 500);
    EXPECT_EQ(state->dryRecorder->pendingFrames(), 500);
}

}  // namespace
}  // namespace tessaphone::engine
