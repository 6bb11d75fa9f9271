/*
 * Builds the one stereo 32-bit float format a test stream offers and connects with it, and turns
 * the graph clock's current cycle into a monotonic time, so that a callback's end can be compared
 * with when the next cycle began.
 */
#include "support/FloatStereoStream.h"

#include <spa/param/audio/format-utils.h>

#include <time.h>

namespace tessaphone::testing {

int connectFloatStereo(pw_stream* stream, pw_direction direction, std::uint32_t rate) {
    std::uint8_t buffer[512];
    spa_pod_builder b = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
    spa_audio_info_raw info{};
    info.format = SPA_AUDIO_FORMAT_F32;
    info.rate = rate;
    info.channels = 2;
    info.position[0] = SPA_AUDIO_CHANNEL_FL;
    info.position[1] = SPA_AUDIO_CHANNEL_FR;
    // The single EnumFormat pod is built in the 512-byte stack buffer above, and it is the only
    // format the stream offers.
    const spa_pod* params[1] = {spa_format_audio_raw_build(&b, SPA_PARAM_EnumFormat, &info)};
    return pw_stream_connect(
        stream, direction, PW_ID_ANY,
        pw_stream_flags(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS | PW_STREAM_FLAG_RT_PROCESS), params, 1);
}

std::uint64_t monotonicNanoseconds() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return std::uint64_t(ts.tv_sec) * 1000000000ull + std::uint64_t(ts.tv_nsec);
}

std::uint64_t nextCycleNanoseconds(const spa_io_clock& clock) {
    // The cycle's duration counts frames of the clock's rate, num/denom seconds each.
    const std::uint64_t num = clock.rate.num ? clock.rate.num : 1, denom = clock.rate.denom;
    // For example, at rate 1/48000 and a duration of 1024 frames, the next cycle begins 1024 *
    // 1000000000 / 48000, about 21333333 ns, after clock.nsec.
    return denom ? clock.nsec + clock.duration * num * 1000000000ull / denom : 0;
}

}  // namespace tessaphone::testing
