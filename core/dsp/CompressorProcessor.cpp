#include "dsp/CompressorProcessor.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "dsp/CpuFeatures.h"
#include "dsp/DenormalFlush.h"
#include "dsp/SampleGuard.h"

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace tessaphone::dsp {

namespace {

using Double2 = double __attribute__((vector_size(16)));
using Float2 = float __attribute__((vector_size(8)));
using Float4 = float __attribute__((vector_size(16)));
using Int4 = std::int32_t __attribute__((vector_size(16)));

constexpr float kKneeWidthDB = 3.0f;
constexpr float kDBToLog2 = 0.16609640474f;  // log2(10)/20: 10^(g/20) = 2^(g·this)

// log2 of positive normal floats, to about 1e-7: exponent plus the atanh series of the
// mantissa folded into [√½, √2). Four lanes at once, several times cheaper than the library
// call, which would otherwise dominate a compressing band.
inline Float4 fastLog2(Float4 value) noexcept {
    const Int4 bits = std::bit_cast<Int4>(value);
    Int4 exponent = ((bits >> 23) & 0xff) - 127;
    const Int4 mantissaBits = (bits & 0x007fffff) | 0x3f800000;
    Float4 m = std::bit_cast<Float4>(mantissaBits);
    const Int4 high = m > 1.41421356f;  // all ones where true
    m = high ? m * 0.5f : m;
    exponent -= high;
    const Float4 t = (m - 1.0f) / (m + 1.0f);
    const Float4 t2 = t * t;
    // 2/ln 2 · (t + t³/3 + t⁵/5 + t⁷/7)
    const Float4 series = t * (2.88539008f + t2 * (0.961796694f + t2 * (0.577078016f + t2 * 0.412198583f)));
    return __builtin_convertvector(exponent, Float4) + series;
}

// 2^value to about 2e-7 relative, for −126 ≤ value ≤ 0 (lower values give 2^−126); gain
// changes are never positive.
inline Float4 fastExp2(Float4 value) noexcept {
    value = value < -126.0f ? Float4{} - 126.0f : value;
    const Int4 whole = __builtin_convertvector(value - 0.5f, Int4);   // nearest, as value ≤ 0
    const Float4 f = value - __builtin_convertvector(whole, Float4);  // −0.5…0.5
    // e^(f·ln 2), Taylor terms to the sixth power
    const Float4 p =
        1.0f +
        f * (0.693147181f +
             f * (0.240226507f + f * (0.0555041087f + f * (0.00961812911f + f * (0.00133335581f + f * 0.000154035304f)))));
    const Int4 scaleBits = (whole + 127) << 23;
    return p * std::bit_cast<Float4>(scaleBits);
}

// Lane by lane the larger of two values (one instruction where there is one).
inline Float4 larger(Float4 a, Float4 b) noexcept {
#if defined(__SSE__) || defined(__x86_64__)
    return _mm_max_ps(a, b);
#else
    return a > b ? a : b;
#endif
}

// The static curve of one band: level in dB from the detector, gain change with a soft knee of
// 3 dB, make-up, as linear gain factors.
struct GainCurve {
    explicit GainCurve(const CompressorProcessor::BandParameters& p)
        : threshold(p.threshold),
          slope(1.0f / p.ratio),
          makeup(p.makeupLinear),
          toDB(p.rms ? 3.0103f : 6.0206f),  // 10·log10(2) or 20·log10(2)
          floor(p.rms ? 1e-20f : 1e-10f) {
        // Detector values below this are certainly under the knee (with a margin that leaves
        // values near its edge to the exact path); a silent detector reads −120 dB, which may
        // lie above a threshold that low.
        const float kneeStartDB = threshold - kKneeWidthDB / 2.0f;
        kneeStart = kneeStartDB <= -120.0f ? 0.0f : std::pow(10.0f, kneeStartDB / (p.rms ? 10.0f : 20.0f)) * 0.999f;
    }

    // Gain factors of four detector values; `largest` keeps the largest reduction seen (dB).
    Float4 gains(Float4 e, Float4& largest) const noexcept {
        const Int4 underKnee = e < kneeStart;
        if (underKnee[0] & underKnee[1] & underKnee[2] & underKnee[3]) return Float4{} + makeup;
        const Float4 logLevel = toDB * fastLog2(e);
        const Float4 level = e > floor ? logLevel : Float4{} - 120.0f;
        const Float4 above = threshold + (level - threshold) * slope - level;
        const Float4 over = level - threshold + kKneeWidthDB / 2.0f;
        const Float4 knee = (slope - 1.0f) * over * over / (2.0f * kKneeWidthDB);
        const Float4 inKnee = level >= threshold - kKneeWidthDB / 2.0f ? knee : Float4{};
        const Float4 change = level > threshold + kKneeWidthDB / 2.0f ? above : inKnee;
        const Float4 reduction = -change;
        largest = reduction > largest ? reduction : largest;
        return makeup * fastExp2(change * kDBToLog2);
    }

    float threshold, slope, makeup, toDB, floor, kneeStart;
};

float smoothingCoefficient(float milliseconds, double sampleRate) {
    const double samples = static_cast<double>(milliseconds) / 1000.0 * sampleRate;
    return static_cast<float>(samples >= 1.0 ? std::exp(-1.0 / samples) : std::exp(-1.0));
}

// Butterworth sections (Q = 1/√2); two of them in series make a Linkwitz-Riley crossover of
// 4th order, whose low and high outputs add up to the input at every frequency. Both sections
// are symmetric, b2 = b0, which the filter kernels rely on.
void crossoverSections(double frequency, double sampleRate, BiquadCoefficients<double>& lowPass,
                       BiquadCoefficients<double>& highPass) {
    const double w0 = 6.283185307179586 * frequency / sampleRate;
    const double s = std::sin(w0);
    const double c = std::cos(w0);
    const double alpha = s / 1.4142135623730951;
    const double a0 = 1.0 + alpha;
    lowPass = {((1.0 - c) / 2.0) / a0, (1.0 - c) / a0, ((1.0 - c) / 2.0) / a0, -2.0 * c / a0, (1.0 - alpha) / a0};
    highPass = {((1.0 + c) / 2.0) / a0, -(1.0 + c) / a0, ((1.0 + c) / 2.0) / a0, -2.0 * c / a0, (1.0 - alpha) / a0};
}

}  // namespace

CompressorProcessor::CompressorProcessor(double sampleRate, int maxChannels, int maxBufferSize)
    : parameters_(processCycle_),
      sampleRate_(sampleRate),
      maxChannels_(std::max(maxChannels, 0)),
      maxBufferSize_(std::max(maxBufferSize, 0)) {
    const auto& off = CompressorPreset::off().bands;
    std::copy_n(off.begin(), bandCount, settings_.begin());
    const auto channels = static_cast<size_t>(maxChannels_);
    lpDelays_.resize(2 * 2 * channels);
    hpDelays_.resize(2 * 2 * channels);
    envelopes_.assign(bandCount * channels, 0.0f);
    lookaheadBuffers_.assign(bandCount * channels * maxLookaheadSamples, 0.0f);
    lookaheadWriteIdx_.assign(bandCount * channels, 0);
    for (auto* scratch : {&scratchLow_, &scratchMid_, &scratchHigh_, &scratchTemp_})
        scratch->assign(static_cast<size_t>(maxBufferSize_), 0.0f);
    scratchGain_.assign(bandCount * static_cast<size_t>(maxBufferSize_), 1.0f);
    for (auto& reading : gainReduction_) reading.store(0.0f, std::memory_order_relaxed);
    publishParameters();
}

CompressorProcessor::Parameters CompressorProcessor::buildParameters() const {
    Parameters p;
    for (size_t x = 0; x < 2; ++x) crossoverSections(crossoverFreqs[x], sampleRate_, p.lowPass[x], p.highPass[x]);
    for (size_t b = 0; b < bandCount; ++b) {
        const CompressorBandSettings& s = settings_[b];
        BandParameters& band = p.bands[b];
        band.threshold = s.threshold;
        band.ratio = s.ratio;
        band.rms = s.detectionMode == DetectionMode::rms;
        band.compresses = s.ratio > kCompressorOnRatio;
        band.attackCoeff = smoothingCoefficient(s.attackMs, sampleRate_);
        band.releaseCoeff = smoothingCoefficient(s.releaseMs, sampleRate_);
        const float makeupDB =
            band.compresses && s.autoMakeup ? -0.5f * (1.0f - 1.0f / s.ratio) * s.threshold : s.makeupGain;
        band.makeupLinear = std::pow(10.0f, makeupDB / 20.0f);
        const float lookahead = std::max(s.lookaheadMs, 0.0f) / 1000.0f * static_cast<float>(sampleRate_);
        band.lookaheadSamples = std::min(static_cast<int>(lookahead), maxLookaheadSamples - 1);
        p.on = p.on || s.ratio >= kCompressorOnRatio;
    }
    return p;
}

void CompressorProcessor::publishParameters() {
    auto next = std::make_unique<const Parameters>(buildParameters());
    off_.store(!next->on, std::memory_order_relaxed);
    parameters_.publish(std::move(next));
}

void CompressorProcessor::apply(const CompressorPreset& preset) {
    if (preset.bands.size() != static_cast<size_t>(bandCount)) return;
    std::copy(preset.bands.begin(), preset.bands.end(), settings_.begin());
    publishParameters();
}

void CompressorProcessor::setBand(int index, const CompressorBandSettings& settings) {
    if (index < 0 || index >= bandCount) return;
    settings_[static_cast<size_t>(index)] = settings;
    publishParameters();
}

CompressorPreset CompressorProcessor::currentPreset() const {
    return CompressorPreset{std::vector<CompressorBandSettings>(settings_.begin(), settings_.end())};
}

void CompressorProcessor::updateSampleRate(double rate) {
    if (!(rate > 0.0)) return;
    sampleRate_ = rate;
    publishParameters();
    for (auto& reading : gainReduction_) reading.store(0.0f, std::memory_order_relaxed);
    resetPending_.store(true, std::memory_order_release);
}

float CompressorProcessor::gainReduction(int band) const noexcept {
    if (band < 0 || band >= bandCount) return 0.0f;
    return gainReduction_[static_cast<size_t>(band)].load(std::memory_order_relaxed);
}

void CompressorProcessor::setGainReduction(int band, float decibels) noexcept {
    if (band < 0 || band >= bandCount) return;
    gainReduction_[static_cast<size_t>(band)].store(decibels, std::memory_order_relaxed);
}

void CompressorProcessor::applyPendingReset() noexcept {
    if (!resetPending_.load(std::memory_order_relaxed) || !resetPending_.exchange(false, std::memory_order_acquire)) return;
    std::fill(lpDelays_.begin(), lpDelays_.end(), BiquadState<double>{});
    std::fill(hpDelays_.begin(), hpDelays_.end(), BiquadState<double>{});
    std::fill(envelopes_.begin(), envelopes_.end(), 0.0f);
    std::fill(lookaheadBuffers_.begin(), lookaheadBuffers_.end(), 0.0f);
    std::fill(lookaheadWriteIdx_.begin(), lookaheadWriteIdx_.end(), 0);
    for (auto& reading : gainReduction_) reading.store(0.0f, std::memory_order_relaxed);
}

void CompressorProcessor::recoverChannel(int channel) noexcept {
    const auto c = static_cast<size_t>(channel);
    const auto channels = static_cast<size_t>(maxChannels_);
    bool clean = true;
    for (int x = 0; x < 2; ++x)
        for (int section = 0; section < 2; ++section)
            clean = clean && historyWithinLimit(lpDelays_[stateIndex(x, section, channel)]) &&
                    historyWithinLimit(hpDelays_[stateIndex(x, section, channel)]);
    // An envelope is an amplitude or a mean square: a square of samples either way at most.
    for (size_t b = 0; b < bandCount; ++b) clean = clean && withinLimit(envelopes_[b * channels + c], kSquareLimit);
    if (clean) return;
    // Garbage in the signal: a NaN never leaves the crossovers or the detectors, and an envelope
    // that overflowed (a huge sample squared) mutes its band for good. The channel starts afresh,
    // its look-ahead (which may hold the garbage) with it.
    for (int x = 0; x < 2; ++x)
        for (int section = 0; section < 2; ++section)
            lpDelays_[stateIndex(x, section, channel)] = {}, hpDelays_[stateIndex(x, section, channel)] = {};
    for (size_t b = 0; b < bandCount; ++b) {
        const size_t slot = b * channels + c;
        envelopes_[slot] = 0.0f;
        std::fill_n(lookaheadBuffers_.begin() + static_cast<std::ptrdiff_t>(slot * maxLookaheadSamples),
                    maxLookaheadSamples, 0.0f);
        lookaheadWriteIdx_[slot] = 0;
    }
}

size_t CompressorProcessor::stateIndex(int crossover, int section, int channel) const noexcept {
    return (static_cast<size_t>(crossover) * 2 + static_cast<size_t>(section)) * static_cast<size_t>(maxChannels_) +
           static_cast<size_t>(channel);
}

// One crossover on one channel: its two low-pass sections and its two high-pass sections, the
// low-pass and high-pass section of each stage side by side in the two lanes of one vector (the
// same arithmetic as one section at a time). Each path reads the untouched input; its second
// section reads the first one's output as the 32-bit sample it would have been written as.
class CompressorProcessor::Crossover {
public:
    Crossover(const Parameters& p, int crossover, BiquadState<double>& lp0, BiquadState<double>& lp1,
              BiquadState<double>& hp0, BiquadState<double>& hp1)
        : lp0_(lp0), lp1_(lp1), hp0_(hp0), hp1_(hp1) {
        const auto& l = p.lowPass[static_cast<size_t>(crossover)];
        const auto& h = p.highPass[static_cast<size_t>(crossover)];
        b0_ = Double2{l.b0, h.b0};
        b1_ = Double2{l.b1, h.b1};
        a1_ = Double2{l.a1, h.a1};
        a2_ = Double2{l.a2, h.a2};
        x1a_ = Double2{lp0.x1, hp0.x1}, x2a_ = Double2{lp0.x2, hp0.x2}, y1a_ = Double2{lp0.y1, hp0.y1};
        y2a_ = Double2{lp0.y2, hp0.y2};
        x1b_ = Double2{lp1.x1, hp1.x1}, x2b_ = Double2{lp1.x2, hp1.x2}, y1b_ = Double2{lp1.y1, hp1.y1};
        y2b_ = Double2{lp1.y2, hp1.y2};
    }

    ~Crossover() {
        lp0_ = {x1a_[0], x2a_[0], y1a_[0], y2a_[0]};
        hp0_ = {x1a_[1], x2a_[1], y1a_[1], y2a_[1]};
        lp1_ = {x1b_[0], x2b_[0], y1b_[0], y2b_[0]};
        hp1_ = {x1b_[1], x2b_[1], y1b_[1], y2b_[1]};
    }

    Crossover(const Crossover&) = delete;
    Crossover& operator=(const Crossover&) = delete;

    // One input sample; lane 0 of the result is the low output, lane 1 the high one.
    Float2 step(float sample) noexcept {
        const double v = static_cast<double>(sample);
        const Double2 in{v, v};
        // Crossover sections are symmetric (b2 = b0, see crossoverSections), so b0 multiplies the
        // sum of the newest and the oldest input. Summed so that the previous output enters last:
        // each recursion waits on one product only.
        const Double2 ya = b0_ * (in + x2a_) + b1_ * x1a_ - a2_ * y2a_ - a1_ * y1a_;
        x2a_ = x1a_;
        x1a_ = in;
        y2a_ = y1a_;
        y1a_ = ya;
        const Double2 mid = __builtin_convertvector(__builtin_convertvector(ya, Float2), Double2);
        const Double2 yb = b0_ * (mid + x2b_) + b1_ * x1b_ - a2_ * y2b_ - a1_ * y1b_;
        x2b_ = x1b_;
        x1b_ = mid;
        y2b_ = y1b_;
        y1b_ = yb;
        return __builtin_convertvector(yb, Float2);
    }

private:
    BiquadState<double>&lp0_, &lp1_, &hp0_, &hp1_;
    Double2 b0_, b1_, a1_, a2_;
    Double2 x1a_, x2a_, y1a_, y2a_, x1b_, x2b_, y1b_, y2b_;
};

#if defined(__x86_64__)
namespace {

using Double4 = double __attribute__((vector_size(32)));
using Long4 = long long __attribute__((vector_size(32)));

// How many samples the second crossover runs behind the first. It splits what the first one
// wrote into `above` that many steps earlier, so the hand-over stays off the critical path.
constexpr int kSecondCrossoverLag = 8;

// Both crossovers of one channel in one pass, all eight sections at once: lanes 0 and 1 hold the
// low-pass and high-pass sections of crossover 0, lanes 2 and 3 those of crossover 1; `first`
// holds each path's first section, `second` its second. Lanes 2 and 3 filter sample
// t − kSecondCrossoverLag at step t, read back from what lane 1 produced. Per lane, the same
// 64-bit operations in the same order as Crossover::step (no fused multiply-add), so the result
// is the same to the bit.
struct CrossoverPair {
    Double4 b0, b1, a1, a2;
    Double4 x1a, x2a, y1a, y2a, x1b, x2b, y1b, y2b;
};

template <bool Masked>
__attribute__((target("avx2"), always_inline)) inline void crossoverSteps(CrossoverPair& c, const float* input, float* low,
                                                                          float* above, float* mid, float* high, int n,
                                                                          int from, int to) noexcept {
    constexpr int lag = kSecondCrossoverLag;
    const Double4 b0 = c.b0, b1 = c.b1, a1 = c.a1, a2 = c.a2;
    Double4 x1a = c.x1a, x2a = c.x2a, y1a = c.y1a, y2a = c.y2a, x1b = c.x1b, x2b = c.x2b, y1b = c.y1b, y2b = c.y2b;
    for (int t = from; t < to; ++t) {
        const bool firstLive = !Masked || t < n;
        const bool secondLive = !Masked || t >= lag;
        const float x = firstLive ? input[t] : 0.0f;
        const float h = secondLive ? above[t - lag] : 0.0f;
        const Double4 in = _mm256_cvtps_pd(_mm_setr_ps(x, x, h, h));
        const Double4 ya = b0 * (in + x2a) + b1 * x1a - a2 * y2a - a1 * y1a;
        const Double4 m = _mm256_cvtps_pd(_mm256_cvtpd_ps(ya));
        const Double4 yb = b0 * (m + x2b) + b1 * x1b - a2 * y2b - a1 * y1b;
        if constexpr (Masked) {
            const long long f = firstLive ? -1 : 0, s = secondLive ? -1 : 0;
            const Long4 live{f, f, s, s};
            x2a = live ? x1a : x2a;
            x1a = live ? in : x1a;
            y2a = live ? y1a : y2a;
            y1a = live ? ya : y1a;
            x2b = live ? x1b : x2b;
            x1b = live ? m : x1b;
            y2b = live ? y1b : y2b;
            y1b = live ? yb : y1b;
        } else {
            x2a = x1a, x1a = in, y2a = y1a, y1a = ya;
            x2b = x1b, x1b = m, y2b = y1b, y1b = yb;
        }
        const Float4 out = _mm256_cvtpd_ps(yb);
        if (firstLive) {
            low[t] = out[0];
            above[t] = out[1];
        }
        if (secondLive) {
            mid[t - lag] = out[2];
            high[t - lag] = out[3];
        }
    }
    c.x1a = x1a, c.x2a = x2a, c.y1a = y1a, c.y2a = y2a, c.x1b = x1b, c.x2b = x2b, c.y1b = y1b, c.y2b = y2b;
}

__attribute__((target("avx2"))) void splitBothAvx2(const CompressorProcessor::Parameters& p,
                                                   BiquadState<double>* const* first, BiquadState<double>* const* second,
                                                   const float* input, float* low, float* above, float* mid, float* high,
                                                   int n) noexcept {
    const auto& l0 = p.lowPass[0];
    const auto& h0 = p.highPass[0];
    const auto& l1 = p.lowPass[1];
    const auto& h1 = p.highPass[1];
    CrossoverPair c;
    c.b0 = Double4{l0.b0, h0.b0, l1.b0, h1.b0};
    c.b1 = Double4{l0.b1, h0.b1, l1.b1, h1.b1};
    c.a1 = Double4{l0.a1, h0.a1, l1.a1, h1.a1};
    c.a2 = Double4{l0.a2, h0.a2, l1.a2, h1.a2};
    // first/second: [lp0, hp0, lp1, hp1] of the first and the second section of each path.
    c.x1a = Double4{first[0]->x1, first[1]->x1, first[2]->x1, first[3]->x1};
    c.x2a = Double4{first[0]->x2, first[1]->x2, first[2]->x2, first[3]->x2};
    c.y1a = Double4{first[0]->y1, first[1]->y1, first[2]->y1, first[3]->y1};
    c.y2a = Double4{first[0]->y2, first[1]->y2, first[2]->y2, first[3]->y2};
    c.x1b = Double4{second[0]->x1, second[1]->x1, second[2]->x1, second[3]->x1};
    c.x2b = Double4{second[0]->x2, second[1]->x2, second[2]->x2, second[3]->x2};
    c.y1b = Double4{second[0]->y1, second[1]->y1, second[2]->y1, second[3]->y1};
    c.y2b = Double4{second[0]->y2, second[1]->y2, second[2]->y2, second[3]->y2};

    constexpr int lag = kSecondCrossoverLag;
    const int steadyBegin = std::min(lag, n);
    const int steadyEnd = std::max(steadyBegin, n);
    crossoverSteps<true>(c, input, low, above, mid, high, n, 0, steadyBegin);
    crossoverSteps<false>(c, input, low, above, mid, high, n, steadyBegin, steadyEnd);
    crossoverSteps<true>(c, input, low, above, mid, high, n, steadyEnd, n + lag);

    for (int lane = 0; lane < 4; ++lane) {
        *first[lane] = BiquadState<double>{c.x1a[lane], c.x2a[lane], c.y1a[lane], c.y2a[lane]};
        *second[lane] = BiquadState<double>{c.x1b[lane], c.x2b[lane], c.y1b[lane], c.y2b[lane]};
    }
}

}  // namespace
#endif

// Both crossovers: `input` into low, mid and high, through `above` (the first crossover's high
// output, which the second one splits).
void CompressorProcessor::splitThree(const Parameters& p, const float* input, float* low, float* above, float* mid,
                                     float* high, int channel, int count) noexcept {
#if defined(__x86_64__)
    if (cpuHasAvx2()) {
        BiquadState<double>* first[4] = {&lpDelays_[stateIndex(0, 0, channel)], &hpDelays_[stateIndex(0, 0, channel)],
                                         &lpDelays_[stateIndex(1, 0, channel)], &hpDelays_[stateIndex(1, 0, channel)]};
        BiquadState<double>* second[4] = {&lpDelays_[stateIndex(0, 1, channel)], &hpDelays_[stateIndex(0, 1, channel)],
                                          &lpDelays_[stateIndex(1, 1, channel)], &hpDelays_[stateIndex(1, 1, channel)]};
        splitBothAvx2(p, first, second, input, low, above, mid, high, count);
        return;
    }
#endif
    split(p, input, low, above, 0, channel, count);
    split(p, above, mid, high, 1, channel, count);
}

void CompressorProcessor::split(const Parameters& p, const float* input, float* low, float* high, int crossover,
                                int channel, int count) noexcept {
    Crossover split(p, crossover, lpDelays_[stateIndex(crossover, 0, channel)],
                    lpDelays_[stateIndex(crossover, 1, channel)], hpDelays_[stateIndex(crossover, 0, channel)],
                    hpDelays_[stateIndex(crossover, 1, channel)]);
    for (int k = 0; k < count; ++k) {
        const Float2 out = split.step(input[k]);
        low[k] = out[0];
        high[k] = out[1];
    }
}

// The detectors of the three bands side by side, one per vector lane: e follows d with the
// attack coefficient while d is above it, else with the release one (e = k·e + (1 − k)·d).
// Both candidates are computed and one is picked per lane, so the per-sample chain is short and
// has no unpredictable branch. The pick is a maximum: both candidates lie between e and d, the
// one with the smaller coefficient nearer to d, so with an attack coefficient at most the
// release one the attack candidate is the larger exactly when d > e, and the release candidate
// is the larger otherwise. A lane whose attack is the slower runs on negated values, where the
// same maximum picks its smaller candidate (negation is exact in floating point). Writes every
// lane's envelope per sample into its band's gain scratch and keeps the final envelope of the
// bands in `commit`.
void CompressorProcessor::detect(const Parameters& p, const float* const* inputs, int count, int channel,
                                 unsigned commit) noexcept {
    Float4 attack{}, release{}, e{};
    Int4 rms{}, flip{};
    for (size_t b = 0; b < bandCount; ++b) {
        attack[b] = p.bands[b].attackCoeff;
        release[b] = p.bands[b].releaseCoeff;
        rms[b] = p.bands[b].rms ? -1 : 0;
        flip[b] = attack[b] > release[b] ? static_cast<std::int32_t>(0x80000000u) : 0;
        e[b] = envelopes_[b * static_cast<size_t>(maxChannels_) + static_cast<size_t>(channel)];
    }
    const auto flipped = [flip](Float4 v) { return std::bit_cast<Float4>(std::bit_cast<Int4>(v) ^ flip); };
    const Float4 attackRest = 1.0f - attack;
    const Float4 releaseRest = 1.0f - release;
    const float* in0 = inputs[0];
    const float* in1 = inputs[1];
    const float* in2 = inputs[2];
    float* out0 = gainScratch(0);
    float* out1 = gainScratch(1);
    float* out2 = gainScratch(2);
    Float4 level = flipped(e);  // e, negated in the flipped lanes
    for (int k = 0; k < count; ++k) {
        const Float4 v{in0[k], in1[k], in2[k], 0.0f};
        const Float4 magnitude = std::bit_cast<Float4>(std::bit_cast<Int4>(v) & 0x7fffffff);
        const Float4 d = flipped(rms ? v * v : magnitude);
        const Float4 rising = attack * level + attackRest * d;
        const Float4 falling = release * level + releaseRest * d;
        level = larger(rising, falling);
        const Float4 out = flipped(level);
        out0[k] = out[0];
        out1[k] = out[1];
        out2[k] = out[2];
    }
    e = flipped(level);
    for (size_t b = 0; b < bandCount; ++b)
        if ((commit & (1u << b)) != 0)
            envelopes_[b * static_cast<size_t>(maxChannels_) + static_cast<size_t>(channel)] = e[b];
}

void CompressorProcessor::shape(const BandParameters& p, int band, float* buffer, int count, int channel) noexcept {
    const size_t slot = static_cast<size_t>(band) * static_cast<size_t>(maxChannels_) + static_cast<size_t>(channel);
    float* gains = gainScratch(band);

    // Gain of every sample from its envelope, four at a time.
    const GainCurve curve(p);
    Float4 largest{0, 0, 0, 0};
    int k = 0;
    for (; k + 4 <= count; k += 4) {
        Float4 e;
        std::memcpy(&e, gains + k, sizeof e);
        const Float4 g = curve.gains(e, largest);
        std::memcpy(gains + k, &g, sizeof g);
    }
    if (k < count) {
        Float4 e{0, 0, 0, 0};
        std::memcpy(&e, gains + k, sizeof(float) * static_cast<size_t>(count - k));
        // Lanes beyond the block hold a silent envelope and change nothing.
        const Float4 g = curve.gains(e, largest);
        std::memcpy(gains + k, &g, sizeof(float) * static_cast<size_t>(count - k));
    }

    // Each gain goes to the sample `lookahead` samples before the one it was derived from.
    const int lookahead = p.lookaheadSamples;
    if (lookahead > 0) {
        float* ring = lookaheadBuffers_.data() + slot * maxLookaheadSamples;
        int w = lookaheadWriteIdx_[slot];
        int from = w - lookahead;
        if (from < 0) from += maxLookaheadSamples;
        for (int i = 0; i < count; ++i) {
            const float v = buffer[i];
            const float leaving = ring[from];
            ring[w] = v;
            if (++w == maxLookaheadSamples) w = 0;
            if (++from == maxLookaheadSamples) from = 0;
            buffer[i] = leaving * gains[i];
        }
        lookaheadWriteIdx_[slot] = w;
    } else {
        int i = 0;
        for (; i + 4 <= count; i += 4) {
            Float4 v, g;
            std::memcpy(&v, buffer + i, sizeof v);
            std::memcpy(&g, gains + i, sizeof g);
            v *= g;
            std::memcpy(buffer + i, &v, sizeof v);
        }
        for (; i < count; ++i) buffer[i] *= gains[i];
    }

    const float blockLargest = std::max({0.0f, largest[0], largest[1], largest[2], largest[3]});
    auto& reading = gainReduction_[static_cast<size_t>(band)];
    reading.store(std::max(0.9f * reading.load(std::memory_order_relaxed), blockLargest), std::memory_order_relaxed);
}

void CompressorProcessor::splitBands(const float* input, float* low, float* high, int crossover, int channel,
                                     int count) noexcept {
    if (crossover < 0 || crossover > 1 || channel < 0 || channel >= maxChannels_ || count < 1) return;
    RenderCycle::Scope cycle(processCycle_);
    applyPendingReset();
    DenormalFlush flush;
    split(*parameters_.get(), input, low, high, crossover, channel, count);
    recoverChannel(channel);
}

void CompressorProcessor::compressBand(int band, float* buffer, int count, int channel) noexcept {
    if (band < 0 || band >= bandCount || channel < 0 || channel >= maxChannels_ || count < 1 || count > maxBufferSize_)
        return;
    RenderCycle::Scope cycle(processCycle_);
    applyPendingReset();
    const Parameters& p = *parameters_.get();
    const BandParameters& settings = p.bands[static_cast<size_t>(band)];
    if (!settings.compresses) return;
    DenormalFlush flush;
    const float* inputs[bandCount] = {buffer, buffer, buffer};
    detect(p, inputs, count, channel, 1u << band);
    shape(settings, band, buffer, count, channel);
    recoverChannel(channel);
}

void CompressorProcessor::process(float* samples, int count, int channel) noexcept {
    if (channel < 0 || channel >= maxChannels_ || count < 1 || count > maxBufferSize_ || samples == nullptr) return;
    RenderCycle::Scope cycle(processCycle_);
    const Parameters& p = *parameters_.get();
    if (!p.on) return;
    applyPendingReset();
    DenormalFlush flush;

    float* low = scratchLow_.data();
    float* mid = scratchMid_.data();
    float* high = scratchHigh_.data();
    splitThree(p, samples, low, scratchTemp_.data(), mid, high, channel, count);
    float* bands[bandCount] = {low, mid, high};
    unsigned compressing = 0;
    for (size_t b = 0; b < bandCount; ++b)
        if (p.bands[b].compresses) compressing |= 1u << b;
    if (compressing != 0) detect(p, bands, count, channel, compressing);
    for (int b = 0; b < bandCount; ++b)
        if ((compressing & (1u << b)) != 0) shape(p.bands[static_cast<size_t>(b)], b, bands[b], count, channel);
    for (int k = 0; k < count; ++k) samples[k] = low[k] + mid[k] + high[k];
    recoverChannel(channel);
}

}  // namespace tessaphone::dsp
