// Started with TESSAPHONE_PULSE_CLIENT=<frequency>, any integration test executable plays a
// long-lived PulseAudio application instead of running its tests, as browsers and most desktop
// applications play: through the sound server's PulseAudio server, one context (application name
// "PulseApp") with one playback stream (node name "pulse-client") of a sine at amplitude 0.25.
// When the server goes away the same process connects again a moment later and plays a new
// stream. SIGUSR1 closes its connection to the server while the process runs on, as players and
// games do between plays; the next SIGUSR1 connects again and plays a new stream.
#include "support/EndsWithItsTest.h"

#include <pulse/pulseaudio.h>

#include <cmath>
#include <csignal>
#include <cstdlib>
#include <numbers>
#include <string>

namespace {

constexpr std::uint32_t kPulseRate = 48000;
constexpr pa_usec_t kReconnectPause = 200 * 1000;

struct PulseClient {
    pa_mainloop* loop = nullptr;
    pa_mainloop_api* api = nullptr;
    pa_context* context = nullptr;
    pa_stream* stream = nullptr;
    double frequency = 440;
    double phase = 0;
};

void connectPulseContext(PulseClient& c);

void writePulseTone(pa_stream* stream, std::size_t bytes, void* data) {
    auto* c = static_cast<PulseClient*>(data);
    void* buffer = nullptr;
    if (pa_stream_begin_write(stream, &buffer, &bytes) < 0 || !buffer) return;
    auto* out = static_cast<float*>(buffer);
    const std::size_t frames = bytes / (2 * sizeof(float));
    const double step = 2 * std::numbers::pi * c->frequency / kPulseRate;
    for (std::size_t i = 0; i < frames; ++i) {
        const float v = float(0.25 * std::sin(c->phase));
        out[2 * i] = v;
        out[2 * i + 1] = v;
        c->phase = std::fmod(c->phase + step, 2 * std::numbers::pi);
    }
    pa_stream_write(stream, buffer, frames * 2 * sizeof(float), nullptr, 0, PA_SEEK_RELATIVE);
}

void openPulseStream(PulseClient& c) {
    const pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, kPulseRate, 2};
    pa_proplist* props = pa_proplist_new();
    pa_proplist_sets(props, "node.name", "pulse-client");
    c.stream = pa_stream_new_with_proplist(c.context, "tone", &spec, nullptr, props);
    pa_proplist_free(props);
    pa_stream_set_write_callback(c.stream, &writePulseTone, &c);
    pa_stream_connect_playback(c.stream, nullptr, nullptr, PA_STREAM_NOFLAGS, nullptr, nullptr);
}

void reconnectPulseLater(pa_mainloop_api* api, pa_time_event* event, const struct timeval*, void* data) {
    api->time_free(event);
    auto* c = static_cast<PulseClient*>(data);
    if (c->stream) {
        pa_stream_set_write_callback(c->stream, nullptr, nullptr);
        pa_stream_unref(c->stream);
    }
    c->stream = nullptr;
    pa_context_set_state_callback(c->context, nullptr, nullptr);
    pa_context_unref(c->context);
    connectPulseContext(*c);
}

void pulseContextChanged(pa_context* context, void* data) {
    auto* c = static_cast<PulseClient*>(data);
    switch (pa_context_get_state(context)) {
    case PA_CONTEXT_READY: openPulseStream(*c); break;
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED: {
        // Let go of the context once its own callback has returned.
        struct timeval at {};
        c->api->time_new(c->api, pa_timeval_add(pa_gettimeofday(&at), kReconnectPause), &reconnectPulseLater, c);
        break;
    }
    default: break;
    }
}

void connectPulseContext(PulseClient& c) {
    pa_proplist* props = pa_proplist_new();
    pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, "PulseApp");
    c.context = pa_context_new_with_proplist(c.api, "PulseApp", props);
    pa_proplist_free(props);
    pa_context_set_state_callback(c.context, &pulseContextChanged, &c);
    // A server that is not there yet fails the context, which tries again.
    pa_context_connect(c.context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr);
}

void togglePulseConnection(pa_mainloop_api*, pa_signal_event*, int, void* data) {
    auto* c = static_cast<PulseClient*>(data);
    if (!c->context) return connectPulseContext(*c);
    if (c->stream) {
        pa_stream_set_write_callback(c->stream, nullptr, nullptr);
        pa_stream_disconnect(c->stream);
        pa_stream_unref(c->stream);
        c->stream = nullptr;
    }
    // Closed on purpose: not connected again until asked.
    pa_context_set_state_callback(c->context, nullptr, nullptr);
    pa_context_disconnect(c->context);
    pa_context_unref(c->context);
    c->context = nullptr;
}

[[noreturn]] void runPulseClient(const std::string& request) {
    tessaphone::testing::endWithItsTest();
    static PulseClient c;
    c.frequency = std::atof(request.c_str());
    c.loop = pa_mainloop_new();
    c.api = pa_mainloop_get_api(c.loop);
    pa_signal_init(c.api);
    pa_signal_new(SIGUSR1, &togglePulseConnection, &c);
    connectPulseContext(c);
    int status = 0;
    pa_mainloop_run(c.loop, &status);
    std::_Exit(status);
}

[[maybe_unused]] const bool pulseClient = [] {
    const char* request = std::getenv("TESSAPHONE_PULSE_CLIENT");
    if (request) runPulseClient(request);
    return false;
}();

}  // namespace
