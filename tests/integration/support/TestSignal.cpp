#include "support/TestSignal.h"

#include <cmath>
#include <cstdlib>
#include <functional>
#include <numbers>

namespace tessaphone::testing {

TestSignal::TestSignal(const std::string& request, double rate) : rate_(rate) {
    if (request.rfind("noise", 0) == 0) {
        noise_ = true;
        if (request.size() > 6 && request[5] == ':') swellSeconds_ = std::atof(request.c_str() + 6);
        // Clients started together still play different noise.
        random_ ^= static_cast<std::uint32_t>(std::hash<std::string>{}(request)) | 1u;
    } else {
        frequency_ = std::atof(request.c_str());
    }
}

float TestSignal::next() {
    if (!noise_) {
        const auto v = static_cast<float>(0.25 * std::sin(phase_));
        phase_ += 2 * std::numbers::pi * frequency_ / rate_;
        if (phase_ > 2 * std::numbers::pi) phase_ -= 2 * std::numbers::pi;
        return v;
    }
    // White noise from xorshift, shaped to pink by three one-pole filters (a -3 dB per octave
    // approximation good to about 0.5 dB above 40 Hz).
    random_ ^= random_ << 13;
    random_ ^= random_ >> 17;
    random_ ^= random_ << 5;
    const float white = static_cast<float>(random_) / 2147483648.0f - 1.0f;
    pink_[0] = 0.99765f * pink_[0] + white * 0.0990460f;
    pink_[1] = 0.96300f * pink_[1] + white * 0.2965164f;
    pink_[2] = 0.57000f * pink_[2] + white * 1.0526913f;
    float v = 0.1f * (pink_[0] + pink_[1] + pink_[2] + white * 0.1848f);
    if (swellSeconds_ > 0) {
        const double t = static_cast<double>(sample_++) / rate_;
        const double dB = -9 + 9 * std::sin(2 * std::numbers::pi * t / swellSeconds_);
        v *= static_cast<float>(std::pow(10.0, dB / 20));
    }
    return v;
}

}  // namespace tessaphone::testing
