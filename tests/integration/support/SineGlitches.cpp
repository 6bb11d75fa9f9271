/*
 * Fits a sine of known frequency to each 5 ms window of one channel, 1 ms apart, by least squares,
 * and reads each fit's amplitude and phase. sineGlitches trims the quiet windows at both ends,
 * labels each remaining window as silence, doubled or a phase jump, and merges runs of one label
 * into stretches. Because the hop is 1 ms, a window's index doubles as its start time in
 * milliseconds. channelOf pulls one channel, optionally minus another, out of an interleaved
 * recording, and describe words a glitch kind for messages.
 */
#include "support/SineGlitches.h"

#include <cmath>
#include <optional>

namespace tessaphone::testing {

namespace {

// std::remainder brings the difference into [-π, π], so the result is the shorter way round the
// circle: from 3.0 to -3.0 the raw step -6.0 becomes about 0.283.
double phaseStep(double from, double to) {
    double d = std::remainder(to - from, 2 * M_PI);
    return std::abs(d);
}

}  // namespace

double SineFit::amplitude() const { return std::hypot(a, b); }

double SineFit::phase() const { return std::atan2(b, a); }

SineFit fitSine(const std::vector<float>& samples, std::size_t start, std::size_t length, double w) {
    double ss = 0, cc = 0, sc = 0, ys = 0, yc = 0;
    // Sums for the 2x2 normal equations a·ss + b·sc = ys and a·sc + b·cc = yc. k counts from the
    // start of the whole buffer, so a steady sine fits the same phase in every window.
    for (std::size_t k = start; k < start + length; ++k) {
        double s = std::sin(w * double(k)), c = std::cos(w * double(k)), y = samples[k];
        ss += s * s;
        cc += c * c;
        sc += s * c;
        ys += y * s;
        yc += y * c;
    }
    // Cramer's rule on those normal equations.
    double det = ss * cc - sc * sc;
    return {(ys * cc - yc * sc) / det, (yc * ss - ys * sc) / det};
}

std::vector<GlitchStretch> sineGlitches(const std::vector<float>& samples, double sampleRate, double frequency,
                                        double amplitude, double* heardMs) {
    // At 48000 Hz a window is 240 samples and the hop is 48, so fit i starts at i ms.
    const std::size_t window = std::size_t(0.005 * sampleRate), hop = std::size_t(0.001 * sampleRate);
    const double w = 2 * M_PI * frequency / sampleRate;
    std::vector<SineFit> fits;
    for (std::size_t start = 0; start + window <= samples.size(); start += hop) {
        fits.push_back(fitSine(samples, start, window, w));
    }
    // [first, last) keeps the windows from the first to the last one at half the expected
    // amplitude or more, and heardMs is their count in milliseconds.
    std::size_t first = 0, last = fits.size();
    while (first < last && fits[first].amplitude() < 0.5 * amplitude) ++first;
    while (last > first && fits[last - 1].amplitude() < 0.5 * amplitude) --last;
    if (heardMs) *heardMs = last > first ? double(last - first) : 0;

    // Phases compare over one window's length, so that the two windows share no sample.
    const std::size_t apart = window / hop;
    // Only windows near the expected level are compared by phase, where the fit's phase is
    // meaningful.
    auto steady = [&](std::size_t i) { return std::abs(fits[i].amplitude() - amplitude) < 0.3 * amplitude; };
    auto classify = [&](std::size_t i) -> std::optional<Glitch> {
        // The checks run in order, so a window both silent and out of phase counts as silence
        // only.
        if (fits[i].amplitude() < 0.1 * amplitude) return Glitch::silence;
        if (fits[i].amplitude() > 1.5 * amplitude) return Glitch::doubled;
        // A phase step of 0.3 rad is a time shift of 0.3/(2π·f): at 440 Hz about 0.11 ms, or 5
        // samples at 48 kHz.
        if (i >= first + apart && steady(i) && steady(i - apart) &&
            phaseStep(fits[i - apart].phase(), fits[i].phase()) > 0.3) {
            return Glitch::jump;
        }
        return std::nullopt;
    };

    std::vector<GlitchStretch> found;
    std::optional<Glitch> open;
    // The extra pass at i == last closes any open run. Equal kinds in a row extend the last
    // stretch to end 5 ms (one window) after window i: jumps at windows 10, 11 and 12 give atMs 10
    // and lengthMs 7.
    for (std::size_t i = first; i <= last; ++i) {
        std::optional<Glitch> kind = i < last ? classify(i) : std::nullopt;
        if (open && kind == open) {
            found.back().lengthMs = double(i) - found.back().atMs + 5;
            continue;
        }
        open = kind;
        if (kind) found.push_back({*kind, double(i), 5});
    }
    return found;
}

// Samples are interleaved, so frame f of channel c sits at f·channels + c; a negative `minus`
// subtracts nothing.
std::vector<float> channelOf(const Recording& r, unsigned channel, int minus) {
    std::vector<float> out(r.frames());
    for (std::size_t f = 0; f < out.size(); ++f) {
        out[f] = r.samples[f * r.channels + channel] - (minus >= 0 ? r.samples[f * r.channels + unsigned(minus)] : 0.0f);
    }
    return out;
}

// Each phrase completes a sentence about a stretch; a value outside the enum gets an empty string.
const char* describe(Glitch kind) {
    switch (kind) {
    case Glitch::silence: return "of silence";
    case Glitch::doubled: return "played twice over";
    case Glitch::jump: return "skipped or repeated";
    }
    return "";
}

}  // namespace tessaphone::testing
