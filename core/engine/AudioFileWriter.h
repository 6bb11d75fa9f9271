#pragma once

#include "engine/RecordingFormat.h"

#include <cstdint>
#include <memory>
#include <string>

namespace tessaphone::engine {

// An audio file being written from 32-bit float, non-interleaved buffers. Used on one thread
// (the recorder's writer queue) at a time.
class AudioFileWriter {
public:
    virtual ~AudioFileWriter() = default;

    // Appends `frames` frames given as one pointer per channel. On failure returns false and
    // describes the error in `error`.
    virtual bool write(const float* const* channelData, std::int64_t frames, std::string& error) = 0;
    // Finishes the file (pending encoder frames, header or trailer) and closes it; later writes
    // fail. Returns false with `error` when the file could not be finished.
    virtual bool close(std::string& error) = 0;

    // Opens a writer of `format` on the open, empty, seekable file `fd`, which it takes over
    // (and closes, also on failure). Returns nothing and describes the error on failure.
    static std::unique_ptr<AudioFileWriter> open(RecordingFormat format, int fd, double sampleRate, int channels,
                                                 std::string& error);
};

}  // namespace tessaphone::engine
