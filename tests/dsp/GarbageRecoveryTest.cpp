// One garbage sample (NaN, +Inf, 1e30) in a tone: every stage that keeps state is back at the
// level of the clean run within 50 ms, instead of producing NaN or silence for good.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "dsp/CompressorProcessor.h"
#include "dsp/CrossfeedProcessor.h"
#include "dsp/EQProcessor.h"
#include "dsp/LimiterProcessor.h"
#include "dsp/NormalizationProcessor.h"
#include "support/DspSignals.h"

namespace tessaphone::dsp {
namespace {

constexpr int kBlock = 512;
constexpr int kTotal = kBlock * 94;  // about one second
constexpr int kGarbageAt = 12000;    // 250 ms in, on the left channel
constexpr int kRecovery = 2400;      // 50 ms
constexpr int kWindow = 480;         // levels are compared over 10 ms

// A stage under test with its own state, processing planar stereo blocks in place.
using StereoStage = std::function<void(float* left, float* right, int count)>;

struct StageCase {
    std::string name;
    std::function<StereoStage()> make;
};

struct GarbageCase {
    std::string name;
    float value;
};

std::vector<float> run(const StereoStage& stage, std::vector<float> left, std::vector<float>& right) {
    for (int start = 0; start < kTotal; start += kBlock) stage(left.data() + start, right.data() + start, kBlock);
    return left;
}

CompressorPreset uniformPreset(const CompressorBandSettings& band) { return CompressorPreset{{band, band, band}}; }

std::vector<StageCase> stages() {
    return {
        {"Equaliser",
         [] {
             auto eq = std::make_shared<EQProcessor>(testing::kTestRate, 2);
             eq->setAllGains(std::vector<float>{6, 3, 0, -3, 4, 2, 0, -2, 3, 6});
             return StereoStage([eq](float* l, float* r, int n) {
                 eq->process(l, n, 0);
                 eq->process(r, n, 1);
             });
         }},
        // Fast attack, so that a detector started afresh is back on the signal within the 50 ms.
        {"CompressorPeak",
         [] {
             auto compressor = std::make_shared<CompressorProcessor>(testing::kTestRate, 2, 4096);
             compressor->apply(CompressorPreset::vocal());
             return StereoStage([compressor](float* l, float* r, int n) {
                 compressor->process(l, n, 0);
                 compressor->process(r, n, 1);
             });
         }},
        // The RMS detector squares its input: 1e30 squared overflows the float range.
        {"CompressorRmsWithLookAhead",
         [] {
             auto compressor = std::make_shared<CompressorProcessor>(testing::kTestRate, 2, 4096);
             compressor->apply(uniformPreset({-20, 3, 5, 50, 0, 2, DetectionMode::rms, false}));
             return StereoStage([compressor](float* l, float* r, int n) {
                 compressor->process(l, n, 0);
                 compressor->process(r, n, 1);
             });
         }},
        {"Limiter",
         [] {
             auto limiter = std::make_shared<LimiterProcessor>(testing::kTestRate, 2);
             limiter->setCeiling(-10.0f);  // limiting the tone all along
             return StereoStage([limiter](float* l, float* r, int n) {
                 limiter->process(l, n, 0);
                 limiter->process(r, n, 1);
             });
         }},
        // The tone lies about 6 dB over the target: the gain ramps down from the first window on.
        {"Normaliser",
         [] {
             auto normalizer = std::make_shared<NormalizationProcessor>(testing::kTestRate);
             return StereoStage([normalizer](float* l, float* r, int n) {
                 normalizer->process(l, n, 0);
                 normalizer->process(r, n, 1);
             });
         }},
        {"Crossfeed",
         [] {
             auto crossfeed = std::make_shared<CrossfeedProcessor>(testing::kTestRate);
             crossfeed->setAmount(0.7f);
             return StereoStage([crossfeed](float* l, float* r, int n) { crossfeed->processPlanar(l, r, n); });
         }},
    };
}

const std::vector<GarbageCase> kGarbage{{"NaN", std::numeric_limits<float>::quiet_NaN()},
                                        {"Infinity", std::numeric_limits<float>::infinity()},
                                        {"Huge", 1e30f}};

class GarbageRecoveryTest : public ::testing::TestWithParam<std::tuple<StageCase, GarbageCase>> {};

TEST_P(GarbageRecoveryTest, OutputIsBackAtTheCleanLevelWithin50Milliseconds) {
    const auto& [stage, garbage] = GetParam();
    const std::vector<float> tone = testing::sine(1000.0, 0.5f, kTotal);

    std::vector<float> cleanRight = tone;
    const std::vector<float> cleanLeft = run(stage.make(), tone, cleanRight);
    std::vector<float> poisoned = tone;
    poisoned[kGarbageAt] = garbage.value;
    std::vector<float> right = tone;
    const std::vector<float> left = run(stage.make(), poisoned, right);

    double worst = 0.0;
    for (int from = kGarbageAt + kRecovery; from + kWindow <= kTotal; from += kWindow) {
        const auto to = static_cast<size_t>(from + kWindow);
        using Pair = std::pair<const std::vector<float>*, const std::vector<float>*>;
        for (const auto& [result, clean] : {Pair{&left, &cleanLeft}, Pair{&right, &cleanRight}}) {
            const double level = testing::rmsOf(*result, static_cast<size_t>(from), to);
            ASSERT_TRUE(std::isfinite(level)) << stage.name << " after " << garbage.name << " at sample " << from;
            const double cleanLevel = testing::rmsOf(*clean, static_cast<size_t>(from), to);
            worst = std::max(worst, std::fabs(testing::toDB(level) - testing::toDB(cleanLevel)));
        }
    }
    EXPECT_LT(worst, 0.5) << stage.name << " after " << garbage.name << ": largest level difference in dB";
}

INSTANTIATE_TEST_SUITE_P(Stages, GarbageRecoveryTest,
                         ::testing::Combine(::testing::ValuesIn(stages()), ::testing::ValuesIn(kGarbage)),
                         [](const auto& info) {
                             return std::get<0>(info.param).name + "After" + std::get<1>(info.param).name;
                         });

}  // namespace
}  // namespace tessaphone::dsp
