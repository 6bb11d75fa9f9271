// Started with TESSAPHONE_BARE_FILTERS=<count>, any integration test executable plays the floor of
// what a tap can cost the mixer: <count> filter nodes (node names "tessaphone-bare-1", …) with the
// ports of the mixer's device, whose real-time callback takes every port's buffer and copies input
// to output, nothing else. It prints "ready" once they are connected and waits to be killed;
// bench/pipewire-cpu links them as a tap's device is linked and measures them beside the mixer.
#include <pipewire/filter.h>
#include <pipewire/pipewire.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::array<const char*, 8> kPortNames = {"input_FL",  "input_FR",  "output_FL", "output_FR",
                                                   "bridge_FL", "bridge_FR", "probe_FL",  "probe_FR"};

struct BareFilter {
    pw_filter* filter = nullptr;
    spa_hook hook{};
    std::array<void*, 8> ports{};
};

void onProcess(void* data, spa_io_position* position) {
    auto* f = static_cast<BareFilter*>(data);
    const std::uint32_t frames = position ? std::uint32_t(position->clock.duration) : 0;
    if (frames == 0) return;
    std::array<float*, 8> buffers{};
    for (std::size_t p = 0; p < buffers.size(); ++p) {
        buffers[p] = static_cast<float*>(pw_filter_get_dsp_buffer(f->ports[p], frames));
    }
    for (std::size_t c = 0; c < 2; ++c) {
        float* out = buffers[2 + c];
        if (!out) continue;
        if (buffers[c]) std::memcpy(out, buffers[c], frames * sizeof(float));
        else std::memset(out, 0, frames * sizeof(float));
    }
}

[[noreturn]] void runBareFilters(int count) {
    pw_init(nullptr, nullptr);
    pw_thread_loop* loop = pw_thread_loop_new("bare-filters", nullptr);
    // The mixer's own configuration: a real-time data thread where the system allows it.
    pw_context* context =
        pw_context_new(pw_thread_loop_get_loop(loop), pw_properties_new(PW_KEY_CONFIG_NAME, "client-rt.conf", nullptr), 0);
    if (!loop || !context || pw_thread_loop_start(loop) < 0) std::_Exit(3);
    pw_thread_loop_lock(loop);
    pw_core* core = pw_context_connect(context, nullptr, 0);
    if (!core) std::_Exit(3);
    static pw_filter_events events = [] {
        pw_filter_events e{};
        e.version = PW_VERSION_FILTER_EVENTS;
        e.process = &onProcess;
        return e;
    }();
    std::vector<BareFilter> filters(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        BareFilter& f = filters[std::size_t(i)];
        std::string name = "tessaphone-bare-" + std::to_string(i + 1);
        f.filter = pw_filter_new(
            core, name.c_str(),
            pw_properties_new(PW_KEY_NODE_NAME, name.c_str(), PW_KEY_MEDIA_TYPE, "Audio", PW_KEY_MEDIA_CATEGORY, "Filter",
                              PW_KEY_MEDIA_ROLE, "DSP", "node.always-process", "true", nullptr));
        if (!f.filter) std::_Exit(4);
        pw_filter_add_listener(f.filter, &f.hook, &events, &f);
        for (std::size_t p = 0; p < kPortNames.size(); ++p) {
            const bool output = p == 2 || p == 3;
            f.ports[p] = pw_filter_add_port(
                f.filter, output ? PW_DIRECTION_OUTPUT : PW_DIRECTION_INPUT, PW_FILTER_PORT_FLAG_MAP_BUFFERS, 0,
                pw_properties_new(PW_KEY_FORMAT_DSP, "32 bit float mono audio", PW_KEY_PORT_NAME, kPortNames[p],
                                  PW_KEY_AUDIO_CHANNEL, p % 2 ? "FR" : "FL", nullptr),
                nullptr, 0);
        }
        if (pw_filter_connect(f.filter, PW_FILTER_FLAG_RT_PROCESS, nullptr, 0) < 0) std::_Exit(4);
    }
    pw_thread_loop_unlock(loop);
    std::printf("ready\n");
    std::fflush(stdout);
    for (;;) ::pause();
}

[[maybe_unused]] const bool bareFilters = [] {
    const char* request = std::getenv("TESSAPHONE_BARE_FILTERS");
    if (request) runBareFilters(std::max(1, std::atoi(request)));
    return false;
}();

}  // namespace
