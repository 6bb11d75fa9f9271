#pragma once

#include <cstdint>
#include <string>

namespace tessaphone::testing {

// What a stream client plays, one sample at a time at `rate`: a steady sine at amplitude 0.25
// ("440"), pink noise ("noise"), or pink noise whose level swells from -18 dB to full and back
// over a period of seconds ("noise:8"), as music and speech keep a meter moving. Allocates
// nothing, so it runs in the stream's real-time thread.
class TestSignal {
public:
    TestSignal(const std::string& request, double rate);

    float next();

private:
    double rate_;
    bool noise_ = false;
    double frequency_ = 440;
    double swellSeconds_ = 0;
    double phase_ = 0;
    std::uint64_t sample_ = 0;
    std::uint32_t random_ = 0x9e3779b9u;
    float pink_[3] = {0, 0, 0};
};

}  // namespace tessaphone::testing
