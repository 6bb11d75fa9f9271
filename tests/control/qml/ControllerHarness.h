#pragma once

#include <QObject>
#include <QTemporaryDir>
#include <QUrl>
#include <QVariant>

#include <memory>

#include "control/MixerViewModel.h"
#include "engine/AudioTapManager.h"
#include "engine/OutputDeviceManager.h"
#include "platform/Log.h"
#include "platform/VirtualClock.h"
#include "platform/VirtualExecutor.h"
#include "platform/sim/SimulatedAudioSystem.h"
#include "settings/InMemoryKeyValueStore.h"

namespace tessaphone::control::testing {

// The controller on the simulated audio system with the real tap engine, on virtual time, for
// QML tests: `mixer` is the controller QML calls; the rest sets the scene up and reads what
// reached the engine and the settings.
class ControllerHarness final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject* mixer READ mixer NOTIFY mixerChanged)
    Q_PROPERTY(QUrl recordingFolder READ recordingFolder CONSTANT)

public:
    ControllerHarness();
    ~ControllerHarness() override;

    QObject* mixer() const { return scene_->mixer.get(); }
    QUrl recordingFolder() const;

    // A new controller on a new simulated machine (built-in speakers as the default output).
    Q_INVOKABLE void reset();
    // Lists these applications ({pid, name, bundle, playing}), as discovery would report them.
    Q_INVOKABLE void listApps(const QVariantList& apps);
    Q_INVOKABLE void addDevice(const QString& uid);
    Q_INVOKABLE void setDefaultDevice(const QString& uid);
    // Plays a steady signal of `amplitude` through the process's tap, then runs one level tick.
    Q_INVOKABLE void play(int pid, double amplitude);
    Q_INVOKABLE void advance(double seconds);
    // What the tap engine holds for a process.
    Q_INVOKABLE QVariantList engineEQ(int pid) const;
    Q_INVOKABLE QVariant engineOutputDevice(int pid) const;
    Q_INVOKABLE QVariantMap engineCompressor(int pid) const;
    // Writes of the settings map to the key-value store so far.
    Q_INVOKABLE int settingsWrites() const { return scene_->defaults->writes(); }

signals:
    void mixerChanged();

private:
    // One simulated machine with its controller.
    // What the controller's discovery finds: the harness's last listing.
    class ListedApps;
    struct Scene {
        std::unique_ptr<platform::VirtualExecutor> executor;
        std::unique_ptr<platform::VirtualClock> clock;
        std::unique_ptr<platform::SimulatedAudioSystem> audio;
        std::shared_ptr<settings::InMemoryKeyValueStore> defaults;
        std::shared_ptr<engine::AudioTapManager> taps;
        std::shared_ptr<engine::OutputDeviceManager> devices;
        std::shared_ptr<ListedApps> discovery;
        std::unique_ptr<MixerViewModel> mixer;
        std::map<platform::ProcessID, platform::AudioObjectID> processes;
    };
    static void teardown(std::unique_ptr<Scene> scene);

    QTemporaryDir folder_;
    std::unique_ptr<Scene> scene_;
};

}  // namespace tessaphone::control::testing
