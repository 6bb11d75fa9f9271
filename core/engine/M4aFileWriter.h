#pragma once

#include "engine/AudioFileWriter.h"

#include <cstdint>

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVIOContext;
struct AVPacket;
struct AVStream;

namespace tessaphone::engine {

// MPEG-4 audio (.m4a) with AAC at 256 kb/s. Samples are gathered into whole encoder frames; the
// last, partial frame, the encoder's delayed output and the trailer (the index without which the
// file does not play) are written at close.
class M4aFileWriter final : public AudioFileWriter {
public:
    static constexpr std::int64_t bitRate = 256'000;

    static std::unique_ptr<M4aFileWriter> open(int fd, double sampleRate, int channels, std::string& error);
    ~M4aFileWriter() override;

    bool write(const float* const* channelData, std::int64_t frames, std::string& error) override;
    bool close(std::string& error) override;

    // Samples per channel in one encoder frame.
    int frameSize() const;

private:
    explicit M4aFileWriter(int fd) : fd_(fd) {}
    // Sends `frame` (or the end of stream when null) and writes every packet the encoder returns.
    bool encode(AVFrame* frame, std::string& error);
    void release();

    int fd_;
    AVFormatContext* format_ = nullptr;
    AVIOContext* io_ = nullptr;
    AVCodecContext* codec_ = nullptr;
    AVStream* stream_ = nullptr;
    AVFrame* frame_ = nullptr;
    AVPacket* packet_ = nullptr;
    int channels_ = 0;
    int filled_ = 0;            // samples per channel waiting in frame_
    std::int64_t nextPts_ = 0;  // in samples
    bool headerWritten_ = false;
    bool failed_ = false;
};

}  // namespace tessaphone::engine
