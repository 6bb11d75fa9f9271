#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tessaphone::platform {

// One buffer of 32-bit float samples. With mNumberChannels of 2 or more the samples are
// interleaved frames; with 1 the buffer is one channel of a planar layout (buffer index =
// channel index). mData may be null: such a buffer carries no audio and must be left alone.
struct AudioBuffer {
    std::uint32_t mNumberChannels = 0;
    std::uint32_t mDataByteSize = 0;
    float* mData = nullptr;

    std::size_t sampleCount() const { return mDataByteSize / sizeof(float); }
    std::size_t frameCount() const { return sampleCount() / (mNumberChannels > 0 ? mNumberChannels : 1); }
};

// The buffers of one direction of one render cycle. The list does not own the buffers.
struct AudioBufferList {
    std::uint32_t mNumberBuffers = 0;
    AudioBuffer* mBuffers = nullptr;
};

// Owns the sample memory and the buffer array behind an AudioBufferList; for tests and for the
// layer's own drivers (never resized while a callback may use it).
class AudioBufferListStorage {
public:
    AudioBufferListStorage() = default;
    // `buffers` buffers of `channelsPerBuffer` interleaved channels and `frames` frames, zeroed.
    AudioBufferListStorage(std::uint32_t buffers, std::uint32_t channelsPerBuffer, std::uint32_t frames);
    // One buffer per entry of `channelsPerBuffer`, each with `frames` frames.
    AudioBufferListStorage(const std::vector<std::uint32_t>& channelsPerBuffer, std::uint32_t frames);
    AudioBufferListStorage(const AudioBufferListStorage&) = delete;
    AudioBufferListStorage& operator=(const AudioBufferListStorage&) = delete;
    AudioBufferListStorage(AudioBufferListStorage&&) noexcept;
    AudioBufferListStorage& operator=(AudioBufferListStorage&&) noexcept;

    AudioBufferList& list() { return list_; }
    const AudioBufferList& list() const { return list_; }
    AudioBuffer& buffer(std::size_t index) { return buffers_[index]; }
    float* samples(std::size_t index) { return data_[index].data(); }
    // Marks buffer `index` as carrying no data (mData = null).
    void clearData(std::size_t index) { buffers_[index].mData = nullptr; }
    std::vector<float> copy(std::size_t index) const;

private:
    void relink();
    std::vector<std::vector<float>> data_;
    std::vector<AudioBuffer> buffers_;
    AudioBufferList list_;
};

}  // namespace tessaphone::platform
