// The render callback's chain, stage by stage switched on and off, against the same stages applied
// by hand in the order the chain must have: per channel normaliser, volume, equaliser,
// compressor; then balance, width and crossfeed on the pair; then per channel the limiter (when
// on: it must be the last stage that can raise a level); then the noise gate.
#include "engine/RenderCallback.h"

#include "dsp/StereoWidener.h"
#include "engine/TapState.h"
#include "platform/AudioBufferList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace tessaphone::engine {
namespace {

using platform::AudioBufferListStorage;

constexpr double kRate = 48000.0;
constexpr std::uint32_t kFrames = 4096;
// Eight cycles of 4096 frames: the normaliser closes its first 400 ms window in the fifth and
// ramps from then on, and the gate closes in the third and fades from then on.
constexpr int kCycles = 8;

enum Stage : unsigned {
    normaliser = 1u << 0,
    volume = 1u << 1,
    equaliser = 1u << 2,
    compressor = 1u << 3,
    limiter = 1u << 4,
    balance = 1u << 5,
    width = 1u << 6,
    crossfeed = 1u << 7,
    gate = 1u << 8,
};
constexpr unsigned kAllStages = (1u << 9) - 1;
const char* const kStageNames[] = {"Normaliser", "Volume", "Equaliser", "Compressor", "Limiter",
                                   "Balance",    "Width",  "Crossfeed", "Gate"};

constexpr float kVolume = 0.6f;
constexpr float kBalance = 0.3f;
constexpr float kWidth = 1.8f;
constexpr float kCrossfeed = 0.5f;
const std::vector<float> kEQGains{4, 3, 2, 1, -1, 1, 2, 4, 3, 2};

// Noise about 20 dB under full scale with a spike past the ceiling every 1000 samples: the
// normaliser corrects it by a few dB (neither limit), and the limiter has peaks to catch.
std::vector<float> testSignal(std::uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> uniform(-0.15f, 0.15f);
    std::vector<float> samples(std::size_t(kFrames) * kCycles);
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = i % 1000 == 17 ? 2.5f : uniform(random);
    return samples;
}

// The stages of one tap with the settings of `on`. Stages that the tap manager keeps once made
// (normaliser, limiter, crossfeed) exist also while switched off; the compressor does not.
struct Stages {
    explicit Stages(unsigned on) : normalizer(kRate), eq(kRate, 2), limiter(kRate, 2), crossfeed(kRate) {
        if (on & equaliser) eq.setAllGains(kEQGains);
        if (on & compressor) {
            comp = std::make_unique<dsp::CompressorProcessor>(kRate, 2, 4096);
            comp->apply(dsp::CompressorPreset::music());
        }
        crossfeed.setAmount(on & Stage::crossfeed ? kCrossfeed : 0.0f);
    }
    dsp::NormalizationProcessor normalizer;
    dsp::EQProcessor eq;
    std::unique_ptr<dsp::CompressorProcessor> comp;
    dsp::LimiterProcessor limiter;
    dsp::CrossfeedProcessor crossfeed;
};

std::shared_ptr<TapState> makeTap(unsigned on) {
    auto state = std::make_shared<TapState>(1, 2, 3, "chain-order", 4);
    state->normalizer.publish(std::make_unique<dsp::NormalizationProcessor>(kRate));
    state->normalizationEnabled = (on & normaliser) != 0;
    state->volume = on & volume ? kVolume : 1.0f;
    state->eqProcessor.publish(std::make_unique<dsp::EQProcessor>(kRate, 2));
    if (on & equaliser) state->eqProcessor.current()->setAllGains(kEQGains);
    if (on & compressor) {
        auto made = std::make_unique<dsp::CompressorProcessor>(kRate, 2, 4096);
        made->apply(dsp::CompressorPreset::music());
        state->compressor.publish(std::move(made));
    }
    state->limiter.publish(std::make_unique<dsp::LimiterProcessor>(kRate, 2));
    state->limiterEnabled = (on & limiter) != 0;
    state->balance = on & balance ? kBalance : 0.0f;
    state->stereoWidth = on & width ? kWidth : 1.0f;
    auto feed = std::make_unique<dsp::CrossfeedProcessor>(kRate);
    feed->setAmount(on & crossfeed ? kCrossfeed : 0.0f);
    state->crossfeed.publish(std::move(feed));
    state->noiseGateEnabled = (on & gate) != 0;
    state->noiseGateThresholdLinear = 100.0f;  // never reached: the gate closes after its hold
    return state;
}

// The chain applied by hand to interleaved stereo, one cycle at a time.
class HandChain {
public:
    explicit HandChain(unsigned on) : on_(on), stages_(on) {}

    void cycle(float* frames) {
        std::vector<float> left(kFrames), right(kFrames);
        split(frames, left, right);
        float* channels[2] = {left.data(), right.data()};
        for (int c = 0; c < 2; ++c) {
            float* x = channels[c];
            if (on_ & normaliser) stages_.normalizer.process(x, int(kFrames), c);
            if (on_ & volume)
                for (std::uint32_t i = 0; i < kFrames; ++i) x[i] *= kVolume;
            if (on_ & equaliser) stages_.eq.process(x, int(kFrames), c);
            if (on_ & compressor) stages_.comp->process(x, int(kFrames), c);
        }
        join(left, right, frames);
        if (on_ & balance)
            for (std::uint32_t f = 0; f < kFrames; ++f) frames[2 * f] *= 1.0f - kBalance;
        if (on_ & width) dsp::StereoWidener::process(frames, int(kFrames), kWidth);
        if (on_ & crossfeed) stages_.crossfeed.processInterleaved(frames, int(kFrames));
        if (on_ & limiter) {
            split(frames, left, right);
            stages_.limiter.process(left.data(), int(kFrames), 0);
            stages_.limiter.process(right.data(), int(kFrames), 1);
            join(left, right, frames);
        }
        if (on_ & gate) {
            // Open for the first 9600 metered samples (4096 per cycle), then one step down per cycle.
            metered_ += 4096;
            if (metered_ >= TapState::kDefaultGateHoldSamples) fade_ -= 0.02f;
            if (fade_ < 0.999f)
                for (std::uint32_t i = 0; i < 2 * kFrames; ++i) frames[i] *= fade_;
        }
    }

private:
    static void split(const float* frames, std::vector<float>& left, std::vector<float>& right) {
        for (std::uint32_t f = 0; f < kFrames; ++f) left[f] = frames[2 * f], right[f] = frames[2 * f + 1];
    }
    static void join(const std::vector<float>& left, const std::vector<float>& right, float* frames) {
        for (std::uint32_t f = 0; f < kFrames; ++f) frames[2 * f] = left[f], frames[2 * f + 1] = right[f];
    }

    unsigned on_;
    Stages stages_;
    std::uint64_t metered_ = 0;
    float fade_ = 1.0f;
};

struct ChainCase {
    std::string name;
    unsigned on;
};

std::vector<ChainCase> chainCases() {
    std::vector<ChainCase> cases{{"NoStage", 0}, {"EveryStage", kAllStages}};
    for (unsigned i = 0; i < 9; ++i) {
        cases.push_back({std::string("Only") + kStageNames[i], 1u << i});
        cases.push_back({std::string("AllBut") + kStageNames[i], kAllStages & ~(1u << i)});
    }
    return cases;
}

class RenderCallbackChainOrderTest : public ::testing::TestWithParam<ChainCase> {};

// Sample for sample the same floating-point operations in the same order: any stage that runs
// while off, is skipped while on, or runs at another place in the chain changes the output.
TEST_P(RenderCallbackChainOrderTest, OutputEqualsTheStagesAppliedByHandInChainOrder) {
    const ChainCase& c = GetParam();
    auto state = makeTap(c.on);
    AudioCallbackRef cell{state};
    HandChain expected(c.on);

    const std::vector<float> left = testSignal(1), right = testSignal(2);
    for (int cycle = 0; cycle < kCycles; ++cycle) {
        AudioBufferListStorage in(1, 2, kFrames), out(1, 2, kFrames);
        for (std::uint32_t f = 0; f < kFrames; ++f) {
            in.samples(0)[2 * f] = left[std::size_t(cycle) * kFrames + f];
            in.samples(0)[2 * f + 1] = right[std::size_t(cycle) * kFrames + f];
        }
        std::vector<float> reference = in.copy(0);
        ASSERT_EQ(renderCallback(&in.list(), &out.list(), &cell), platform::noErr);
        expected.cycle(reference.data());

        const std::vector<float> result = out.copy(0);
        const auto mismatch = std::mismatch(result.begin(), result.end(), reference.begin());
        ASSERT_EQ(mismatch.first, result.end())
            << c.name << ": cycle " << cycle << ", sample " << (mismatch.first - result.begin()) << " is "
            << *mismatch.first << ", by hand " << *mismatch.second;
    }
}

INSTANTIATE_TEST_SUITE_P(Stages, RenderCallbackChainOrderTest, ::testing::ValuesIn(chainCases()),
                         [](const auto& info) { return info.param.name; });

// Pink noise (Paul Kellet's filter over white noise), scaled so that its peak is `peak`.
std::vector<float> pinkNoise(std::size_t count, float peak, std::uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> white(-1.0f, 1.0f);
    std::vector<float> samples(count);
    float b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0;
    for (float& s : samples) {
        const float w = white(random);
        b0 = 0.99886f * b0 + w * 0.0555179f;
        b1 = 0.99332f * b1 + w * 0.0750759f;
        b2 = 0.96900f * b2 + w * 0.1538520f;
        b3 = 0.86650f * b3 + w * 0.3104856f;
        b4 = 0.55000f * b4 + w * 0.5329522f;
        b5 = -0.7616f * b5 - w * 0.0168980f;
        s = b0 + b1 + b2 + b3 + b4 + b5 + b6 + w * 0.5362f;
        b6 = w * 0.115926f;
    }
    const float largest = std::fabs(
        *std::max_element(samples.begin(), samples.end(), [](float a, float b) { return std::fabs(a) < std::fabs(b); }));
    for (float& s : samples) s *= peak / largest;
    return samples;
}

struct CeilingCase {
    std::string name;
    bool antiPhase;  // right = −left, else an independent pink noise
};

class RenderCallbackLimiterCeilingTest : public ::testing::TestWithParam<CeilingCase> {};

// Width 2.5 and crossfeed 0.5 raise peaks well past what enters them; with the limiter on, what
// leaves the chain stays at or under the limiter's ceiling.
TEST_P(RenderCallbackLimiterCeilingTest, LimiterOnKeepsWidenedAndCrossfedPeaksUnderItsCeiling) {
    const CeilingCase& c = GetParam();
    const float overCeiling = std::pow(10.0f, 6.0f / 20.0f);  // +6 dB over the 0 dB ceiling
    const std::size_t total = std::size_t(kFrames) * 12;
    const std::vector<float> left = pinkNoise(total, overCeiling, 3);
    std::vector<float> right = pinkNoise(total, overCeiling, 4);
    if (c.antiPhase)
        for (std::size_t i = 0; i < total; ++i) right[i] = -left[i];

    for (bool limiterOn : {true, false}) {
        auto state = makeTap(limiter | width | crossfeed);
        state->stereoWidth = 2.5f;
        state->limiterEnabled = limiterOn;
        AudioCallbackRef cell{state};
        float peak = 0.0f;
        for (std::size_t start = 0; start < total; start += kFrames) {
            AudioBufferListStorage in(1, 2, kFrames), out(1, 2, kFrames);
            for (std::uint32_t f = 0; f < kFrames; ++f) {
                in.samples(0)[2 * f] = left[start + f];
                in.samples(0)[2 * f + 1] = right[start + f];
            }
            renderCallback(&in.list(), &out.list(), &cell);
            for (float v : out.copy(0)) peak = std::max(peak, std::fabs(v));
        }
        if (limiterOn) EXPECT_LE(peak, 1.0f) << c.name << ": sample peak over the 0 dB ceiling";
        else EXPECT_GT(20.0 * std::log10(double(peak)), 6.0) << c.name << ": without the limiter the widened peaks pass";
    }
}

INSTANTIATE_TEST_SUITE_P(Signals, RenderCallbackLimiterCeilingTest,
                         ::testing::Values(CeilingCase{"PinkNoise", false}, CeilingCase{"AntiPhaseNoise", true}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace tessaphone::engine
