#include "support/SinkCapture.h"

#include "support/FloatStereoStream.h"

#include <pipewire/pipewire.h>

#include <algorithm>
#include <atomic>
#include <thread>

namespace tessaphone::testing {

namespace {

constexpr unsigned kChannels = 2;
constexpr std::uint32_t kRate = 48000;
// More than the largest cycle a server runs (8192 frames by default).
constexpr std::uint32_t kMaxBlockFrames = 16384;

}  // namespace

bool CapturedSound::heard(std::size_t from, std::size_t to) const {
    return std::none_of(missed.begin(), missed.end(), [&](const FrameRange& m) { return m.from < to && from < m.to; });
}

std::size_t CapturedSound::missedFrames() const {
    std::size_t total = 0;
    for (const FrameRange& m : missed) total += m.to - m.from;
    return total;
}

struct SinkCapture::Stream {
    explicit Stream(double maxSeconds) : tape(std::size_t(maxSeconds * kRate), kChannels) {}

    pw_thread_loop* loop = nullptr;
    pw_context* context = nullptr;
    pw_core* core = nullptr;
    pw_stream* stream = nullptr;
    spa_hook hook{};
    GraphClockTape tape;
    // One block, copied before the clock says whether it is whole.
    std::vector<float> block = std::vector<float>(std::size_t(kMaxBlockFrames) * kChannels);
    spa_io_position* position = nullptr;
    // Where on the clock the cycle after the last call's begins; 0 when that call was late.
    std::uint64_t previousCycleEnd = 0;
    std::atomic<std::int64_t> stallMs{0};

    static void onIoChanged(void* data, std::uint32_t id, void* area, std::uint32_t) {
        if (id == SPA_IO_Position) static_cast<Stream*>(data)->position = static_cast<spa_io_position*>(area);
    }

    // The block dequeued holds the sink's sound of the cycle under way, which the clock places;
    // only in the first call after the stream started, or after cycles it missed, the block seen
    // on a loaded machine held the sound of the cycle next to the one the clock named (a click
    // then came a cycle early or late against a capture that missed nothing). That block is left
    // out, as is the block of a call that ends after the next cycle is due (the sink's next block
    // may have been copied over it, or the clock read may be that next cycle's): missed cycles,
    // like those the calls came too late for. So is a block the server marks empty: after a call
    // that came late, one of them came where the capture that missed nothing heard a click.
    static void onProcess(void* data) {
        auto* s = static_cast<Stream*>(data);
        pw_buffer* b = pw_stream_dequeue_buffer(s->stream);
        if (!b) return;
        const spa_data& d = b->buffer->datas[0];
        if (d.data && d.chunk && s->position) {
            const spa_io_clock& clock = s->position->clock;
            const std::uint64_t position = clock.position, nanoseconds = clock.nsec, duration = clock.duration;
            const std::uint64_t num = std::max<std::uint32_t>(clock.rate.num, 1), denom = clock.rate.denom;
            const std::uint64_t nextCycleNs = nextCycleNanoseconds(clock);
            const std::size_t n =
                std::min<std::size_t>(d.chunk->size / (kChannels * sizeof(float)), s->block.size() / kChannels);
            const auto* in = static_cast<const float*>(SPA_PTROFF(d.data, d.chunk->offset, void));
            std::copy(in, in + n * kChannels, s->block.begin());
            std::atomic_thread_fence(std::memory_order_acquire);
            const bool onTime = !(d.chunk->flags & SPA_CHUNK_FLAG_EMPTY) && monotonicNanoseconds() < nextCycleNs;
            const bool follows = s->previousCycleEnd == position;
            s->previousCycleEnd = onTime ? position + duration : 0;
            if (onTime && follows) {
                // The clock counts in its own rate; the stream's blocks come at kRate.
                s->tape.take(position * kRate * num / denom, nanoseconds, s->block.data(), n);
            }
        }
        pw_stream_queue_buffer(s->stream, b);
        if (const std::int64_t ms = s->stallMs.exchange(0, std::memory_order_relaxed)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        }
    }
};

SinkCapture::SinkCapture(const std::string& sinkName, double maxSeconds) : stream_(std::make_unique<Stream>(maxSeconds)) {
    pw_init(nullptr, nullptr);
    Stream& s = *stream_;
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
        connectFloatStereo(s.stream, PW_DIRECTION_INPUT, kRate);
    }
    pw_thread_loop_unlock(s.loop);
    pw_thread_loop_start(s.loop);
}

SinkCapture::~SinkCapture() {
    if (stream_) stop();
}

std::size_t SinkCapture::frames() const { return stream_ ? stream_->tape.frames() : 0; }

void SinkCapture::stallOnce(std::chrono::milliseconds pause) {
    if (stream_) stream_->stallMs.store(pause.count(), std::memory_order_relaxed);
}

CapturedSound SinkCapture::stop() {
    CapturedSound captured;
    if (!stream_) return captured;
    Stream& s = *stream_;
    // Taken before the teardown, which goes on capturing for as long as it takes.
    const std::size_t held = s.tape.frames();

    pw_thread_loop_lock(s.loop);
    if (s.stream) pw_stream_destroy(s.stream);
    if (s.core) pw_core_disconnect(s.core);
    pw_thread_loop_unlock(s.loop);
    pw_thread_loop_stop(s.loop);
    if (s.context) pw_context_destroy(s.context);
    pw_thread_loop_destroy(s.loop);

    captured.sound.sampleRate = kRate;
    captured.sound.channels = kChannels;
    captured.sound.samples = s.tape.takeSamples();
    captured.sound.samples.resize(held * kChannels);
    for (const FrameRange& m : s.tape.missed()) {
        if (m.from < held) captured.missed.push_back({m.from, std::min(m.to, held)});
    }
    captured.startNanoseconds = held > 0 ? s.tape.startNanoseconds() : 0;
    stream_.reset();
    return captured;
}

CapturedSound captureSink(const std::string& sinkName, double seconds) {
    SinkCapture capture(sinkName, seconds);
    const auto wanted = std::size_t(seconds * kRate);
    waitUntil([&] { return capture.frames() >= wanted; }, seconds + kGraphSeconds);
    return capture.stop();
}

}  // namespace tessaphone::testing
