/*
 * Picks the writer for a recording format and hands it the file, sample rate and channel count.
 */
#include "engine/AudioFileWriter.h"

#include "engine/M4aFileWriter.h"
#include "engine/WavFileWriter.h"

namespace tessaphone::engine {

std::unique_ptr<AudioFileWriter> AudioFileWriter::open(RecordingFormat format, int fd, double sampleRate, int channels,
                                                       std::string& error) {
    switch (format) {
    case RecordingFormat::wav: return WavFileWriter::open(fd, sampleRate, channels, error);
    case RecordingFormat::m4a: return M4aFileWriter::open(fd, sampleRate, channels, error);
    }
    // Reached only by a value outside the enumerators, since both cases return.
    error = "Unknown format";
    return nullptr;
}

}  // namespace tessaphone::engine
