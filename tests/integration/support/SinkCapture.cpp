#include "support/SinkCapture.h"

#include "support/FloatStereoStream.h"

#include <pipewire/pipewire.h>

#include <algorithm>
#include <atomic>
#include <cstring>

namespace tessaphone::testing {

namespace {

constexpr unsigned kChannels = 2;
constexpr double kRate = 48000;

}  // namespace

struct SinkCapture::Stream {
    pw_thread_loop* loop = nullptr;
    pw_context* context = nullptr;
    pw_core* core = nullptr;
    pw_stream* stream = nullptr;
    spa_hook hook{};
    // Sized before the stream starts: the real-time callback only copies into it.
    std::vector<float> samples;
    std::atomic<std::size_t> frames{0};
    spa_io_position* position = nullptr;
    std::atomic<std::uint64_t> start{0};

    static void onIoChanged(void* data, std::uint32_t id, void* area, std::uint32_t) {
        if (id == SPA_IO_Position) static_cast<Stream*>(data)->position = static_cast<spa_io_position*>(area);
    }

    static void onProcess(void* data) {
        auto* s = static_cast<Stream*>(data);
        pw_buffer* b = pw_stream_dequeue_buffer(s->stream);
        if (!b) return;
        const spa_data& d = b->buffer->datas[0];
        if (d.data && d.chunk) {
            const auto* in = static_cast<const float*>(SPA_PTROFF(d.data, d.chunk->offset, void));
            const std::size_t have = s->frames.load(std::memory_order_relaxed);
            const std::size_t room = s->samples.size() / kChannels - have;
            const std::size_t n = std::min<std::size_t>(d.chunk->size / (kChannels * sizeof(float)), room);
            if (have == 0 && n > 0 && s->position) s->start.store(s->position->clock.nsec, std::memory_order_relaxed);
            std::copy(in, in + n * kChannels, s->samples.begin() + std::ptrdiff_t(have * kChannels));
            s->frames.store(have + n, std::memory_order_release);
        }
        pw_stream_queue_buffer(s->stream, b);
    }
};

SinkCapture::SinkCapture(const std::string& sinkName, double maxSeconds) : stream_(std::make_unique<Stream>()) {
    pw_init(nullptr, nullptr);
    Stream& s = *stream_;
    s.samples.assign(std::size_t(maxSeconds * kRate) * kChannels, 0.0f);
    static const pw_stream_events events = [] {
        pw_stream_events e{};
        e.version = PW_VERSION_STREAM_EVENTS;
        e.process = &Stream::onProcess;
        e.io_changed = &Stream::onIoChanged;
        return e;
    }();

    s.loop = pw_thread_loop_new("capture", nullptr);
    pw_thread_loop_lock(s.loop);
    s.context = pw_context_new(pw_thread_loop_get_loop(s.loop),
                               pw_properties_new(PW_KEY_CONFIG_NAME, "client-rt.conf", nullptr), 0);
    s.core = s.context ? pw_context_connect(s.context, nullptr, 0) : nullptr;
    if (s.core) {
        s.stream = pw_stream_new(
            s.core, "test-capture",
            pw_properties_new(PW_KEY_MEDIA_TYPE, "Audio", PW_KEY_MEDIA_CATEGORY, "Capture", PW_KEY_NODE_NAME,
                              "test-capture", "target.object", sinkName.c_str(), "stream.capture.sink", "true", nullptr));
    }
    if (s.stream) {
        pw_stream_add_listener(s.stream, &s.hook, &events, &s);
        connectFloatStereo(s.stream, PW_DIRECTION_INPUT, std::uint32_t(kRate));
    }
    pw_thread_loop_unlock(s.loop);
    pw_thread_loop_start(s.loop);
}

SinkCapture::~SinkCapture() {
    if (stream_) stop();
}

std::size_t SinkCapture::frames() const { return stream_ ? stream_->frames.load(std::memory_order_acquire) : 0; }

Recording SinkCapture::stop() {
    Recording recording;
    if (!stream_) return recording;
    Stream& s = *stream_;
    // Taken before the teardown, which goes on capturing for as long as it takes.
    const std::size_t held = s.frames.load(std::memory_order_acquire);
    startNanoseconds_ = held > 0 ? s.start.load(std::memory_order_relaxed) : 0;

    pw_thread_loop_lock(s.loop);
    if (s.stream) pw_stream_destroy(s.stream);
    if (s.core) pw_core_disconnect(s.core);
    pw_thread_loop_unlock(s.loop);
    pw_thread_loop_stop(s.loop);
    if (s.context) pw_context_destroy(s.context);
    pw_thread_loop_destroy(s.loop);

    recording.sampleRate = kRate;
    recording.channels = kChannels;
    s.samples.resize(held * kChannels);
    recording.samples = std::move(s.samples);
    stream_.reset();
    return recording;
}

Recording captureSink(const std::string& sinkName, double seconds) {
    SinkCapture capture(sinkName, seconds);
    const auto wanted = std::size_t(seconds * kRate);
    waitUntil([&] { return capture.frames() >= wanted; }, seconds + kGraphSeconds);
    return capture.stop();
}

}  // namespace tessaphone::testing
