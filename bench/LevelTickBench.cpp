// One level tick of the controller with tapped applications, each with a view bound to its level
// in the applications model (one dataChanged per changed row); and the same with the mixer
// window's sectioned list attached over that model, its views bound to the list's rows. The
// "sectionings" counter is how often per tick the list worked its sections out again.

#include "control/AppListModel.h"
#include "settings/InMemoryKeyValueStore.h"
#include "control/MixerViewModel.h"
#include "control/SettingsStore.h"
#include "popover/PopoverAppList.h"
#include "engine/AudioTapManager.h"
#include "engine/OutputDeviceManager.h"
#include "platform/AudioBufferList.h"
#include "platform/VirtualClock.h"
#include "platform/VirtualExecutor.h"
#include "platform/sim/SimulatedAudioSystem.h"
#include "platform/Log.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>

using namespace tessaphone;

namespace {

// Discovery that finds the scene's applications.
class SceneApps final : public engine::AudioDiscovering {
public:
    std::optional<std::vector<engine::AudioApp>> discoverAudioApps() override { return apps; }
    std::vector<engine::AudioApp> apps;
};

// The controller with `count` tapped applications on the simulated system.
struct Scene {
    explicit Scene(int count) {
        platform::SimulatedDevice speakers;
        speakers.uid = "speakers";
        audio.setDefaultOutputDevice(audio.addDevice(speakers));
        executor.runUntilIdle();
        mixer = std::make_unique<control::MixerViewModel>(executor, audio, clock, defaults, taps, discovery, devices,
                                                          std::make_shared<control::SettingsStore>(defaults));
        std::vector<engine::AudioApp> apps;
        for (int i = 0; i < count; ++i) {
            engine::AudioApp app;
            app.pid = 1000 + i;
            app.name = "App " + std::to_string(i);
            app.isPlaying = true;
            app.audioObjectID = audio.addProcess(app.pid);
            apps.push_back(app);
        }
        executor.runUntilIdle();
        discovery->apps = apps;
        mixer->refreshAppsSync();
        for (const auto& app : apps) mixer->toggleTap(app);
        executor.runUntilIdle();
        pids.reserve(apps.size());
        for (const auto& app : apps) pids.push_back(app.pid);
    }
    ~Scene() {
        mixer.reset();
        taps->removeAllTaps();
        executor.runUntilIdle();
    }

    // New audio through every tap, so that every meter moves at the next tick.
    void renderAll(float amplitude) {
        constexpr std::uint32_t kFrames = 256;
        platform::AudioBufferListStorage in(1, 2, kFrames);
        platform::AudioBufferListStorage out(1, 2, kFrames);
        std::fill(in.samples(0), in.samples(0) + 2 * kFrames, amplitude);
        for (auto pid : pids)
            if (auto device = taps->mixDeviceID(pid)) audio.render(*device, in.list(), out.list());
    }

    platform::VirtualExecutor executor;
    platform::VirtualClock clock{executor};
    platform::SimulatedAudioSystem audio{executor};
    std::shared_ptr<tessaphone::settings::InMemoryKeyValueStore> defaults =
        std::make_shared<tessaphone::settings::InMemoryKeyValueStore>();
    std::shared_ptr<engine::AudioTapManager> taps = std::make_shared<engine::AudioTapManager>(audio, executor, clock);
    std::shared_ptr<engine::OutputDeviceManager> devices = std::make_shared<engine::OutputDeviceManager>(audio, executor);
    std::shared_ptr<SceneApps> discovery = std::make_shared<SceneApps>();
    std::unique_ptr<control::MixerViewModel> mixer;
    std::vector<platform::ProcessID> pids;

    // One tick of the level loop, on its timer.
    void levelTick() { executor.advance(*mixer->levelTimerInterval()); }
};

QCoreApplication& app() {
    static int argc = 1;
    static char name[] = "bench";
    static char* argv[] = {name, nullptr};
    static QCoreApplication application(argc, argv);
    return application;
}

void tick(benchmark::State& state, Scene& scene) {
    float amplitude = 0.1f;
    for (auto _ : state) {
        state.PauseTiming();
        amplitude = amplitude > 0.8f ? 0.1f : amplitude + 0.01f;
        scene.renderAll(amplitude);
        state.ResumeTiming();
        scene.levelTick();
    }
    state.counters["rows"] = static_cast<double>(scene.pids.size());
}

// Each row's view binds the peak and RMS roles of its row of the applications model.
void BM_LevelTickRowsBoundToModel(benchmark::State& state) {
    app();
    Scene scene(static_cast<int>(state.range(0)));
    auto& model = *scene.mixer->applicationsModel();
    float sink = 0;
    QObject::connect(&model, &QAbstractItemModel::dataChanged, &model,
                     [&](const QModelIndex& from, const QModelIndex& to, const QList<int>& roles) {
                         for (int row = from.row(); row <= to.row(); ++row)
                             for (int role : roles)
                                 if (role == control::AppListModel::peakRole || role == control::AppListModel::rmsRole)
                                     sink += model.data(model.index(row), role).toFloat();
                     });
    tick(state, scene);
    benchmark::DoNotOptimize(sink);
}
BENCHMARK(BM_LevelTickRowsBoundToModel)->Arg(8)->Arg(32)->Unit(benchmark::kMicrosecond);

// The popover's list over the applications model, its row views bound to the level roles.
void BM_LevelTickWithPopoverList(benchmark::State& state) {
    app();
    int sectionings = 0;
    app::PopoverAppList::setWallClock([&] {
        ++sectionings;
        return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    });
    Scene scene(static_cast<int>(state.range(0)));
    app::PopoverAppList list;
    list.setApplications(scene.mixer->applicationsModel());
    float sink = 0;
    QObject::connect(&list, &QAbstractItemModel::dataChanged, &list,
                     [&](const QModelIndex& from, const QModelIndex& to, const QList<int>& roles) {
                         for (int row = from.row(); row <= to.row(); ++row)
                             for (int role : roles)
                                 if (role == control::AppListModel::peakRole || role == control::AppListModel::rmsRole)
                                     sink += list.data(list.index(row), role).toFloat();
                     });
    scene.renderAll(0.05f);
    scene.levelTick();  // the first activity of every row is announced
    const int before = sectionings;
    tick(state, scene);
    state.counters["sectionings"] =
        benchmark::Counter(static_cast<double>(sectionings - before), benchmark::Counter::kAvgIterations);
    app::PopoverAppList::setWallClock(nullptr);
    benchmark::DoNotOptimize(sink);
}
BENCHMARK(BM_LevelTickWithPopoverList)->Arg(8)->Arg(32)->Unit(benchmark::kMicrosecond);

}  // namespace
