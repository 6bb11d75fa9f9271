/*
 * Builds the owned storage behind an AudioBufferList: one zeroed float vector per buffer, an
 * AudioBuffer describing each vector, and a list pointing at the buffer array. relink runs only
 * after both vectors are complete, because it copies their data pointers into the buffers and the
 * list.
 */
#include "platform/AudioBufferList.h"

namespace tessaphone::platform {

AudioBufferListStorage::AudioBufferListStorage(std::uint32_t buffers, std::uint32_t channelsPerBuffer, std::uint32_t frames)
    : AudioBufferListStorage(std::vector<std::uint32_t>(buffers, channelsPerBuffer), frames) {}

AudioBufferListStorage::AudioBufferListStorage(const std::vector<std::uint32_t>& channelsPerBuffer, std::uint32_t frames) {
    for (std::uint32_t channels : channelsPerBuffer) {
        // A buffer with 0 channels still gets one sample per frame. Example: 512 frames of 2
        // channels give 1024 samples, or 4096 bytes.
        std::size_t samples = std::size_t(frames) * (channels > 0 ? channels : 1);
        data_.emplace_back(samples, 0.0f);
        AudioBuffer buffer;
        buffer.mNumberChannels = channels;
        buffer.mDataByteSize = std::uint32_t(samples * sizeof(float));
        buffers_.push_back(buffer);
    }
    relink();
}

AudioBufferListStorage::AudioBufferListStorage(AudioBufferListStorage&& other) noexcept { *this = std::move(other); }

AudioBufferListStorage& AudioBufferListStorage::operator=(AudioBufferListStorage&& other) noexcept {
    // Moved vectors keep their heap blocks, so every data pointer and the buffer array stay valid.
    data_ = std::move(other.data_);
    buffers_ = std::move(other.buffers_);
    list_ = other.list_;
    // The source is left empty with a null list, so it no longer points at memory it has given
    // away.
    other.data_.clear();
    other.buffers_.clear();
    other.list_ = AudioBufferList{};
    return *this;
}

void AudioBufferListStorage::relink() {
    // Links only as many buffers as both vectors have; an empty storage gets a null buffer array.
    for (std::size_t i = 0; i < buffers_.size() && i < data_.size(); ++i) buffers_[i].mData = data_[i].data();
    list_.mNumberBuffers = std::uint32_t(buffers_.size());
    list_.mBuffers = buffers_.empty() ? nullptr : buffers_.data();
}

std::vector<float> AudioBufferListStorage::copy(std::size_t index) const {
    const AudioBuffer& b = buffers_[index];
    // A buffer that clearData has marked gives an empty copy.
    if (!b.mData) return {};
    return std::vector<float>(b.mData, b.mData + b.sampleCount());
}

}  // namespace tessaphone::platform
