#pragma once

#include "engine/AudioFileWriter.h"

#include <vector>

struct sf_private_tag;

namespace tessaphone::engine {

// WAV with 32-bit IEEE float little-endian samples. The file is written as RF64 so that it may
// grow past 4 GiB; a file that stays below that is finished as a plain RIFF WAVE file (with a
// JUNK chunk that reserves the room the 64-bit sizes would need).
class WavFileWriter final : public AudioFileWriter {
public:
    static std::unique_ptr<WavFileWriter> open(int fd, double sampleRate, int channels, std::string& error);
    ~WavFileWriter() override;

    bool write(const float* const* channelData, std::int64_t frames, std::string& error) override;
    bool close(std::string& error) override;

private:
    WavFileWriter(sf_private_tag* file, int channels) : file_(file), channels_(channels) {}
    sf_private_tag* file_;
    int channels_;
    std::vector<float> interleaved_;
};

}  // namespace tessaphone::engine
