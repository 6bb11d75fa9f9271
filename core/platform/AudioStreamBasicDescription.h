#pragma once

#include <cstdint>

namespace tessaphone::platform {

inline constexpr std::uint32_t kAudioFormatLinearPCM = 0x6c70636d;  // 'lpcm'
inline constexpr std::uint32_t kAudioFormatFlagIsFloat = 1u << 0;
inline constexpr std::uint32_t kAudioFormatFlagIsPacked = 1u << 3;
inline constexpr std::uint32_t kAudioFormatFlagIsNonInterleaved = 1u << 5;

// Format of a stream (here: of a process tap). Only mSampleRate and mChannelsPerFrame are read
// by the engine; the rest describe 32-bit float samples.
struct AudioStreamBasicDescription {
    double mSampleRate = 0;
    std::uint32_t mFormatID = 0;
    std::uint32_t mFormatFlags = 0;
    std::uint32_t mBytesPerPacket = 0;
    std::uint32_t mFramesPerPacket = 0;
    std::uint32_t mBytesPerFrame = 0;
    std::uint32_t mChannelsPerFrame = 0;
    std::uint32_t mBitsPerChannel = 0;
    std::uint32_t mReserved = 0;

    // Interleaved 32-bit float PCM at `sampleRate` with `channels` channels.
    static AudioStreamBasicDescription float32(double sampleRate, std::uint32_t channels) {
        AudioStreamBasicDescription d;
        d.mSampleRate = sampleRate;
        d.mFormatID = kAudioFormatLinearPCM;
        d.mFormatFlags = kAudioFormatFlagIsFloat | kAudioFormatFlagIsPacked;
        d.mBytesPerFrame = 4 * channels;
        d.mBytesPerPacket = d.mBytesPerFrame;
        d.mFramesPerPacket = 1;
        d.mChannelsPerFrame = channels;
        d.mBitsPerChannel = 32;
        return d;
    }
};

static_assert(sizeof(AudioStreamBasicDescription) == 40, "the tap format is a 40-byte record");

}  // namespace tessaphone::platform
