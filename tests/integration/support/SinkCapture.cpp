#include "support/SinkCapture.h"

#include <pipewire/pipewire.h>
#include <spa/param/audio/format-utils.h>

#include <algorithm>
#include <atomic>
#include <cstring>

namespace tessaphone::testing {

namespace {

constexpr unsigned kChannels = 2;
constexpr double kRate = 48000;

struct Capture {
    pw_stream* stream = nullptr;
    spa_hook hook{};
    // Sized before the stream starts: the real-time callback only copies into it.
    std::vector<float> samples;
    std::atomic<std::size_t> frames{0};
};

void onProcess(void* data)
{
    auto* c = static_cast<Capture*>(data);
    pw_buffer* b = pw_stream_dequeue_buffer(c->stream);
    if (!b) return;
    const spa_data& d = b->buffer->datas[0];
    if (d.data && d.chunk) {
        const auto* in = static_cast<const float*>(SPA_PTROFF(d.data, d.chunk->offset, void));
        const std::size_t have = c->frames.load(std::memory_order_relaxed);
        const std::size_t room = c->samples.size() / kChannels - have;
        const std::size_t n = std::min<std::size_t>(d.chunk->size / (kChannels * sizeof(float)), room);
        std::copy(in, in + n * kChannels, c->samples.begin() + std::ptrdiff_t(have * kChannels));
        c->frames.store(have + n, std::memory_order_release);
    }
    pw_stream_queue_buffer(c->stream, b);
}

}  // namespace

Recording captureSink(const std::string& sinkName, double seconds)
{
    pw_init(nullptr, nullptr);
    Capture capture;
    const auto wanted = std::size_t(seconds * kRate);
    capture.samples.assign(wanted * kChannels, 0.0f);
    pw_stream_events events{};
    events.version = PW_VERSION_STREAM_EVENTS;
    events.process = &onProcess;

    pw_thread_loop* loop = pw_thread_loop_new("capture", nullptr);
    pw_thread_loop_lock(loop);
    pw_context* context = pw_context_new(pw_thread_loop_get_loop(loop),
                                         pw_properties_new(PW_KEY_CONFIG_NAME, "client-rt.conf", nullptr), 0);
    pw_core* core = context ? pw_context_connect(context, nullptr, 0) : nullptr;
    if (core) {
        capture.stream = pw_stream_new(
            core, "test-capture",
            pw_properties_new(PW_KEY_MEDIA_TYPE, "Audio", PW_KEY_MEDIA_CATEGORY, "Capture", PW_KEY_NODE_NAME,
                              "test-capture", "target.object", sinkName.c_str(), "stream.capture.sink", "true", nullptr));
    }
    if (capture.stream) {
        pw_stream_add_listener(capture.stream, &capture.hook, &events, &capture);
        std::uint8_t buffer[512];
        spa_pod_builder b = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
        spa_audio_info_raw info{};
        info.format = SPA_AUDIO_FORMAT_F32;
        info.rate = std::uint32_t(kRate);
        info.channels = kChannels;
        info.position[0] = SPA_AUDIO_CHANNEL_FL;
        info.position[1] = SPA_AUDIO_CHANNEL_FR;
        const spa_pod* params[1] = {spa_format_audio_raw_build(&b, SPA_PARAM_EnumFormat, &info)};
        pw_stream_connect(capture.stream, PW_DIRECTION_INPUT, PW_ID_ANY,
                          pw_stream_flags(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS
                                          | PW_STREAM_FLAG_RT_PROCESS),
                          params, 1);
    }
    pw_thread_loop_unlock(loop);
    pw_thread_loop_start(loop);

    if (capture.stream) {
        waitUntil([&] { return capture.frames.load(std::memory_order_acquire) >= wanted; }, seconds + kGraphSeconds);
    }

    pw_thread_loop_lock(loop);
    if (capture.stream) pw_stream_destroy(capture.stream);
    if (core) pw_core_disconnect(core);
    pw_thread_loop_unlock(loop);
    pw_thread_loop_stop(loop);
    if (context) pw_context_destroy(context);
    pw_thread_loop_destroy(loop);

    Recording recording;
    recording.sampleRate = kRate;
    recording.channels = kChannels;
    capture.samples.resize(capture.frames.load() * kChannels);
    recording.samples = std::move(capture.samples);
    return recording;
}

}  // namespace tessaphone::testing
