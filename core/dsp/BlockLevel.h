#pragma once

#include <cmath>
#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tessaphone::dsp {

// Peak and mean square of a block, for the meters of every render cycle. Both run four samples at
// a time in two independent vector accumulators: a loop that carries one running value from
// sample to sample is not vectorised by the compiler without a relaxed floating-point mode.

// The largest magnitude in the block; 0 for an empty block. A NaN sample is passed over, an
// infinite one is the peak. Exact: the maximum does not depend on the order it is taken in.
inline float peakMagnitude(const float* samples, std::size_t count) noexcept {
    std::size_t i = 0;
    float peak = 0.0f;
#if defined(__SSE2__)
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    __m128 a = _mm_setzero_ps();
    __m128 b = _mm_setzero_ps();
    // maxps(x, p) is p when x is NaN, as `p < x ? x : p` is.
    for (; i + 8 <= count; i += 8) {
        a = _mm_max_ps(_mm_and_ps(_mm_loadu_ps(samples + i), magnitude), a);
        b = _mm_max_ps(_mm_and_ps(_mm_loadu_ps(samples + i + 4), magnitude), b);
    }
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, _mm_max_ps(a, b));
    for (float p : lanes) peak = peak < p ? p : peak;
#endif
    for (; i < count; ++i) {
        const float v = std::fabs(samples[i]);
        peak = peak < v ? v : peak;
    }
    return peak;
}

// The root mean square of the block; 0 for an empty block. The squares are summed in partial sums
// side by side, so the result may differ from a sum in sample order by rounding.
inline float rootMeanSquare(const float* samples, std::size_t count) noexcept {
    if (count == 0) return 0.0f;
    std::size_t i = 0;
    float sum = 0.0f;
#if defined(__SSE2__)
    __m128 a = _mm_setzero_ps();
    __m128 b = _mm_setzero_ps();
    for (; i + 8 <= count; i += 8) {
        const __m128 x = _mm_loadu_ps(samples + i);
        const __m128 y = _mm_loadu_ps(samples + i + 4);
        a = _mm_add_ps(a, _mm_mul_ps(x, x));
        b = _mm_add_ps(b, _mm_mul_ps(y, y));
    }
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, _mm_add_ps(a, b));
    sum = (lanes[0] + lanes[1]) + (lanes[2] + lanes[3]);
#endif
    for (; i < count; ++i) sum += samples[i] * samples[i];
    return std::sqrt(sum / float(count));
}

}  // namespace tessaphone::dsp
