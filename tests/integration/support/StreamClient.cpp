// Started with TESSAPHONE_STREAM_CLIENT=<signal>, any integration test executable plays a
// long-lived application instead of running its tests: one connection to the sound server
// (application name "StreamApp") and an output stream (node name "stream-client") playing the
// signal: a frequency for a sine at amplitude 0.25, or pink noise (see TestSignal). SIGUSR1
// closes the stream while the connection stays, the next SIGUSR1 opens a new one, as browsers do
// around silence. When the server goes away it connects again and plays a new stream, as desktop
// applications do.
#include "support/EndsWithItsTest.h"
#include "support/FloatStereoStream.h"
#include "support/TestSignal.h"

#include <pipewire/pipewire.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <pthread.h>
#include <cstdlib>
#include <optional>
#include <string>

namespace {

constexpr double kRate = 48000;

struct Client {
    pw_main_loop* loop = nullptr;
    pw_context* context = nullptr;
    pw_core* core = nullptr;
    spa_hook coreHook{};
    pw_stream* stream = nullptr;
    spa_hook streamHook{};
    spa_source* retry = nullptr;
    pw_core_events coreEvents{};
    pw_stream_events streamEvents{};
    std::optional<tessaphone::testing::TestSignal> signal;
};

void onProcess(void* data) {
    auto* c = static_cast<Client*>(data);
    pw_buffer* b = pw_stream_dequeue_buffer(c->stream);
    if (!b) return;
    spa_data& d = b->buffer->datas[0];
    auto* out = static_cast<float*>(d.data);
    if (!out) return;
    std::uint32_t frames = d.maxsize / (2 * sizeof(float));
    if (b->requested) frames = std::min<std::uint32_t>(frames, std::uint32_t(b->requested));
    for (std::uint32_t i = 0; i < frames; ++i) {
        const float v = c->signal->next();
        out[2 * i] = v;
        out[2 * i + 1] = v;
    }
    d.chunk->offset = 0;
    d.chunk->stride = 2 * sizeof(float);
    d.chunk->size = frames * 2 * sizeof(float);
    pw_stream_queue_buffer(c->stream, b);
}

void openStream(Client& c) {
    pw_properties* props = pw_properties_new(PW_KEY_MEDIA_TYPE, "Audio", PW_KEY_MEDIA_CATEGORY, "Playback",
                                             PW_KEY_NODE_NAME, "stream-client", nullptr);
    c.stream = pw_stream_new(c.core, "stream-client", props);
    pw_stream_add_listener(c.stream, &c.streamHook, &c.streamEvents, &c);
    tessaphone::testing::connectFloatStereo(c.stream, PW_DIRECTION_OUTPUT, std::uint32_t(kRate));
}

void closeStream(Client& c) {
    if (!c.stream) return;
    spa_hook_remove(&c.streamHook);
    pw_stream_destroy(c.stream);
    c.stream = nullptr;
}

bool connectAndPlay(Client& c) {
    pw_properties* props = pw_properties_new(PW_KEY_APP_NAME, "StreamApp", nullptr);
    c.core = pw_context_connect(c.context, props, 0);
    if (!c.core) return false;
    pw_core_add_listener(c.core, &c.coreHook, &c.coreEvents, &c);
    openStream(c);
    return true;
}

void disconnect(Client& c) {
    closeStream(c);
    if (!c.core) return;
    spa_hook_remove(&c.coreHook);
    pw_core_disconnect(c.core);
    c.core = nullptr;
}

void armRetry(Client& c) {
    timespec soon{0, 200 * 1000 * 1000};
    pw_loop_update_timer(pw_main_loop_get_loop(c.loop), c.retry, &soon, nullptr, false);
}

[[noreturn]] void runClient(const std::string& request) {
    tessaphone::testing::endWithItsTest();
    // Only the loop's signal source may take SIGUSR1: block it before any thread starts.
    sigset_t usr1;
    sigemptyset(&usr1);
    sigaddset(&usr1, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &usr1, nullptr);
    pw_init(nullptr, nullptr);
    static Client c;
    c.signal.emplace(request, kRate);
    c.loop = pw_main_loop_new(nullptr);
    pw_loop* loop = pw_main_loop_get_loop(c.loop);
    c.context = pw_context_new(loop, pw_properties_new(PW_KEY_CONFIG_NAME, "client-rt.conf", nullptr), 0);
    c.coreEvents.version = PW_VERSION_CORE_EVENTS;
    c.coreEvents.error = [](void* data, std::uint32_t id, int, int res, const char*) {
        auto* client = static_cast<Client*>(data);
        if (id == PW_ID_CORE && res == -EPIPE) armRetry(*client);
    };
    c.streamEvents.version = PW_VERSION_STREAM_EVENTS;
    c.streamEvents.process = &onProcess;
    c.retry = pw_loop_add_timer(
        loop,
        [](void* data, std::uint64_t) {
            auto* client = static_cast<Client*>(data);
            disconnect(*client);
            if (!connectAndPlay(*client)) armRetry(*client);
        },
        &c);
    pw_loop_add_signal(
        loop, SIGUSR1,
        [](void* data, int) {
            auto* client = static_cast<Client*>(data);
            if (client->stream) {
                closeStream(*client);
            } else if (client->core) {
                openStream(*client);
            }
        },
        &c);
    if (!connectAndPlay(c)) std::_Exit(3);
    pw_main_loop_run(c.loop);
    std::_Exit(0);
}

[[maybe_unused]] const bool streamClient = [] {
    const char* request = std::getenv("TESSAPHONE_STREAM_CLIENT");
    if (request) runClient(request);
    return false;
}();

}  // namespace
