#pragma once

namespace tessaphone::dsp {

// Normalised second-order section (every coefficient already divided by a0).
template <typename Real>
struct BiquadCoefficients {
    Real b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
};

// Direct-form-I history: the last two inputs and the last two outputs, newest first.
template <typename Real>
struct BiquadState {
    Real x1 = 0, x2 = 0, y1 = 0, y2 = 0;
};

// y[k] = b0·x[k] + b1·x[k-1] + b2·x[k-2] − a1·y[k-1] − a2·y[k-2] over n samples, computed in
// Real and stored as float. `in` and `out` may be the same buffer: each input is read before its
// output is written. The plain form of the recursion: the stages run faster arrangements of it
// (several sections per vector) and are tested against this one.
template <typename Real>
inline void runBiquad(const BiquadCoefficients<Real>& c, BiquadState<Real>& s, const float* in, float* out,
                      int n) noexcept {
    Real x1 = s.x1, x2 = s.x2, y1 = s.y1, y2 = s.y2;
    for (int k = 0; k < n; ++k) {
        const Real x0 = static_cast<Real>(in[k]);
        const Real y0 = c.b0 * x0 + c.b1 * x1 + c.b2 * x2 - c.a1 * y1 - c.a2 * y2;
        x2 = x1;
        x1 = x0;
        y2 = y1;
        y1 = y0;
        out[k] = static_cast<float>(y0);
    }
    s = BiquadState<Real>{x1, x2, y1, y2};
}

}  // namespace tessaphone::dsp
