#include "support/ClickStreams.h"

#include "support/FloatStereoStream.h"

#include <pipewire/pipewire.h>

#include <cstring>
#include <string>

namespace tessaphone::testing {

namespace {

struct Stream {
    pw_stream* stream = nullptr;
    spa_hook hook{};
    spa_io_position* position = nullptr;
    int channel = 0;
    unsigned period = 48000;
    bool ownFrames = false;
    std::uint64_t written = 0;
};

void onIoChanged(void* data, std::uint32_t id, void* area, std::uint32_t)
{
    if (id == SPA_IO_Position) static_cast<Stream*>(data)->position = static_cast<spa_io_position*>(area);
}

void onProcess(void* data)
{
    auto* s = static_cast<Stream*>(data);
    pw_buffer* b = pw_stream_dequeue_buffer(s->stream);
    if (!b) return;
    spa_data& d = b->buffer->datas[0];
    auto* out = static_cast<float*>(d.data);
    if (out) {
        std::uint32_t frames = d.maxsize / (2 * sizeof(float));
        if (b->requested) frames = std::min<std::uint32_t>(frames, std::uint32_t(b->requested));
        const bool counted = s->ownFrames || s->position;
        const std::uint64_t start = s->ownFrames ? s->written : s->position ? s->position->clock.position : 0;
        s->written += frames;
        for (std::uint32_t i = 0; i < frames; ++i) {
            bool click = counted && (start + i) % s->period == 0;
            out[2 * i + std::uint32_t(s->channel)] = click ? 0.5f : 0.0f;
            out[2 * i + std::uint32_t(1 - s->channel)] = 0.0f;
        }
        d.chunk->offset = 0;
        d.chunk->stride = 2 * sizeof(float);
        d.chunk->size = frames * 2 * sizeof(float);
    }
    pw_stream_queue_buffer(s->stream, b);
}

}  // namespace

struct ClickStreams::Impl {
    pw_thread_loop* loop = nullptr;
    Stream left, right;
    pw_stream_events events{};
    bool connected = false;

    bool open(Stream& s, const char* name, const std::string& pid)
    {
        pw_properties* props = pw_properties_new(PW_KEY_MEDIA_TYPE, "Audio", PW_KEY_MEDIA_CATEGORY, "Playback",
                                                 PW_KEY_MEDIA_ROLE, "Music", PW_KEY_NODE_NAME, name,
                                                 PW_KEY_APP_NAME, name, nullptr);
        if (!pid.empty()) pw_properties_set(props, PW_KEY_APP_PROCESS_ID, pid.c_str());
        s.stream = pw_stream_new_simple(pw_thread_loop_get_loop(loop), name, props, &events, &s);
        if (!s.stream) return false;
        return connectFloatStereo(s.stream, PW_DIRECTION_OUTPUT, 48000) >= 0;
    }
};

ClickStreams::ClickStreams(int rightPid, unsigned period, Count count) : impl_(std::make_unique<Impl>())
{
    impl_->left.ownFrames = impl_->right.ownFrames = count == Count::ownFrames;
    pw_init(nullptr, nullptr);
    impl_->events.version = PW_VERSION_STREAM_EVENTS;
    impl_->events.process = &onProcess;
    impl_->events.io_changed = &onIoChanged;
    impl_->left.channel = 0;
    impl_->right.channel = 1;
    impl_->left.period = impl_->right.period = period;
    impl_->loop = pw_thread_loop_new("clicks", nullptr);
    pw_thread_loop_lock(impl_->loop);
    impl_->connected = impl_->open(impl_->left, leftName, "") && impl_->open(impl_->right, rightName, std::to_string(rightPid));
    pw_thread_loop_unlock(impl_->loop);
    pw_thread_loop_start(impl_->loop);
}

ClickStreams::~ClickStreams()
{
    pw_thread_loop_stop(impl_->loop);
    if (impl_->left.stream) pw_stream_destroy(impl_->left.stream);
    if (impl_->right.stream) pw_stream_destroy(impl_->right.stream);
    pw_thread_loop_destroy(impl_->loop);
}

bool ClickStreams::ok() const
{
    return impl_->connected;
}

}  // namespace tessaphone::testing
