/*
 * Tests CompressorProcessor, a three-band compressor. It splits each channel's block at two
 * crossovers into low, mid and high bands. Each compressing band runs through a level detector, a
 * soft-knee static curve, make-up gain and an optional look-ahead delay, and the bands are then
 * summed back. Single behaviours are checked first: refused blocks, the bit-exact off path, a flat
 * band sum, settled curve values, time-to-sample conversion, look-ahead delay, ignored bad
 * settings and sample-rate changes. PlainCompressor then restates the whole path sample by sample
 * from the processor's own Parameters, and the processor must match it across block patterns and
 * with either crossover kernel.
 */
#include "dsp/CompressorProcessor.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "dsp/Biquad.h"
#include "support/BaselineKernels.h"
#include "support/DspSignals.h"

namespace tessaphone::dsp {
namespace {

using testing::kTestRate;

// Defaults give a 10 ms attack, 100 ms release, no make-up, no look-ahead and peak detection, so
// most tests pass only threshold and ratio.
CompressorBandSettings band(float threshold, float ratio, float attackMs = 10, float releaseMs = 100, float makeup = 0,
                            float lookaheadMs = 0, DetectionMode mode = DetectionMode::peak, bool autoMakeup = false) {
    return CompressorBandSettings{threshold, ratio, attackMs, releaseMs, makeup, lookaheadMs, mode, autoMakeup};
}

CompressorPreset allBands(const CompressorBandSettings& settings) {
    return CompressorPreset{{settings, settings, settings}};
}

// Runs `signal` through channel 0 in blocks of 1024 samples.
void run(CompressorProcessor& compressor, std::vector<float>& signal, int channel = 0) {
    // The last block takes whatever remains: 96000 samples give 93 blocks of 1024 and one of 768.
    for (size_t at = 0; at < signal.size(); at += 1024)
        compressor.process(signal.data() + at, static_cast<int>(std::min<size_t>(1024, signal.size() - at)), channel);
}

TEST(CompressorProcessorTest, RefusedBlocksComeBackUnchanged) {
    CompressorProcessor compressor(kTestRate, 2, 4096);
    compressor.apply(CompressorPreset::broadcast());
    auto input = testing::noise(4097, 1.0f);
    auto samples = input;
    // 4097 exceeds the 4096 block limit given at construction, 0 is empty, and channels 2 and −1
    // lie outside the two channels; each call must leave samples untouched.
    compressor.process(samples.data(), 4097, 0);
    compressor.process(samples.data(), 0, 0);
    compressor.process(samples.data(), 1024, 2);
    compressor.process(samples.data(), 1024, -1);
    EXPECT_EQ(samples, input);
}

TEST(CompressorProcessorTest, OffPresetLeavesSamplesBitIdentical) {
    CompressorProcessor compressor(kTestRate, 2, 4096);
    EXPECT_TRUE(compressor.isOff());
    EXPECT_EQ(compressor.currentPreset(), CompressorPreset::off());
    auto input = testing::noise(1024, 1.0f);
    auto samples = input;
    // A new processor starts off and passes samples through unfiltered, so the output equals the
    // input bit for bit.
    compressor.process(samples.data(), 1024, 0);
    EXPECT_EQ(samples, input);
    compressor.apply(CompressorPreset::music());
    // Going back to off restores the pass-through even after another preset has run.
    compressor.apply(CompressorPreset::off());
    compressor.process(samples.data(), 1024, 0);
    EXPECT_EQ(samples, input);
}

// With no band compressing, the crossover bands add back up to the input: every tone from 20 Hz
// to 20 kHz leaves within 1 dB of its level, the crossover frequencies included.
class CompressorBandSumTest : public ::testing::TestWithParam<double> {};

TEST_P(CompressorBandSumTest, ToneLeavesAtItsInputLevel) {
    const double frequency = GetParam();
    CompressorProcessor compressor(kTestRate, 2, 4096);
    compressor.apply(allBands(band(0, 1.05f)));  // on, yet no band compresses
    ASSERT_FALSE(compressor.isOff());
    // An amplitude of 0.5 peaks near −6 dBFS, below the knee that starts 1.5 dB under the 0 dB
    // threshold, so every band's reduction must stay zero.
    auto signal = testing::sine(frequency, 0.5f, 96000);
    const auto input = signal;
    run(compressor, signal);
    const double changeDB = testing::toDB(testing::rmsOf(signal, 48000) / testing::rmsOf(input, 48000));
    EXPECT_NEAR(changeDB, 0.0, 1.0) << frequency << " Hz";
    EXPECT_NEAR(changeDB, 0.0, 0.1) << frequency << " Hz";  // Linkwitz-Riley sums flat
    for (int b = 0; b < 3; ++b) EXPECT_EQ(compressor.gainReduction(b), 0.0f);
}

INSTANTIATE_TEST_SUITE_P(Tones, CompressorBandSumTest,
                         ::testing::Values(20.0, 60.0, 150.0, 200.0, 250.0, 315.0, 1000.0, 3000.0, 4000.0, 5000.0, 10000.0,
                                           16000.0, 20000.0));

TEST(CompressorProcessorTest, QuietToneIsNotCompressedAndTheReadingDecays) {
    CompressorProcessor compressor(kTestRate, 1, 4096);
    compressor.apply(allBands(band(-10, 4)));
    for (int b = 0; b < 3; ++b) compressor.setGainReduction(b, 10.0f);
    auto signal = testing::sine(1000, 0.01f, 1024);  // −40 dBFS, far below −10
    compressor.process(signal.data(), 1024, 0);
    // With no reduction, each block sets the reading to the larger of 0.9 times the old reading
    // and zero, so the seeded 10 becomes 9, then 8.1.
    for (int b = 0; b < 3; ++b) EXPECT_FLOAT_EQ(compressor.gainReduction(b), 9.0f) << b;
    compressor.process(signal.data(), 1024, 0);
    EXPECT_FLOAT_EQ(compressor.gainReduction(1), 8.1f);
}

// Constant input handed straight to one band's dynamics: once the detector has settled the gain
// change is that of the static curve.
struct StaticCase {
    DetectionMode mode;
    float input;
    float threshold, ratio;
    // Expected settled reduction as a positive dB figure.
    float expectedReductionDB;
};

class CompressorStaticCurveTest : public ::testing::TestWithParam<StaticCase> {};

TEST_P(CompressorStaticCurveTest, SettledReductionFollowsTheCurve) {
    const auto c = GetParam();
    CompressorProcessor compressor(kTestRate, 2, 4096);
    // Zero attack gives a per-sample coefficient of exp(−1), and a constant input only ever raises
    // the envelope, so it settles to float precision well within 4096 samples.
    compressor.setBand(0, band(c.threshold, c.ratio, 0, 0, 0, 0, c.mode));
    std::vector<float> block(4096, c.input);
    // Only band 0 is compressed, on channel 1, so band 1's reading must stay zero.
    compressor.compressBand(0, block.data(), 4096, 1);
    const float expectedGain = std::pow(10.0f, -c.expectedReductionDB / 20.0f);
    EXPECT_NEAR(block.back(), c.input * expectedGain, 1e-4f * c.input);
    EXPECT_NEAR(compressor.gainReduction(0), c.expectedReductionDB, 1e-3f);
    EXPECT_EQ(compressor.gainReduction(1), 0.0f);
}

INSTANTIATE_TEST_SUITE_P(Curve, CompressorStaticCurveTest,
                         ::testing::Values(StaticCase{DetectionMode::peak, 1.0f, -20, 4, 15.0f},
                                           StaticCase{DetectionMode::rms, 1.0f, -20, 4, 15.0f},
                                           StaticCase{DetectionMode::peak, 0.1f, -20, 4,
                                                      0.28125f},  // level at the threshold
                                           StaticCase{DetectionMode::rms, 0.1f, -20, 2, 0.1875f},
                                           StaticCase{DetectionMode::peak, 0.05f, -20, 4, 0.0f},  // below the knee
                                           StaticCase{DetectionMode::peak, 0.5f, -12, 2, 2.9897f}));

TEST(CompressorProcessorTest, LoudMidToneIsCompressedInItsOwnBandOnly) {
    CompressorProcessor compressor(kTestRate, 2, 4096);
    compressor.apply(CompressorPreset{{band(-20, 4), band(-20, 4), band(-20, 4)}});
    auto signal = testing::sine(1000, 1.0f, 96000);
    const auto input = signal;
    run(compressor, signal, 1);
    const double changeDB = testing::toDB(testing::rmsOf(signal, 48000) / testing::rmsOf(input, 48000));
    // Peak detection with 10/100 ms smoothing rides a little above the static −15 dB.
    EXPECT_NEAR(changeDB, -15.0, 2.0);
    EXPECT_NEAR(compressor.gainReduction(1), 15.0f, 2.0f);
    // The 1 kHz tone lies in band 1, so bands 0 and 2 see little level and must reduce by less
    // than 1 dB.
    EXPECT_LT(compressor.gainReduction(0), 1.0f);
    EXPECT_LT(compressor.gainReduction(2), 1.0f);
}

TEST(CompressorProcessorTest, MakeUpGainManualOrDerived) {
    CompressorProcessor compressor(kTestRate, 2, 4096);
    compressor.apply(CompressorPreset{{band(-18, 3, 10, 100, 2, 0, DetectionMode::peak, true),
                                       band(-18, 1.05f, 10, 100, 2, 0, DetectionMode::peak, true),
                                       band(-18, 3, 10, 100, 2, 0, DetectionMode::peak, false)}});
    const auto& bands = compressor.parameters().bands;
    // Band 0 has autoMakeup set and gets a derived 6 dB in place of its manual 2 dB. Band 1 is
    // also flagged but, at ratio 1.05, keeps its 2 dB, as does band 2, which has no flag.
    EXPECT_NEAR(bands[0].makeupLinear, std::pow(10.0f, 6.0f / 20.0f), 1e-5f);
    EXPECT_NEAR(bands[1].makeupLinear, std::pow(10.0f, 2.0f / 20.0f), 1e-5f);
    EXPECT_NEAR(bands[2].makeupLinear, std::pow(10.0f, 2.0f / 20.0f), 1e-5f);
}

// Expected look-ahead in samples and attack coefficient for given millisecond values at the test
// rate.
struct TimingCase {
    float lookaheadMs;
    int lookaheadSamples;
    float attackMs;
    float attackCoeff;
};

class CompressorTimingTest : public ::testing::TestWithParam<TimingCase> {};

TEST_P(CompressorTimingTest, LookAheadAndAttackInSamples) {
    const auto c = GetParam();
    CompressorProcessor compressor(kTestRate, 2, 4096);
    compressor.setBand(2, band(-10, 2, c.attackMs, 100, 0, c.lookaheadMs));
    EXPECT_EQ(compressor.parameters().bands[2].lookaheadSamples, c.lookaheadSamples);
    EXPECT_NEAR(compressor.parameters().bands[2].attackCoeff, c.attackCoeff, 1e-6f);
}

// 1 ms at the test rate is 48 samples, with coefficient exp(−1/48), so 5 ms gives 240 samples and
// 10 ms gives exp(−1/480). 20 ms is held to 479 samples and a negative look-ahead becomes 0.
// Attacks of 0 or 0.01 ms are held to one sample, giving exp(−1).
INSTANTIATE_TEST_SUITE_P(Timing, CompressorTimingTest,
                         ::testing::Values(TimingCase{20, 479, 0, std::exp(-1.0f)},
                                           TimingCase{5, 240, 10, std::exp(-1.0f / 480.0f)},
                                           TimingCase{-3, 0, 0.01f, std::exp(-1.0f)},
                                           TimingCase{0, 0, 1, std::exp(-1.0f / 48.0f)}));

TEST(CompressorProcessorTest, LookAheadDelaysTheBandAndAppliesTheGainEarly) {
    CompressorProcessor compressor(kTestRate, 1, 4096);
    // With threshold 0 the 0.5 impulse gets unit gain and is only delayed: written at 10, it
    // leaves 240 samples later at 250, and every other sample stays exactly zero.
    compressor.setBand(0, band(0, 2, 0, 0, 0, 5));  // 240 samples, threshold far above the signal
    std::vector<float> block(600, 0.0f);
    block[10] = 0.5f;
    compressor.compressBand(0, block.data(), 600, 0);
    for (size_t k = 0; k < block.size(); ++k) EXPECT_EQ(block[k], k == 250 ? 0.5f : 0.0f) << k;
}

TEST(CompressorProcessorTest, PresetsOfTheWrongSizeAndForeignBandsAreIgnored) {
    CompressorProcessor compressor(kTestRate, 2, 4096);
    compressor.apply(CompressorPreset::podcast());
    // A two-band preset and band indices 3 and −1 are ignored, leaving podcast in place; setBand
    // with a valid index then takes effect.
    compressor.apply(CompressorPreset{{band(-30, 8), band(-30, 8)}});
    compressor.setBand(3, band(-30, 8));
    compressor.setBand(-1, band(-30, 8));
    EXPECT_EQ(compressor.currentPreset(), CompressorPreset::podcast());
    compressor.setBand(1, band(-30, 8));
    EXPECT_EQ(compressor.settings()[1], band(-30, 8));
}

TEST(CompressorProcessorTest, SettingsChangeKeepsFilterAndDetectorState) {
    CompressorProcessor changed(kTestRate, 1, 4096), steady(kTestRate, 1, 4096);
    changed.apply(CompressorPreset::vocal());
    steady.apply(CompressorPreset::vocal());
    auto first = testing::noise(2048, 0.8f, 3), second = testing::noise(2048, 0.8f, 4);
    auto a1 = first, b1 = first, a2 = second, b2 = second;
    changed.process(a1.data(), 2048, 0);
    steady.process(b1.data(), 2048, 0);
    // Reapplying the same preset midway must not reset filters, envelopes or look-ahead, so the
    // second block matches bit for bit a processor that was never touched.
    changed.apply(CompressorPreset::vocal());
    changed.process(a2.data(), 2048, 0);
    steady.process(b2.data(), 2048, 0);
    EXPECT_EQ(a2, b2);
}

TEST(CompressorProcessorTest, SampleRateChangeRecomputesAndClearsState) {
    CompressorProcessor compressor(kTestRate, 1, 4096);
    compressor.apply(CompressorPreset::cinema());
    const auto before = compressor.parameters().lowPass[0].b0;
    // A rate of 0 is ignored, and the coefficients stay as they were.
    compressor.updateSampleRate(0);
    EXPECT_EQ(compressor.parameters().lowPass[0].b0, before);
    auto noise = testing::noise(2048, 0.8f, 3);
    compressor.process(noise.data(), 2048, 0);
    // A real rate change clears the readings along with all filter and detector state.
    compressor.updateSampleRate(44100);
    EXPECT_EQ(compressor.gainReduction(0), 0.0f);

    CompressorProcessor fresh(44100, 1, 4096);
    fresh.apply(CompressorPreset::cinema());
    EXPECT_EQ(compressor.parameters().lowPass[0].b0, fresh.parameters().lowPass[0].b0);
    // Cinema's band 1 look-ahead of 3 ms at 44100 Hz is 132.3 samples, taken as 132.
    EXPECT_EQ(compressor.parameters().bands[1].lookaheadSamples, 132);
    auto a = testing::noise(2048, 0.8f, 5), b = a;
    compressor.process(a.data(), 2048, 0);
    fresh.process(b.data(), 2048, 0);
    // Identical output shows that no state survived from the earlier run.
    EXPECT_EQ(a, b);
}

// The compressor as plainly written: each crossover section on its own through runBiquad, each
// band's detector, curve and look-ahead one sample at a time with the library's log and power.
// The stage runs faster arrangements of the same arithmetic and must agree with this one to
// float rounding, whatever the block lengths.
class PlainCompressor {
public:
    // The parameters are copied, so later apply calls on the processor do not reach the plain
    // form. Each channel gets three 480-slot rings, one more than the largest look-ahead of 479.
    PlainCompressor(const CompressorProcessor::Parameters& p, int channels) : p_(p), channels_(channels) {
        for (auto& c : channels_) c.rings.fill(std::vector<float>(480, 0.0f));
    }

    void process(float* samples, int n, int channel) {
        Channel& ch = channels_[static_cast<size_t>(channel)];
        // Low takes the first crossover's low-pass twice. The rest takes its high-pass twice and
        // is split again at the second crossover into mid and high, each also through two
        // identical sections.
        std::vector<float> low(samples, samples + n), above(samples, samples + n);
        runBiquad(p_.lowPass[0], ch.lp[0][0], low.data(), low.data(), n);
        runBiquad(p_.lowPass[0], ch.lp[0][1], low.data(), low.data(), n);
        runBiquad(p_.highPass[0], ch.hp[0][0], above.data(), above.data(), n);
        runBiquad(p_.highPass[0], ch.hp[0][1], above.data(), above.data(), n);
        std::vector<float> mid = above, high = above;
        runBiquad(p_.lowPass[1], ch.lp[1][0], mid.data(), mid.data(), n);
        runBiquad(p_.lowPass[1], ch.lp[1][1], mid.data(), mid.data(), n);
        runBiquad(p_.highPass[1], ch.hp[1][0], high.data(), high.data(), n);
        runBiquad(p_.highPass[1], ch.hp[1][1], high.data(), high.data(), n);
        std::vector<float>* bands[3] = {&low, &mid, &high};
        for (size_t b = 0; b < 3; ++b) {
            const auto& bp = p_.bands[b];
            // A band that does not compress passes its filtered samples through with no detector,
            // gain or delay, and its reading is left as it was.
            if (!bp.compresses) continue;
            float& e = ch.envelopes[b];
            auto& ring = ch.rings[b];
            int& w = ch.writeIndex[b];
            float largest = 0;
            for (float& v : *bands[b]) {
                // Peak detection follows |v|, and RMS detection follows v², a mean square.
                const float d = bp.rms ? v * v : std::fabs(v);
                // The attack coefficient applies while the detector value is above the envelope,
                // the release coefficient otherwise; a larger coefficient follows more slowly.
                const float k = d > e ? bp.attackCoeff : bp.releaseCoeff;
                e = k * e + (1 - k) * d;
                const float level =
                    bp.rms ? (e > 1e-20f ? 10 * std::log10(e) : -120.0f) : (e > 1e-10f ? 20 * std::log10(e) : -120.0f);
                const float t = bp.threshold;
                float change = 0;
                // Above the 3 dB knee the curve keeps 1/ratio of the excess. Inside the knee the
                // change grows quadratically from zero at t − 1.5: at the threshold with ratio 4
                // it is −0.75 × 2.25 / 6 = −0.28125.
                if (level > t + 1.5f) change = t + (level - t) / bp.ratio - level;
                else if (level >= t - 1.5f) change = (1 / bp.ratio - 1) * (level - t + 1.5f) * (level - t + 1.5f) / 6;
                // largest holds the block's deepest reduction as a positive dB value.
                largest = std::max(largest, -change);
                const float gain = bp.makeupLinear * std::pow(10.0f, change / 20);
                float leaving = v;
                if (bp.lookaheadSamples > 0) {
                    // The read comes before the write, so the slot lookaheadSamples behind w still
                    // holds the sample from that many steps ago; adding 480 keeps the index
                    // non-negative. The gain from the current sample lands on that older sample,
                    // acting early.
                    leaving = ring[static_cast<size_t>((w + 480 - bp.lookaheadSamples) % 480)];
                    ring[static_cast<size_t>(w)] = v;
                    w = (w + 1) % 480;
                }
                v = leaving * gain;
            }
            // The reading falls by 10% per block unless the block reduced by more.
            reduction[b] = std::max(0.9f * reduction[b], largest);
        }
        // Bands are added back as low + mid + high; the processor must match this sum to float
        // rounding.
        for (size_t k = 0; k < static_cast<size_t>(n); ++k) samples[k] = low[k] + mid[k] + high[k];
    }

    std::array<float, 3> reduction{};

private:
    struct Channel {
        // Two sections per path per crossover, with their state held in double.
        BiquadState<double> lp[2][2], hp[2][2];
        std::array<float, 3> envelopes{};
        std::array<std::vector<float>, 3> rings;
        std::array<int, 3> writeIndex{};
    };
    CompressorProcessor::Parameters p_;
    std::vector<Channel> channels_;
};

// splitBands, the crossover step on its own (also the kernel of processors without 256-bit
// vectors), against both sections of each path run one after the other.
TEST(CompressorProcessorTest, SplitBandsMatchesSectionBySectionFiltering) {
    CompressorProcessor compressor(kTestRate, 2, 4096);
    const auto& p = compressor.parameters();
    for (int crossover = 0; crossover < 2; ++crossover) {
        const auto x = static_cast<size_t>(crossover);
        BiquadState<double> lp[2], hp[2];
        auto input = testing::noise(3000, 0.7f, 40 + static_cast<std::uint32_t>(crossover));
        std::vector<float> low(input.size()), high(input.size());
        auto expectedLow = input, expectedHigh = input;
        // Blocks of 750 show that the sections' state carries from one call to the next.
        for (size_t at = 0; at < input.size(); at += 750) {
            compressor.splitBands(input.data() + at, low.data() + at, high.data() + at, crossover, 1, 750);
            // The reference runs section 0 over the block and then section 1, each with its own
            // state.
            for (int s = 0; s < 2; ++s) {
                runBiquad(p.lowPass[x], lp[s], expectedLow.data() + at, expectedLow.data() + at, 750);
                runBiquad(p.highPass[x], hp[s], expectedHigh.data() + at, expectedHigh.data() + at, 750);
            }
        }
        for (size_t k = 0; k < input.size(); ++k) {
            ASSERT_NEAR(low[k], expectedLow[k], 1e-6f) << crossover << " " << k;
            ASSERT_NEAR(high[k], expectedHigh[k], 1e-6f) << crossover << " " << k;
        }
    }
}

struct PlainCase {
    const char* name;
    CompressorPreset preset;
    std::vector<int> blocks;  // lengths, cycled until the signal ends

    // Lets gtest print a case by its name instead of its bytes.
    friend void PrintTo(const PlainCase& c, std::ostream* os) { *os << c.name; }
};

class CompressorPlainReferenceTest : public ::testing::TestWithParam<PlainCase> {};

TEST_P(CompressorPlainReferenceTest, MatchesThePlainForm) {
    const auto& c = GetParam();
    // Each case runs twice: once with BaselineKernels forcing the baseline kernels, and once
    // without.
    for (const bool baselineKernels : {false, true}) {
        SCOPED_TRACE(baselineKernels ? "baseline kernels" : "widest kernels");
        const testing::BaselineKernels baseline(baselineKernels);
        CompressorProcessor compressor(kTestRate, 2, 4096);
        compressor.apply(c.preset);
        // The plain form takes the processor's computed parameters, so both share coefficients and
        // differ only in the order of arithmetic.
        PlainCompressor plain(compressor.parameters(), 2);
        // Loud enough to compress now and then, with a swell so that attack and release both act.
        auto left = testing::noise(12000, 0.6f, 31), right = testing::noise(12000, 0.3f, 32);
        // Left's amplitude ramps from 0.2 to 1.0 over each 3000 samples and then drops back, so
        // envelopes rise under attack and fall under release.
        for (size_t k = 0; k < left.size(); ++k) left[k] *= 0.2f + 0.8f * static_cast<float>(k % 3000) / 3000.0f;
        auto expectedLeft = left, expectedRight = right;
        size_t at = 0;
        for (size_t i = 0; at < left.size(); ++i) {
            // Block lengths cycle through the case's list, and the last block is cut to what
            // remains.
            const int n = std::min<int>(c.blocks[i % c.blocks.size()], static_cast<int>(left.size() - at));
            compressor.process(left.data() + at, n, 0);
            plain.process(expectedLeft.data() + at, n, 0);
            compressor.process(right.data() + at, n, 1);
            plain.process(expectedRight.data() + at, n, 1);
            at += static_cast<size_t>(n);
        }
        for (size_t k = 0; k < left.size(); ++k) {
            // 2e-5 absorbs rounding from reordered arithmetic and the faster log and power;
            // readings must agree within 1e-3 dB.
            ASSERT_NEAR(left[k], expectedLeft[k], 2e-5f) << c.name << " left " << k;
            ASSERT_NEAR(right[k], expectedRight[k], 2e-5f) << c.name << " right " << k;
        }
        for (int b = 0; b < 3; ++b)
            EXPECT_NEAR(compressor.gainReduction(b), plain.reduction[static_cast<size_t>(b)], 1e-3f) << c.name << b;
    }
}

// The crossover kernel for 256-bit vectors does the same operations lane by lane as the
// baseline one: the same output bits.
TEST(CompressorProcessorTest, WideAndBaselineKernelsAgreeToTheBit) {
    CompressorProcessor wide(kTestRate, 1, 4096), narrow(kTestRate, 1, 4096);
    wide.apply(CompressorPreset::nightMode());
    narrow.apply(CompressorPreset::nightMode());
    auto a = testing::noise(6000, 0.9f, 12), b = a;
    for (int at = 0; at < 6000; at += 1500) {
        wide.process(a.data() + at, 1500, 0);
        // Only narrow.process runs while the guard lives, so the two processors differ only in
        // crossover kernel.
        const testing::BaselineKernels baseline;
        narrow.process(b.data() + at, 1500, 0);
    }
    // Exact equality is required here, with no tolerance.
    EXPECT_EQ(a, b);
}

INSTANTIATE_TEST_SUITE_P(
    Reference, CompressorPlainReferenceTest,
    ::testing::Values(
        // Split and sum only, over blocks shorter and longer than any internal pipeline.
        PlainCase{"no band compresses", allBands(band(0, 1.05f)), {1, 5, 8, 9, 17, 1024}},
        // Distinct make-up per band, far under the knee: each band's own output is told apart.
        PlainCase{"makeup only",
                  CompressorPreset{{band(0, 2, 10, 100, 0), band(0, 2, 10, 100, 6), band(0, 2, 10, 100, -6)}},
                  {7, 300, 1024}},
        // Peak and RMS detection, an attack slower than the release, look-ahead.
        PlainCase{"mixed detectors",
                  CompressorPreset{
                      {band(-24, 4, 5, 80), band(-18, 3, 200, 20, 2, 0, DetectionMode::rms), band(-20, 2.5f, 1, 50, 0, 3)}},
                  {64, 3, 1000, 512}},
        PlainCase{"music", CompressorPreset::music(), {1024}}),
    [](const auto& info) {
        // gtest allows only letters, digits and underscores in parameter names, so spaces become
        // underscores.
        std::string name = info.param.name;
        for (char& ch : name)
            if (ch == ' ') ch = '_';
        return name;
    });

}  // namespace
}  // namespace tessaphone::dsp
