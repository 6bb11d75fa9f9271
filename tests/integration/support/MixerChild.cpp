// Started with TESSAPHONE_MIXER_CHILD=<pid>[,<pid>…][:guard][:stages], any integration test
// executable plays the mixer instead of running its tests: it connects to the sound server (with
// the signal guard when asked), taps each listed process through the engine's tap manager (with
// every processing stage on when asked), prints "ready" and waits to be killed. The tests use it
// to kill a mixer; bench/pipewire-cpu uses it to measure one.
#include "dsp/CompressorPreset.h"
#include "engine/AudioTapManager.h"
#include "platform/Clock.h"
#include "platform/ThreadExecutor.h"
#include "platform/pipewire/PipeWireAudioSystem.h"
#include "support/AudioHarness.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

using namespace tessaphone;
using namespace tessaphone::platform;

void turnEveryStageOn(engine::AudioTapManager& manager, pid_t pid) {
    for (int band = 0; band < 10; ++band) manager.setEQ(pid, band, band % 2 ? 3.0f : -2.0f);
    manager.setCompressor(pid, dsp::CompressorPreset::music());
    manager.setLimiterEnabled(pid, true);
    manager.setNormalizationEnabled(pid, true);
    manager.setStereoWidth(pid, 1.5f);
    manager.setCrossfeed(pid, 0.5f);
    manager.setBalance(pid, 0.2f);
    manager.setNoiseGate(pid, true, -70.0f);
}

[[noreturn]] void runMixer(const std::string& request) {
    std::vector<pid_t> pids;
    std::stringstream list(request.substr(0, request.find(':')));
    for (std::string item; std::getline(list, item, ',');) pids.push_back(pid_t(std::atoi(item.c_str())));
    PipeWireOptions options;
    options.guardSignals = request.find(":guard") != std::string::npos;
    bool stages = request.find(":stages") != std::string::npos;
    auto system = PipeWireAudioSystem::connect(options);
    if (!system) std::_Exit(3);
    for (pid_t pid : pids) {
        if (!tessaphone::testing::waitUntil(
                [&] { return tessaphone::testing::processObjectOf(*system, pid) != kAudioObjectUnknown; },
                tessaphone::testing::kGraphSeconds))
            std::_Exit(4);
    }
    ThreadExecutor executor;
    SystemClock clock;
    std::unique_ptr<engine::AudioTapManager> manager;
    bool tapped = true;
    executor.main().sync([&] {
        manager = std::make_unique<engine::AudioTapManager>(*system, executor, clock);
        for (pid_t pid : pids) {
            tapped = manager->createTap(pid, std::nullopt) && tapped;
            if (stages) turnEveryStageOn(*manager, pid);
        }
    });
    if (!tapped) std::_Exit(5);
    std::printf("ready\n");
    std::fflush(stdout);
    for (;;) ::pause();
}

[[maybe_unused]] const bool mixerChild = [] {
    const char* request = std::getenv("TESSAPHONE_MIXER_CHILD");
    if (request) runMixer(request);
    return false;
}();

}  // namespace
