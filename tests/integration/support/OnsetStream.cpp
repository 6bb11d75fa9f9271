/*
 * A PipeWire stream of its own, on a thread loop it owns, plays one impulse and notes when it
 * played. The constructor registers onProcess and onIoChanged, creates the stream under the loop
 * lock, connects it as float stereo at 48000 Hz, and only then starts the loop. onIoChanged keeps
 * the graph's position area. onProcess writes silence into every buffer, except that the first
 * cycle with frames and a position gets kOnset in its first frame and its clock.nsec stored.
 * onsetNanoseconds reads that store from any thread.
 */
#include "support/OnsetStream.h"

#include "support/FloatStereoStream.h"

#include <pipewire/pipewire.h>

#include <atomic>
#include <string>

namespace tessaphone::testing {

struct OnsetStream::Impl {
    pw_thread_loop* loop = nullptr;
    pw_stream* stream = nullptr;
    spa_hook hook{};
    pw_stream_events events{};
    spa_io_position* position = nullptr;
    // Zero means the impulse has not played. The loop thread stores it once, with release; readers
    // load it with acquire.
    std::atomic<std::uint64_t> onset{0};
    bool connected = false;

    static void onIoChanged(void* data, std::uint32_t id, void* area, std::uint32_t) {
        if (id == SPA_IO_Position) static_cast<Impl*>(data)->position = static_cast<spa_io_position*>(area);
    }

    static void onProcess(void* data) {
        auto* self = static_cast<Impl*>(data);
        pw_buffer* b = pw_stream_dequeue_buffer(self->stream);
        if (!b) return;
        spa_data& d = b->buffer->datas[0];
        if (auto* out = static_cast<float*>(d.data)) {
            // Interleaved stereo floats take 8 bytes a frame, so a maxsize of 8192 bytes gives
            // 1024 frames; a smaller `requested` count from the server caps it.
            std::uint32_t frames = d.maxsize / (2 * sizeof(float));
            if (b->requested) frames = std::min<std::uint32_t>(frames, std::uint32_t(b->requested));
            std::fill(out, out + 2 * frames, 0.0f);
            // Without a position area there is no clock time to note, so the impulse waits for a
            // cycle that has one.
            if (frames > 0 && self->onset.load(std::memory_order_relaxed) == 0 && self->position) {
                out[0] = out[1] = kOnset;
                self->onset.store(self->position->clock.nsec, std::memory_order_release);
            }
            // The chunk tells the server how many bytes of the buffer are valid, here exactly the
            // frames filled.
            d.chunk->offset = 0;
            d.chunk->stride = 2 * sizeof(float);
            d.chunk->size = frames * 2 * sizeof(float);
        }
        pw_stream_queue_buffer(self->stream, b);
    }
};

OnsetStream::OnsetStream(int pid) : impl_(std::make_unique<Impl>()) {
    pw_init(nullptr, nullptr);
    Impl& i = *impl_;
    i.events.version = PW_VERSION_STREAM_EVENTS;
    i.events.process = &Impl::onProcess;
    i.events.io_changed = &Impl::onIoChanged;
    i.loop = pw_thread_loop_new("onset", nullptr);
    pw_thread_loop_lock(i.loop);
    pw_properties* props = pw_properties_new(PW_KEY_MEDIA_TYPE, "Audio", PW_KEY_MEDIA_CATEGORY, "Playback",
                                             PW_KEY_MEDIA_ROLE, "Music", PW_KEY_NODE_NAME, "onset-stream", PW_KEY_APP_NAME,
                                             "onset-stream", PW_KEY_APP_PROCESS_ID, std::to_string(pid).c_str(), nullptr);
    i.stream = pw_stream_new_simple(pw_thread_loop_get_loop(i.loop), "onset-stream", props, &i.events, &i);
    i.connected = i.stream && connectFloatStereo(i.stream, PW_DIRECTION_OUTPUT, 48000) >= 0;
    pw_thread_loop_unlock(i.loop);
    pw_thread_loop_start(i.loop);
}

OnsetStream::~OnsetStream() {
    // The loop is stopped before the stream is destroyed, so onProcess cannot run against a stream
    // that is going away.
    pw_thread_loop_stop(impl_->loop);
    if (impl_->stream) pw_stream_destroy(impl_->stream);
    pw_thread_loop_destroy(impl_->loop);
}

// This reports only whether the stream connected, not whether the impulse has played.
bool OnsetStream::ok() const { return impl_->connected; }

std::uint64_t OnsetStream::onsetNanoseconds() const { return impl_->onset.load(std::memory_order_acquire); }

}  // namespace tessaphone::testing
