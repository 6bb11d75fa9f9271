/*
 * Writes planar float audio to a file descriptor through libsndfile as little-endian float RF64,
 * interleaving each block into a reused buffer. close finishes the file once, and the destructor
 * calls it and drops any error.
 */
#include "engine/WavFileWriter.h"

#include <sndfile.h>
#include <unistd.h>

#include <cmath>

namespace tessaphone::engine {

// Takes ownership of fd: every failure path closes it, and on success libsndfile closes it at
// sf_close. The rate is rounded, so 44100.4 becomes 44100.
std::unique_ptr<WavFileWriter> WavFileWriter::open(int fd, double sampleRate, int channels, std::string& error) {
    SF_INFO info{};
    info.samplerate = static_cast<int>(std::lround(sampleRate));
    info.channels = channels;
    info.format = SF_FORMAT_RF64 | SF_FORMAT_FLOAT | SF_ENDIAN_LITTLE;
    if (!sf_format_check(&info)) {
        ::close(fd);
        error = "Unsupported WAV format";
        return nullptr;
    }
    SNDFILE* file = sf_open_fd(fd, SFM_WRITE, &info, SF_TRUE);
    if (file == nullptr) {
        error = sf_strerror(nullptr);
        ::close(fd);
        return nullptr;
    }
    // Written as plain WAV at close unless the data passed 4 GiB.
    sf_command(file, SFC_RF64_AUTO_DOWNGRADE, nullptr, SF_TRUE);
    return std::unique_ptr<WavFileWriter>(new WavFileWriter(file, channels));
}

WavFileWriter::~WavFileWriter() {
    std::string ignored;
    close(ignored);
}

bool WavFileWriter::write(const float* const* channelData, std::int64_t frames, std::string& error) {
    if (file_ == nullptr) {
        error = "File is closed";
        return false;
    }
    if (frames <= 0) return true;
    // Example with 2 channels and 3 frames: channel 0 fills indices 0, 2 and 4, and channel 1
    // fills 1, 3 and 5. Resizing keeps the buffer's capacity between calls.
    interleaved_.resize(static_cast<std::size_t>(frames) * static_cast<std::size_t>(channels_));
    for (int c = 0; c < channels_; ++c) {
        const float* source = channelData[c];
        float* target = interleaved_.data() + c;
        for (std::int64_t i = 0; i < frames; ++i) target[i * channels_] = source[i];
    }
    const sf_count_t written = sf_writef_float(file_, interleaved_.data(), frames);
    if (written != frames) {
        error = sf_strerror(file_);
        return false;
    }
    return true;
}

bool WavFileWriter::close(std::string& error) {
    if (file_ == nullptr) return true;
    const int status = sf_close(file_);
    // Cleared before the status is checked, so a failed close is not retried and a second call
    // returns true.
    file_ = nullptr;
    if (status != 0) {
        error = sf_error_number(status);
        return false;
    }
    return true;
}

}  // namespace tessaphone::engine
