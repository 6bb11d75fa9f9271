// One discovery pass over this machine's real /proc and desktop entries, with a few simulated
// audio processes: the work the controller's discovery queue does every refresh.
#include "engine/AudioProcessDiscovery.h"
#include "platform/VirtualExecutor.h"
#include "platform/sim/SimulatedAudioSystem.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

using namespace tessaphone;

static void BM_DiscoverAudioApps(benchmark::State& state) {
    platform::VirtualExecutor executor;
    platform::SimulatedAudioSystem audio(executor);
    for (platform::ProcessID pid : {1, getppid(), getpid() + 100000, 4242, 4243}) audio.addProcess(pid, true);
    engine::AudioProcessDiscovery discovery(audio);
    for (auto _ : state) benchmark::DoNotOptimize(discovery.discoverAudioApps());
}
BENCHMARK(BM_DiscoverAudioApps)->Unit(benchmark::kMillisecond);
