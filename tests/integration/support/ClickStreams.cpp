#include "support/ClickStreams.h"

#include "support/FloatStereoStream.h"

#include <pipewire/pipewire.h>
#include <spa/support/log.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

namespace tessaphone::testing {

namespace {

struct MissedWakeupLog;

struct Stream {
    pw_stream* stream = nullptr;
    spa_hook hook{};
    spa_io_position* position = nullptr;
    const char* name = "";
    int channel = 0;
    unsigned period = 48000;
    bool ownFrames = false;
    std::uint64_t written = 0;
    // Wakeups of this stream's node that the process was too late to answer, as PipeWire reports
    // them on the real-time thread just before the callback; the callback takes them up.
    std::atomic<std::uint64_t> missedWakeups{0};
    std::uint64_t missedTaken = 0;
    std::uint64_t lastPosition = 0;
    std::uint64_t lastFrames = 0;
    // When the next cycle after the last call's began, and when that call ended (monotonic ns).
    std::uint64_t nextCycleNs = 0;
    std::uint64_t lastEndNs = 0;
    std::atomic<std::uint64_t> missedFrames{0};
    // Calls this stream was late for, whether or not the graph clock went on without it.
    std::atomic<std::uint64_t> lateCycles{0};
    const MissedWakeupLog* log = nullptr;
};

// The process's PipeWire log, wrapped while the streams play: it counts each stream's missed
// wakeups and hands every message on to the log it replaced, at that log's level.
struct MissedWakeupLog {
    spa_log wrapper{};
    spa_log_methods methods{};
    spa_log* previous = nullptr;
    spa_log_level previousLevel = SPA_LOG_LEVEL_WARN;
    Stream* streams[2] = {};

    void count(const char* fmt, va_list args) {
        char line[256];
        std::vsnprintf(line, sizeof line, fmt, args);
        // "(<node name>-<id>) client missed <n> wakeups"
        const char* end = std::strchr(line, ')');
        unsigned long long missed = 0;
        if (!end || line[0] != '(' || std::sscanf(end, ") client missed %llu wakeups", &missed) != 1) return;
        for (Stream* s : streams) {
            const std::size_t n = std::strlen(s->name);
            if (n && std::strncmp(line + 1, s->name, n) == 0 && line[1 + n] == '-') s->missedWakeups += missed;
        }
    }

    static void logtv(void* data, spa_log_level level, const spa_log_topic* topic, const char* file, int line,
                      const char* func, const char* fmt, va_list args) {
        auto* self = static_cast<MissedWakeupLog*>(data);
        if (std::strstr(fmt, "client missed")) {
            va_list copy;
            va_copy(copy, args);
            self->count(fmt, copy);
            va_end(copy);
        }
        if (level <= self->previousLevel) spa_log_logtv(self->previous, level, topic, file, line, func, fmt, args);
    }
    static void logv(void* data, spa_log_level level, const char* file, int line, const char* func, const char* fmt,
                     va_list args) {
        logtv(data, level, nullptr, file, line, func, fmt, args);
    }
    static void logf(void* data, spa_log_level level, const char* file, int line, const char* func, const char* fmt, ...) {
        va_list args;
        va_start(args, fmt);
        logtv(data, level, nullptr, file, line, func, fmt, args);
        va_end(args);
    }
    static void logtf(void* data, spa_log_level level, const spa_log_topic* topic, const char* file, int line,
                      const char* func, const char* fmt, ...) {
        va_list args;
        va_start(args, fmt);
        logtv(data, level, topic, file, line, func, fmt, args);
        va_end(args);
    }

    void install(Stream& left, Stream& right) {
        streams[0] = &left;
        streams[1] = &right;
        methods.version = SPA_VERSION_LOG_METHODS;
        methods.log = &logf;
        methods.logv = &logv;
        methods.logt = &logtf;
        methods.logtv = &logtv;
        wrapper.iface = SPA_INTERFACE_INIT(SPA_TYPE_INTERFACE_Log, SPA_VERSION_LOG, &methods, this);
        previous = pw_log_get();
        previousLevel = previous->level;
        pw_log_set(&wrapper);
    }
    // Each new context of the process sets the level from its configuration ("log.level"), which
    // would turn the count off: the streams' calls turn it on again.
    spa_log_level countingLevel() const { return std::max(previousLevel, SPA_LOG_LEVEL_INFO); }
    void keepCounting() const {
        if (previous && pw_log_level < countingLevel()) pw_log_set_level(countingLevel());
    }
    void uninstall() {
        if (!previous) return;
        pw_log_set(previous);
        pw_log_set_level(previousLevel);
    }
};

void onIoChanged(void* data, std::uint32_t id, void* area, std::uint32_t) {
    if (id == SPA_IO_Position) static_cast<Stream*>(data)->position = static_cast<spa_io_position*>(area);
}

// A cycle the process was too late for is a cycle whose sound it never wrote: the graph clock
// went on further than the stream had written since its last call. That happens when PipeWire
// reports wakeups it missed, or when its last call ended after the next cycle had begun (the
// driver then goes on without it). Those frames count as written, as a player's own clock would
// go on; a stream the graph stopped driving, its calls on time, is held up as before.
void takeUpMissedCycles(Stream& s) {
    const std::uint64_t missed = s.missedWakeups.load(std::memory_order_relaxed);
    const std::uint64_t position = s.position ? s.position->clock.position : 0;
    const bool late = missed != s.missedTaken || s.lastEndNs > s.nextCycleNs;
    if (late && s.lastPosition) s.lateCycles.fetch_add(1, std::memory_order_relaxed);
    if (late && s.lastPosition && position > s.lastPosition + s.lastFrames) {
        s.missedFrames.fetch_add(position - s.lastPosition - s.lastFrames, std::memory_order_relaxed);
    }
    s.missedTaken = missed;
    s.lastPosition = position;
    if (s.position) s.nextCycleNs = nextCycleNanoseconds(s.position->clock);
}

void onProcess(void* data) {
    auto* s = static_cast<Stream*>(data);
    pw_buffer* b = pw_stream_dequeue_buffer(s->stream);
    if (!b) return;
    spa_data& d = b->buffer->datas[0];
    auto* out = static_cast<float*>(d.data);
    if (out) {
        std::uint32_t frames = d.maxsize / (2 * sizeof(float));
        if (b->requested) frames = std::min<std::uint32_t>(frames, std::uint32_t(b->requested));
        const bool counted = s->ownFrames || s->position;
        s->log->keepCounting();
        takeUpMissedCycles(*s);
        const std::uint64_t start = s->ownFrames  ? s->written + s->missedFrames.load(std::memory_order_relaxed)
                                    : s->position ? s->position->clock.position
                                                  : 0;
        s->written += frames;
        s->lastFrames = frames;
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
    s->lastEndNs = monotonicNanoseconds();
}

}  // namespace

struct ClickStreams::Impl {
    pw_thread_loop* loop = nullptr;
    // One real-time context for both streams, as a player has (pw-play's, or the sound server's
    // for a PulseAudio client): a loaded machine then delays their calls as it delays a player's.
    pw_context* context = nullptr;
    pw_core* core = nullptr;
    Stream left, right;
    pw_stream_events events{};
    MissedWakeupLog log;
    bool connected = false;

    bool open(Stream& s, const char* name, const std::string& pid) {
        s.name = name;
        pw_properties* props =
            pw_properties_new(PW_KEY_MEDIA_TYPE, "Audio", PW_KEY_MEDIA_CATEGORY, "Playback", PW_KEY_MEDIA_ROLE, "Music",
                              PW_KEY_NODE_NAME, name, PW_KEY_APP_NAME, name, nullptr);
        if (!pid.empty()) pw_properties_set(props, PW_KEY_APP_PROCESS_ID, pid.c_str());
        s.stream = pw_stream_new(core, name, props);
        if (!s.stream) return false;
        pw_stream_add_listener(s.stream, &s.hook, &events, &s);
        return connectFloatStereo(s.stream, PW_DIRECTION_OUTPUT, 48000) >= 0;
    }
};

ClickStreams::ClickStreams(int rightPid, unsigned period, Count count) : impl_(std::make_unique<Impl>()) {
    impl_->left.ownFrames = impl_->right.ownFrames = count == Count::ownFrames;
    pw_init(nullptr, nullptr);
    impl_->events.version = PW_VERSION_STREAM_EVENTS;
    impl_->events.process = &onProcess;
    impl_->events.io_changed = &onIoChanged;
    impl_->left.channel = 0;
    impl_->right.channel = 1;
    impl_->left.period = impl_->right.period = period;
    impl_->left.log = impl_->right.log = &impl_->log;
    impl_->log.install(impl_->left, impl_->right);
    impl_->loop = pw_thread_loop_new("clicks", nullptr);
    pw_thread_loop_lock(impl_->loop);
    impl_->context = pw_context_new(pw_thread_loop_get_loop(impl_->loop),
                                    pw_properties_new(PW_KEY_CONFIG_NAME, "client-rt.conf", nullptr), 0);
    impl_->core = impl_->context ? pw_context_connect(impl_->context, nullptr, 0) : nullptr;
    impl_->connected = impl_->core && impl_->open(impl_->left, leftName, "") &&
                       impl_->open(impl_->right, rightName, std::to_string(rightPid));
    impl_->log.keepCounting();
    pw_thread_loop_unlock(impl_->loop);
    pw_thread_loop_start(impl_->loop);
}

ClickStreams::~ClickStreams() {
    pw_thread_loop_stop(impl_->loop);
    if (impl_->left.stream) pw_stream_destroy(impl_->left.stream);
    if (impl_->right.stream) pw_stream_destroy(impl_->right.stream);
    if (impl_->core) pw_core_disconnect(impl_->core);
    if (impl_->context) pw_context_destroy(impl_->context);
    pw_thread_loop_destroy(impl_->loop);
    impl_->log.uninstall();
}

std::uint32_t ClickStreams::missedFrames(Side side) const {
    return std::uint32_t((side == Side::left ? impl_->left : impl_->right).missedFrames.load(std::memory_order_relaxed));
}

std::uint64_t ClickStreams::lateCycles(Side side) const {
    return (side == Side::left ? impl_->left : impl_->right).lateCycles.load(std::memory_order_relaxed);
}

bool ClickStreams::ok() const { return impl_->connected; }

std::vector<long> clickOnsets(const Recording& r, unsigned channel) {
    std::vector<long> out;
    for (std::size_t f = 1; f < r.frames(); ++f) {
        if (r.samples[f * r.channels + channel] > 0.25f && r.samples[(f - 1) * r.channels + channel] <= 0.25f) {
            out.push_back(long(f));
        }
    }
    return out;
}

}  // namespace tessaphone::testing
