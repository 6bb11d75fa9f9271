/*
 * Tests the ten-band equaliser through its public calls: the fixed band shapes and flat start,
 * gain clamping and ignored band indices, the activity threshold, refused calls and the block cap,
 * and per-channel state. Filtering is checked against runBiquad or a hand-written recursion over
 * the processor's own coefficients, or against a second processor that should give the same bits.
 * measuredGainDB measures steady-state sine gain for the frequency-response tests. State carries
 * over between process calls, so each test sets gains before the processing it compares.
 */
#include "dsp/EQProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <tuple>
#include <vector>

#include "dsp/Biquad.h"
#include "support/BaselineKernels.h"
#include "support/DspSignals.h"

namespace tessaphone::dsp {
namespace {

using testing::kTestRate;

// Steady-state gain in dB of the equaliser for a sine of `frequency`, measured on channel 0
// after one second of settling, over a whole number of periods where possible.
double measuredGainDB(EQProcessor& eq, double frequency) {
    // The first 48000 samples let the filter settle and are left out. Only the following 48000 are
    // measured, because rmsOf starts at `settle` for both vectors.
    const int settle = 48000;
    const int measure = 48000;
    // Amplitude 0.25 leaves room for the largest boost: +12 dB multiplies by about 3.98, so peaks
    // stay near 1.0.
    auto signal = testing::sine(frequency, 0.25f, settle + measure);
    // An unprocessed copy is the reference. An RMS ratio of 2 over the same range gives 6.02 dB.
    auto input = signal;
    for (size_t at = 0; at < signal.size(); at += 1024)
        eq.process(signal.data() + at, static_cast<int>(std::min<size_t>(1024, signal.size() - at)), 0);
    return testing::toDB(testing::rmsOf(signal, settle) / testing::rmsOf(input, settle));
}

// A gain of 0 leaves every band flat while keeping its frequency, Q and type. A flat band holds
// the identity section b0 = 1.
TEST(EQProcessorTest, BandsStartFlatWithTheirFixedShapes) {
    EQProcessor eq(kTestRate, 2);
    EXPECT_TRUE(eq.isFlat());
    const auto& bands = eq.bands();
    EXPECT_EQ(bands[0], (EQBand{0, 31, 0.707f, EQBandType::lowShelf}));
    EXPECT_EQ(bands[4], (EQBand{0, 500, 1.4f, EQBandType::peaking}));
    EXPECT_EQ(bands[9], (EQBand{0, 16000, 0.707f, EQBandType::highShelf}));
    EXPECT_EQ(eq.coefficients(5), (std::array<double, 5>{1, 0, 0, 0, 0}));
}

// Raising a band to 6 dB and returning it to 0 makes it inactive again, so channel 1 also passes
// the samples unchanged to the bit.
TEST(EQProcessorTest, FlatEqualiserLeavesSamplesBitIdentical) {
    EQProcessor eq(kTestRate, 2);
    auto input = testing::noise(1024, 1.0f);
    auto samples = input;
    eq.process(samples.data(), 1024, 0);
    EXPECT_EQ(samples, input);
    eq.setGain(4, 6.0f);
    eq.setGain(4, 0.0f);
    eq.process(samples.data(), 1024, 1);
    EXPECT_EQ(samples, input);
}

struct ClampCase {
    int band;
    float gain;
    float storedBand0, storedBand3;
};

class EQProcessorClampTest : public ::testing::TestWithParam<ClampCase> {};

// Gains are stored clamped to ±12 dB. Band indices outside 0..9 change nothing, and the preset
// still holds ten gains.
TEST_P(EQProcessorClampTest, GainsAreClampedAndForeignBandsIgnored) {
    const auto c = GetParam();
    EQProcessor eq(kTestRate, 2);
    eq.setGain(c.band, c.gain);
    const auto preset = eq.currentPreset();
    EXPECT_EQ(preset.gains[0], c.storedBand0);
    EXPECT_EQ(preset.gains[3], c.storedBand3);
    EXPECT_EQ(preset.gains.size(), 10u);
}

// Cases: 20 is stored as 12, and -15 as -12. Bands 10 and -1 leave every gain at 0, and 4.5 is
// stored as it is.
INSTANTIATE_TEST_SUITE_P(Gains, EQProcessorClampTest,
                         ::testing::Values(ClampCase{0, 20.0f, 12.0f, 0.0f}, ClampCase{3, -15.0f, 0.0f, -12.0f},
                                           ClampCase{10, 3.0f, 0.0f, 0.0f}, ClampCase{-1, 3.0f, 0.0f, 0.0f},
                                           ClampCase{3, 4.5f, 0.0f, 4.5f}));

// A 0.05 dB gain still counts as flat and keeps the identity coefficients. 0.06 dB activates the
// band and changes the samples.
TEST(EQProcessorTest, FivehundredthsOfADecibelIsTheActivityLimit) {
    EQProcessor eq(kTestRate, 1);
    eq.setGain(5, 0.05f);
    EXPECT_TRUE(eq.isFlat());
    EXPECT_EQ(eq.coefficients(5), (std::array<double, 5>{1, 0, 0, 0, 0}));
    auto input = testing::noise(512, 1.0f);
    auto samples = input;
    eq.process(samples.data(), 512, 0);
    EXPECT_EQ(samples, input);
    eq.setGain(5, 0.06f);
    EXPECT_FALSE(eq.isFlat());
    eq.process(samples.data(), 512, 0);
    EXPECT_NE(samples, input);
}

// A count of 0 and channels 2 and -1 on a two-channel processor change nothing. A 5000-sample call
// filters only the first 4096 samples and leaves the last 904 as they were.
TEST(EQProcessorTest, RefusedCallsAndTheBlockLimit) {
    EQProcessor eq(kTestRate, 2);
    eq.setGain(2, 6.0f);
    auto input = testing::noise(5000, 1.0f);
    auto samples = input;
    eq.process(samples.data(), 0, 0);
    eq.process(samples.data(), 5000, 2);
    eq.process(samples.data(), 5000, -1);
    EXPECT_EQ(samples, input);
    eq.process(samples.data(), 5000, 0);
    EXPECT_NE(std::vector<float>(samples.begin(), samples.begin() + 4096),
              std::vector<float>(input.begin(), input.begin() + 4096));
    EXPECT_EQ(std::vector<float>(samples.begin() + 4096, samples.end()),
              std::vector<float>(input.begin() + 4096, input.end()));
}

// Filter state carries across calls: 256 + 256 samples give the same bits as one 512-sample call.
TEST(EQProcessorTest, SplitBlocksContinueWhereTheFirstHalfStopped) {
    EQProcessor whole(kTestRate, 1), split(kTestRate, 1);
    const auto preset = EQPreset::rock();
    whole.apply(preset);
    split.apply(preset);
    auto a = testing::noise(512, 1.0f, 3);
    auto b = a;
    whole.process(a.data(), 512, 0);
    split.process(b.data(), 256, 0);
    split.process(b.data() + 256, 256, 0);
    EXPECT_EQ(a, b);
}

// Processing channel 1 with other noise first leaves channel 0's output the same as on a processor
// that never touched channel 1.
TEST(EQProcessorTest, ChannelsKeepIndependentState) {
    EQProcessor alone(kTestRate, 2), both(kTestRate, 2);
    alone.setAllGains(std::vector<float>{6, -3, 2, 0, 4, 0, -6, 3, 1, 5});
    both.setAllGains(std::vector<float>{6, -3, 2, 0, 4, 0, -6, 3, 1, 5});
    auto left = testing::noise(1024, 0.5f, 4);
    auto other = testing::noise(1024, 0.9f, 5);
    auto a = left, b = left;
    alone.process(a.data(), 1024, 0);
    both.process(other.data(), 1024, 1);
    both.process(b.data(), 1024, 0);
    EXPECT_EQ(a, b);
}

// A short vector updates only its leading bands (here 0 and 1, with 30 clamped to 12) and keeps
// the rest. Entries past the tenth are ignored, so the twelve-entry vector sets all ten bands to 0
// and the equaliser is flat.
TEST(EQProcessorTest, SetAllGainsTakesAtMostTenAndKeepsTheRest) {
    EQProcessor eq(kTestRate, 2);
    eq.setAllGains(std::vector<float>(10, 1.0f));
    eq.setAllGains(std::vector<float>{-2, 30});
    EXPECT_EQ(eq.currentPreset().gains, (std::vector<float>{-2, 12, 1, 1, 1, 1, 1, 1, 1, 1}));
    eq.setAllGains(std::vector<float>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 7, 7});
    EXPECT_TRUE(eq.isFlat());
    eq.apply(EQPreset::bassBoost());
    EXPECT_EQ(eq.currentPreset(), EQPreset::bassBoost());
}

// A peaking band gives its own gain at its centre frequency.
struct PeakCase {
    int band;
    float gain;
};

class EQProcessorPeakTest : public ::testing::TestWithParam<PeakCase> {};

// The band's centre frequency comes from kEQFrequencies at the same index. The measured gain must
// lie within 0.02 dB of the set gain.
TEST_P(EQProcessorPeakTest, PeakingBandGivesItsGainAtItsCentre) {
    const auto [band, gain] = GetParam();
    EQProcessor eq(kTestRate, 1);
    eq.setGain(band, gain);
    EXPECT_NEAR(measuredGainDB(eq, kEQFrequencies[static_cast<size_t>(band)]), gain, 0.02);
}

INSTANTIATE_TEST_SUITE_P(Bands, EQProcessorPeakTest,
                         ::testing::Values(PeakCase{1, 6}, PeakCase{2, -6}, PeakCase{3, 12}, PeakCase{4, -12},
                                           PeakCase{5, 6}, PeakCase{6, 3}, PeakCase{7, -9}, PeakCase{8, 6}));

// Each shelf is checked well inside its own end (10 Hz, 22 kHz) with looser tolerances, and at 1
// kHz for no effect.
TEST(EQProcessorTest, ShelvesLiftTheirEndOfTheSpectrumOnly) {
    EQProcessor low(kTestRate, 1);
    low.setGain(0, 6.0f);
    EXPECT_NEAR(measuredGainDB(low, 10), 6.0, 0.3);
    EXPECT_NEAR(measuredGainDB(low, 1000), 0.0, 0.05);
    EQProcessor high(kTestRate, 1);
    high.setGain(9, 6.0f);
    EXPECT_NEAR(measuredGainDB(high, 22000), 6.0, 0.6);
    EXPECT_NEAR(measuredGainDB(high, 1000), 0.0, 0.05);
}

// A gain change swaps the coefficients but keeps the history. The reference carries one
// BiquadState across both halves and uses the new coefficients for the second half.
TEST(EQProcessorTest, GainChangeKeepsTheFilterState) {
    EQProcessor eq(kTestRate, 1);
    eq.setGain(5, 6.0f);
    // The lambda reads the coefficients when called, so its second call returns the -4 dB set,
    // narrowed to float as the processor uses them.
    auto coefficientsOf = [&](int band) {
        const auto& c = eq.coefficients(band);
        return BiquadCoefficients<float>{static_cast<float>(c[0]), static_cast<float>(c[1]), static_cast<float>(c[2]),
                                         static_cast<float>(c[3]), static_cast<float>(c[4])};
    };
    auto input = testing::noise(600, 1.0f, 8);
    std::vector<float> expected = input;
    BiquadState<float> state;
    runBiquad(coefficientsOf(5), state, expected.data(), expected.data(), 300);
    auto samples = input;
    eq.process(samples.data(), 300, 0);
    eq.setGain(5, -4.0f);
    runBiquad(coefficientsOf(5), state, expected.data() + 300, expected.data() + 300, 300);
    eq.process(samples.data() + 300, 300, 0);
    for (size_t k = 0; k < samples.size(); ++k) ASSERT_NEAR(samples[k], expected[k], 1e-5f) << k;
}

// Any number of active bands, over blocks shorter and longer than the cascade, filters like the
// plain recursion of each active band in turn.
struct CascadeCase {
    int activeBands;
    int blockLength;
};

// The second parameter runs the baseline kernel instead of the widest one the processor has.
class EQProcessorCascadeTest : public ::testing::TestWithParam<std::tuple<CascadeCase, bool>> {};

TEST_P(EQProcessorCascadeTest, MatchesBandByBandFiltering) {
    const auto [activeBands, blockLength] = std::get<0>(GetParam());
    // Holding this object for the whole test selects the kernel given by the bool parameter.
    const testing::BaselineKernels baseline(std::get<1>(GetParam()));
    EQProcessor eq(kTestRate, 2);
    std::vector<BiquadCoefficients<float>> bands;
    for (int b = 0; b < activeBands; ++b) {
        // Because 3 and 10 share no factor, the bands are all distinct. For ten bands they come
        // out as 0, 3, 6, 9, 2, 5, 8, 1, 4, 7.
        const int band = (b * 3) % kEQBandCount;  // scattered, so that inactive bands sit between
        // Bands alternate between +7 and -5 dB, so no active band cancels to flat.
        eq.setGain(band, b % 2 ? -5.0f : 7.0f);
    }
    // The coefficients are collected in ascending band index, the order in which the reference
    // applies them.
    for (int band = 0; band < kEQBandCount; ++band) {
        if (!eq.bands()[static_cast<size_t>(band)].isActive()) continue;
        const auto& c = eq.coefficients(band);
        bands.push_back({static_cast<float>(c[0]), static_cast<float>(c[1]), static_cast<float>(c[2]),
                         static_cast<float>(c[3]), static_cast<float>(c[4])});
    }
    // Checks that no two scattered indices landed on the same band.
    ASSERT_EQ(static_cast<int>(bands.size()), activeBands);
    // Reference: the same 32-bit coefficients, each band in turn, in 64-bit arithmetic.
    std::vector<BiquadState<double>> states(bands.size());
    auto input = testing::noise(blockLength * 5, 0.7f, 21);
    auto samples = input;
    std::vector<double> expected(input.begin(), input.end());
    // Five blocks, so state must carry between calls for every block length.
    for (int at = 0; at < blockLength * 5; at += blockLength) {
        for (size_t b = 0; b < bands.size(); ++b) {
            const auto& c = bands[b];
            auto& st = states[b];
            for (int k = at; k < at + blockLength; ++k) {
                const double x = expected[static_cast<size_t>(k)];
                // Direct form I: feedforward on the current and last two inputs, minus feedback on
                // the last two outputs.
                const double y = c.b0 * x + c.b1 * st.x1 + c.b2 * st.x2 - c.a1 * st.y1 - c.a2 * st.y2;
                // Shifts the history: x1 becomes x, x2 the old x1, y1 becomes y, y2 the old y1.
                st = {x, st.x1, y, st.y1};
                expected[static_cast<size_t>(k)] = y;
            }
        }
        // Channel 1 is used, so per-channel indexing is exercised beyond channel 0.
        eq.process(samples.data() + at, blockLength, 1);
    }
    // 32-bit rounding in a cascade of low-frequency sections stays far below 1e-3 of the signal;
    // a misplaced sample or band would differ by the order of the signal itself.
    for (size_t k = 0; k < samples.size(); ++k) ASSERT_NEAR(samples[k], expected[k], 5e-4) << k;
}

// Block lengths range from 1 to 333, and band counts from 1 to 10. Each case runs with both
// kernels.
INSTANTIATE_TEST_SUITE_P(Cascades, EQProcessorCascadeTest,
                         ::testing::Combine(::testing::Values(CascadeCase{1, 1}, CascadeCase{1, 64}, CascadeCase{3, 2},
                                                              CascadeCase{4, 3}, CascadeCase{5, 7}, CascadeCase{8, 5},
                                                              CascadeCase{9, 64}, CascadeCase{10, 1}, CascadeCase{10, 9},
                                                              CascadeCase{10, 10}, CascadeCase{4, 6}, CascadeCase{4, 7},
                                                              CascadeCase{10, 22}, CascadeCase{10, 23}, CascadeCase{8, 15},
                                                              CascadeCase{10, 31}, CascadeCase{10, 333}),
                                            ::testing::Bool()));

// The wide and the baseline kernel do the same operations lane by lane: the same output bits.
TEST(EQProcessorTest, WideAndBaselineKernelsAgreeToTheBit) {
    // The BaselineKernels object exists only around narrow's call, so wide runs outside its scope
    // and narrow inside it.
    EQProcessor wide(kTestRate, 1), narrow(kTestRate, 1);
    const std::vector<float> gains{4, 3, 2, 1, -1, 1, 2, 4, 3, 2};
    wide.setAllGains(gains);
    narrow.setAllGains(gains);
    auto a = testing::noise(5000, 0.8f, 9), b = a;
    for (int at = 0; at < 5000; at += 1000) {
        wide.process(a.data() + at, 1000, 0);
        const testing::BaselineKernels baseline;
        narrow.process(b.data() + at, 1000, 0);
    }
    EXPECT_EQ(a, b);
}

// Rates of 0 and below are ignored: the rate and coefficients stay as they were.
TEST(EQProcessorTest, SampleRateChangeRecomputesAndClearsState) {
    EQProcessor eq(kTestRate, 1);
    eq.setGain(3, 6.0f);
    const auto at48 = eq.coefficients(3);
    eq.updateSampleRate(0.0);
    eq.updateSampleRate(-44100.0);
    EXPECT_EQ(eq.sampleRate(), kTestRate);
    EXPECT_EQ(eq.coefficients(3), at48);

    auto noise = testing::noise(512, 1.0f, 2);
    eq.process(noise.data(), 512, 0);
    // A valid rate recomputes the coefficients and clears the state. After the earlier noise, the
    // output still matches a fresh 44.1 kHz processor to the bit.
    eq.updateSampleRate(44100.0);
    EQProcessor fresh(44100.0, 1);
    fresh.setGain(3, 6.0f);
    EXPECT_EQ(eq.coefficients(3), fresh.coefficients(3));
    EXPECT_NE(eq.coefficients(3), at48);
    auto a = testing::noise(512, 1.0f, 9), b = a;
    eq.process(a.data(), 512, 0);
    fresh.process(b.data(), 512, 0);
    EXPECT_EQ(a, b);
}

// Reset returns every gain to 0, equal to a default EQPreset. Reactivating a band afterwards
// matches a fresh processor, so the old filter state was cleared too.
TEST(EQProcessorTest, ResetFlattensAndClearsState) {
    EQProcessor eq(kTestRate, 1);
    eq.setGain(6, 9.0f);
    auto noise = testing::noise(512, 1.0f, 2);
    eq.process(noise.data(), 512, 0);
    eq.reset();
    EXPECT_TRUE(eq.isFlat());
    EXPECT_EQ(eq.currentPreset(), EQPreset());
    auto input = testing::noise(512, 1.0f, 3), samples = input;
    eq.process(samples.data(), 512, 0);
    EXPECT_EQ(samples, input);
    // Reactivating starts from silence, like a fresh processor.
    eq.setGain(6, 9.0f);
    EQProcessor fresh(kTestRate, 1);
    fresh.setGain(6, 9.0f);
    auto a = input, b = input;
    eq.process(a.data(), 512, 0);
    fresh.process(b.data(), 512, 0);
    EXPECT_EQ(a, b);
}

}  // namespace
}  // namespace tessaphone::dsp
