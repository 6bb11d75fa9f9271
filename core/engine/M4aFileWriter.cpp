/*
 * Encodes planar float samples to AAC and muxes them into an MPEG-4 audio file written through a
 * descriptor the caller hands over. open() builds the muxer, the encoder, a custom I/O context and
 * one reusable frame, then writes the header. write() copies samples into that frame and encodes
 * it each time it is full. close() encodes the partial frame, drains the encoder, writes the
 * trailer, frees everything and closes the descriptor. After the first encoding error, failed_
 * makes every later write return false.
 */
#include "engine/M4aFileWriter.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/mem.h>
}

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <mutex>

namespace tessaphone::engine {

namespace {

// Text of an FFmpeg status code; every error string of the writer is built from it.
std::string describe(int status) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(status, text, sizeof text);
    return text;
}

// Output goes to the file descriptor that was created exclusively for the recording, so the
// muxer never opens a path itself. Buffers are written whole (short writes are continued).
#if LIBAVFORMAT_VERSION_MAJOR >= 61
using PacketData = const std::uint8_t*;
#else
using PacketData = std::uint8_t*;
#endif

// Write callback of the I/O context, whose opaque points at fd_. It returns the whole size once
// all bytes are out, or the negative errno of the first failing write. A write interrupted by a
// signal is retried.
int writeToFile(void* opaque, PacketData data, int size) {
    const int fd = *static_cast<int*>(opaque);
    int done = 0;
    while (done < size) {
        const ssize_t written = ::write(fd, data + done, static_cast<std::size_t>(size - done));
        if (written < 0) {
            if (errno == EINTR) continue;
            return AVERROR(errno);
        }
        done += static_cast<int>(written);
    }
    return size;
}

// Seek callback. AVSEEK_SIZE asks for the file size, found by seeking to the end and back, so the
// position is unchanged. Otherwise the force flag is masked off and whence reaches lseek as
// SEEK_SET, SEEK_CUR or SEEK_END.
std::int64_t seekInFile(void* opaque, std::int64_t offset, int whence) {
    const int fd = *static_cast<int*>(opaque);
    if (whence & AVSEEK_SIZE) {
        const off_t current = ::lseek(fd, 0, SEEK_CUR);
        const off_t end = ::lseek(fd, 0, SEEK_END);
        if (current < 0 || end < 0 || ::lseek(fd, current, SEEK_SET) < 0) return AVERROR(errno);
        return end;
    }
    const off_t position = ::lseek(fd, offset, whence & ~AVSEEK_FORCE);
    return position < 0 ? AVERROR(errno) : position;
}

constexpr int ioBufferSize = 64 * 1024;

}  // namespace

// The writer is created first, so every early return destroys it. Its destructor then frees what
// was built and closes fd, which means the caller gives fd up even when null is returned. error is
// set only on failure, as the failing step plus FFmpeg's message.
std::unique_ptr<M4aFileWriter> M4aFileWriter::open(int fd, double sampleRate, int channels, std::string& error) {
    std::unique_ptr<M4aFileWriter> writer(new M4aFileWriter(fd));
    // Encoder and stream both count time in samples: 44100.0 gives rate 44100 and time base
    // 1/44100.
    const int rate = static_cast<int>(std::lround(sampleRate));
    const auto fail = [&](const std::string& what, int status) {
        error = what + ": " + describe(status);
        return nullptr;
    };

    // FFmpeg's own progress lines (encoder statistics at close) would only clutter stderr.
    static std::once_flag quiet;
    std::call_once(quiet, [] {
        if (av_log_get_level() > AV_LOG_ERROR) av_log_set_level(AV_LOG_ERROR);
    });

    // The name only tells the muxer which extension the file has; output goes to `fd`.
    int status = avformat_alloc_output_context2(&writer->format_, nullptr, "ipod", "recording.m4a");
    if (status < 0 || writer->format_ == nullptr) return fail("MPEG-4 audio output", status);

    const AVCodec* encoder = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (encoder == nullptr) return fail("AAC encoder", AVERROR_ENCODER_NOT_FOUND);
    writer->codec_ = avcodec_alloc_context3(encoder);
    if (writer->codec_ == nullptr) return fail("AAC encoder", AVERROR(ENOMEM));
    AVCodecContext* codec = writer->codec_;
    codec->sample_fmt = AV_SAMPLE_FMT_FLTP;
    codec->sample_rate = rate;
    // The default layout for the count: 2 gives stereo, 1 mono.
    av_channel_layout_default(&codec->ch_layout, channels);
    codec->bit_rate = bitRate;
    codec->profile = FF_PROFILE_AAC_LOW;
    codec->time_base = AVRational{1, rate};
    // Formats that keep codec setup in the stream header need the encoder to emit it as extradata.
    if (writer->format_->oformat->flags & AVFMT_GLOBALHEADER) codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    status = avcodec_open2(codec, encoder, nullptr);
    if (status < 0) return fail("AAC encoder", status);

    writer->stream_ = avformat_new_stream(writer->format_, nullptr);
    if (writer->stream_ == nullptr) return fail("MPEG-4 audio stream", AVERROR(ENOMEM));
    status = avcodec_parameters_from_context(writer->stream_->codecpar, codec);
    if (status < 0) return fail("MPEG-4 audio stream", status);
    writer->stream_->time_base = AVRational{1, rate};

    auto* buffer = static_cast<unsigned char*>(av_malloc(ioBufferSize));
    if (buffer == nullptr) return fail("Output buffer", AVERROR(ENOMEM));
    writer->io_ = avio_alloc_context(buffer, ioBufferSize, 1, &writer->fd_, nullptr, writeToFile, seekInFile);
    if (writer->io_ == nullptr) {
        av_free(buffer);
        return fail("Output buffer", AVERROR(ENOMEM));
    }
    // Seekable, so the muxer may go back and rewrite earlier bytes. The custom-I/O flag keeps
    // avformat_free_context from closing pb, which release frees itself.
    writer->io_->seekable = AVIO_SEEKABLE_NORMAL;
    writer->format_->pb = writer->io_;
    writer->format_->flags |= AVFMT_FLAG_CUSTOM_IO;

    status = avformat_write_header(writer->format_, nullptr);
    if (status < 0) return fail("MPEG-4 audio header", status);
    // From here on, close writes a trailer.
    writer->headerWritten_ = true;

    writer->frame_ = av_frame_alloc();
    writer->packet_ = av_packet_alloc();
    if (writer->frame_ == nullptr || writer->packet_ == nullptr) return fail("Encoder frame", AVERROR(ENOMEM));
    writer->frame_->format = AV_SAMPLE_FMT_FLTP;
    writer->frame_->sample_rate = rate;
    // Taken from the encoder when it reports a frame size; 1024 otherwise.
    writer->frame_->nb_samples = codec->frame_size > 0 ? codec->frame_size : 1024;
    status = av_channel_layout_copy(&writer->frame_->ch_layout, &codec->ch_layout);
    if (status < 0) return fail("Encoder frame", status);
    status = av_frame_get_buffer(writer->frame_, 0);
    if (status < 0) return fail("Encoder frame", status);
    writer->channels_ = channels;
    return writer;
}

// close with its error dropped; after an earlier close it returns at once.
M4aFileWriter::~M4aFileWriter() {
    std::string ignored;
    close(ignored);
}

int M4aFileWriter::frameSize() const { return frame_ != nullptr ? frame_->nb_samples : 0; }

// Accepts any count, including 0, and splits it over encoder frames. With 1024-sample frames,
// filled_ 1000 and 100 frames, 24 samples complete and encode the frame, and the other 76 start
// the next one. channelData needs channels_ arrays of at least `frames` samples each.
bool M4aFileWriter::write(const float* const* channelData, std::int64_t frames, std::string& error) {
    if (format_ == nullptr || failed_) {
        error = format_ == nullptr ? "File is closed" : "Encoder failed earlier";
        return false;
    }
    const int size = codec_->frame_size > 0 ? codec_->frame_size : frame_->nb_samples;
    std::int64_t done = 0;
    while (done < frames) {
        if (filled_ == 0) {
            // Done only before the first sample of a frame, because the encoder may still
            // reference the buffer it was sent last. This gives the frame its own buffer before it
            // is overwritten.
            const int status = av_frame_make_writable(frame_);
            if (status < 0) {
                error = describe(status);
                failed_ = true;
                return false;
            }
        }
        const int take = static_cast<int>(std::min<std::int64_t>(size - filled_, frames - done));
        for (int c = 0; c < channels_; ++c) {
            std::memcpy(reinterpret_cast<float*>(frame_->extended_data[c]) + filled_, channelData[c] + done,
                        static_cast<std::size_t>(take) * sizeof(float));
        }
        filled_ += take;
        done += take;
        if (filled_ == size) {
            // Restores the full count, and pts counts samples from 0 to match the 1/rate time
            // base.
            frame_->nb_samples = size;
            frame_->pts = nextPts_;
            nextPts_ += size;
            filled_ = 0;
            if (!encode(frame_, error)) {
                failed_ = true;
                return false;
            }
        }
    }
    return true;
}

// EAGAIN means the encoder wants more input, and EOF means it is drained after a null frame; both
// end the loop as success.
bool M4aFileWriter::encode(AVFrame* frame, std::string& error) {
    int status = avcodec_send_frame(codec_, frame);
    if (status < 0) {
        error = describe(status);
        return false;
    }
    for (;;) {
        status = avcodec_receive_packet(codec_, packet_);
        if (status == AVERROR(EAGAIN) || status == AVERROR_EOF) return true;
        if (status < 0) {
            error = describe(status);
            return false;
        }
        // Writing the header may change the stream's time base, so packet times are converted from
        // the encoder's.
        av_packet_rescale_ts(packet_, codec_->time_base, stream_->time_base);
        packet_->stream_index = stream_->index;
        status = av_interleaved_write_frame(format_, packet_);  // takes the packet's data
        if (status < 0) {
            error = describe(status);
            return false;
        }
    }
}

// Returns true at once when already closed, so a second close, or the destructor after close, does
// nothing. Later steps still run after an earlier one failed, and error keeps the first failure.
bool M4aFileWriter::close(std::string& error) {
    if (format_ == nullptr && fd_ < 0) return true;
    bool ok = true;
    if (headerWritten_ && !failed_) {
        // The partial last frame (the encoder pads it), then the encoder's delayed packets.
        if (filled_ > 0) {
            // The shortened count tells the encoder how many samples are real; 300 left advances
            // nextPts_ by 300.
            frame_->nb_samples = filled_;
            frame_->pts = nextPts_;
            nextPts_ += filled_;
            filled_ = 0;
            ok = encode(frame_, error);
        }
        // A null frame drains the encoder's delayed packets.
        if (ok) ok = encode(nullptr, error);
    }
    if (headerWritten_) {
        // The trailer also when encoding failed: whatever was written stays playable.
        const int status = av_write_trailer(format_);
        if (status < 0 && ok) {
            error = describe(status);
            ok = false;
        }
        headerWritten_ = false;
    }
    if (io_ != nullptr) {
        // Pushes bytes still buffered to fd before the context is freed; a failed write shows in
        // io_->error.
        avio_flush(io_);
        if (io_->error < 0 && ok) {
            error = describe(io_->error);
            ok = false;
        }
    }
    release();
    // Closed only after release, when nothing can write to it any more.
    if (fd_ >= 0) {
        if (::close(fd_) != 0 && ok) {
            error = std::strerror(errno);
            ok = false;
        }
        fd_ = -1;
    }
    return ok;
}

// Handles any stage of construction. The free functions null their pointers, so a second call
// frees nothing; stream_ belongs to format_ and is only cleared.
void M4aFileWriter::release() {
    av_frame_free(&frame_);
    av_packet_free(&packet_);
    avcodec_free_context(&codec_);
    if (io_ != nullptr) {
        // Freed through io_->buffer, since the context may have replaced the buffer allocated in
        // open.
        av_freep(&io_->buffer);
        avio_context_free(&io_);
    }
    if (format_ != nullptr) {
        avformat_free_context(format_);
        format_ = nullptr;
    }
    stream_ = nullptr;
}

}  // namespace tessaphone::engine
