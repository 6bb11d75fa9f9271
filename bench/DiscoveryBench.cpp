// One discovery pass over this machine's real /proc and desktop entries, with a few simulated
// audio processes: the work the controller's discovery queue does every refresh.
//
// BM_DiscoverHelperAmongEntries: one playing process named like a helper (the benchmark itself,
// renamed "Tone Helper"), matched against the running applications with a generated folder of N
// desktop entries installed. Measured on the shared 8-core development machine under load
// (RelWithDebInfo, about 400 processes), per pass:
//   500 entries: 12.0 ms    20,000 entries: 12.4 ms
// and before the entries were looked up by name (every process walked every entry): 57 ms and
// 2,048 ms. Reading the process list is what is left; the entries cost one lookup per process,
// whatever their number.
#include "engine/AudioProcessDiscovery.h"
#include "platform/VirtualExecutor.h"
#include "platform/linux/DesktopEntryIndex.h"
#include "platform/linux/ProcReader.h"
#include "platform/sim/SimulatedAudioSystem.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/prctl.h>
#include <unistd.h>

using namespace tessaphone;

namespace {

// A temporary data folder with `count` desktop entries; removed when dropped.
struct GeneratedEntries {
    explicit GeneratedEntries(int count) {
        char pattern[] = "/tmp/tessaphone-bench-XXXXXX";
        path = ::mkdtemp(pattern);
        std::filesystem::create_directories(path + "/applications");
        for (int n = 0; n < count; ++n) {
            std::ofstream(path + "/applications/org.example.App" + std::to_string(n) + ".desktop")
                << "[Desktop Entry]\nType=Application\nName=App " << n << "\nExec=app-" << n
                << " %U\nStartupWMClass=AppWindow" << n << "\nIcon=app-" << n << "\n";
        }
        // An hour old, as an installed folder is: one changed just now is read again each pass.
        auto folder = path + "/applications";
        std::filesystem::last_write_time(folder, std::filesystem::last_write_time(folder) - std::chrono::hours(1));
    }
    ~GeneratedEntries() { std::filesystem::remove_all(path); }
    std::string path;
};

}  // namespace

static void BM_DiscoverAudioApps(benchmark::State& state) {
    platform::VirtualExecutor executor;
    platform::SimulatedAudioSystem audio(executor);
    for (platform::ProcessID pid : {1, getppid(), getpid() + 100000, 4242, 4243}) audio.addProcess(pid, true);
    engine::AudioProcessDiscovery discovery(audio);
    for (auto _ : state) benchmark::DoNotOptimize(discovery.discoverAudioApps());
}
BENCHMARK(BM_DiscoverAudioApps)->Unit(benchmark::kMillisecond);

static void BM_DiscoverHelperAmongEntries(benchmark::State& state) {
    GeneratedEntries entries(int(state.range(0)));
    ::prctl(PR_SET_NAME, "Tone Helper");
    platform::VirtualExecutor executor;
    platform::SimulatedAudioSystem audio(executor);
    audio.addProcess(getpid(), true);
    engine::AudioProcessDiscovery discovery(audio, platform::ProcReader(), platform::DesktopEntryIndex({entries.path}), 0);
    for (auto _ : state) benchmark::DoNotOptimize(discovery.discoverAudioApps());
}
BENCHMARK(BM_DiscoverHelperAmongEntries)->Arg(500)->Arg(20000)->Unit(benchmark::kMillisecond);
