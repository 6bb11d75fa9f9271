/*
 * Test helpers for reading recordings back. TempDir owns a scratch folder for one test. readWav
 * and decodeWithFfmpeg each fill a DecodedAudio, whose ok flag says whether the read worked and
 * whose samples are interleaved floats. rms then measures one channel of those samples over a
 * range of frames.
 */
#pragma once

// Helpers of the recorder's tests: a scratch folder, and recordings read back (WAV through
// libsndfile, M4A decoded with FFmpeg).

#include <sndfile.h>
#include <stdlib.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tessaphone::engine::recordtest {

// A fresh folder under the temporary directory, removed with everything in it.
class TempDir {
public:
    // mkdtemp swaps the XXXXXX in place, so the pattern has to be a mutable buffer, which
    // pattern.data() provides.
    explicit TempDir(const std::string& prefix = "recorder-test") {
        std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
        path_ = ::mkdtemp(pattern.data());
    }
    // The error_code overload of remove_all reports failure instead of throwing, so a folder that
    // cannot be removed does not make the destructor throw.
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    // Copying is deleted so that two objects can never both remove the same folder.
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Zeroed with ok false, which is what the readers return on any early failure.
struct DecodedAudio {
    bool ok = false;
    int sampleRate = 0;
    int channels = 0;
    std::int64_t frames = 0;
    int format = 0;              // libsndfile's major format for WAV reads
    std::vector<float> samples;  // interleaved
};

// Reads every frame of the file as floats. For example, 48000 stereo frames size the buffer to
// 96000 samples. ok holds only if sf_readf_float returns the full frame count.
inline DecodedAudio readWav(const std::filesystem::path& path) {
    DecodedAudio audio;
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) return audio;
    audio.sampleRate = info.samplerate;
    audio.channels = info.channels;
    audio.frames = info.frames;
    audio.format = info.format;
    audio.samples.resize(static_cast<std::size_t>(info.frames * info.channels));
    audio.ok = sf_readf_float(file, audio.samples.data(), info.frames) == info.frames;
    sf_close(file);
    return audio;
}

// Decodes the first audio stream to interleaved floats, as a player would (encoder delay and
// padding removed as the container says).
inline DecodedAudio decodeWithFfmpeg(const std::filesystem::path& path) {
    // Each setup step is checked in turn: open, read stream info, choose the audio stream, open
    // the decoder. A failure closes whatever is already open and returns ok false.
    DecodedAudio audio;
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return audio;
    if (avformat_find_stream_info(format, nullptr) < 0) {
        avformat_close_input(&format);
        return audio;
    }
    const AVCodec* decoder = nullptr;
    const int streamIndex = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
    if (streamIndex < 0 || decoder == nullptr) {
        avformat_close_input(&format);
        return audio;
    }
    AVCodecContext* codec = avcodec_alloc_context3(decoder);
    // Copies the chosen stream's parameters into the decoder context before it is opened.
    avcodec_parameters_to_context(codec, format->streams[streamIndex]->codecpar);
    if (avcodec_open2(codec, decoder, nullptr) < 0) {
        avcodec_free_context(&codec);
        avformat_close_input(&format);
        return audio;
    }
    audio.sampleRate = codec->sample_rate;
    audio.channels = codec->ch_layout.nb_channels;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    bool failed = false;
    // Drains every frame the decoder has ready. Planar float keeps one array per channel, while
    // packed float interleaves channels in one array. Any other format sets failed but still
    // pushes 0, so the sample count stays frames times channels.
    const auto receive = [&] {
        while (avcodec_receive_frame(codec, frame) == 0) {
            const int channels = frame->ch_layout.nb_channels;
            for (int i = 0; i < frame->nb_samples; ++i) {
                for (int c = 0; c < channels; ++c) {
                    float value = 0;
                    if (frame->format == AV_SAMPLE_FMT_FLTP) {
                        value = reinterpret_cast<const float*>(frame->extended_data[c])[i];
                    } else if (frame->format == AV_SAMPLE_FMT_FLT) {
                        value = reinterpret_cast<const float*>(frame->extended_data[0])[i * channels + c];
                    } else {
                        failed = true;
                    }
                    audio.samples.push_back(value);
                }
            }
            audio.frames += frame->nb_samples;
        }
    };
    // Packets from other streams are skipped, but every packet is unreferenced before the next
    // read.
    while (av_read_frame(format, packet) >= 0) {
        if (packet->stream_index == streamIndex && avcodec_send_packet(codec, packet) >= 0) receive();
        av_packet_unref(packet);
    }
    // Sending a null packet puts the decoder in draining mode, so the last receive collects the
    // frames it still holds.
    avcodec_send_packet(codec, nullptr);
    receive();
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&codec);
    avformat_close_input(&format);
    // A decode counts as good only if every frame came as float samples and at least one frame
    // came out.
    audio.ok = !failed && audio.frames > 0;
    return audio;
}

// RMS of one channel of interleaved samples, over frames [first, last).
inline double rms(const DecodedAudio& audio, int channel, std::int64_t first, std::int64_t last) {
    double sum = 0;
    for (std::int64_t i = first; i < last; ++i) {
        const double value = audio.samples[static_cast<std::size_t>(i * audio.channels + channel)];
        sum += value * value;
    }
    return last > first ? std::sqrt(sum / static_cast<double>(last - first)) : 0;
}

}  // namespace tessaphone::engine::recordtest
