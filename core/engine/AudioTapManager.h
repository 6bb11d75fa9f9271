#pragma once

#include "engine/AudioTapping.h"
#include "engine/TapState.h"
#include "platform/AudioSystem.h"
#include "platform/Clock.h"
#include "platform/Executor.h"
#include "platform/Log.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tessaphone::engine {

// The engine's one stateful service: one tap record per tapped process — its process tap, the
// private aggregate device that joins the tap with one output device, the render callback on
// that device, its processing stages and two recorders — and the reaction to the system's device
// changes (taps follow the default output; taps whose device vanished move to it).
//
// Threads: every operation runs on the main thread and holds `lock` for its whole run; the render
// callbacks read the records without it (see TapState). Listener procedures only post to the main
// queue; deferred re-routes run there as separate tasks. Work queued on the main queue holds the
// manager weakly and does nothing once it is gone.
class AudioTapManager final : public AudioTapping {
public:
    using TapState = engine::TapState;
    using AudioCallbackRef = engine::AudioCallbackRef;

    // Delays on the main queue, in seconds.
    static constexpr double kDefaultOutputRebuildDelay = 0.3;
    static constexpr double kDeviceListRerouteDelay = 0.5;
    static constexpr double kRerouteRetryDelay = 1.5;
    // How often the main thread looks for first-cycle reports while a callback has yet to run.
    static constexpr double kFirstCycleReportInterval = 0.25;

    // The audio system, executor and clock must outlive the manager. Installs the two device
    // listeners.
    AudioTapManager(platform::AudioSystem& audioSystem, platform::Executor& executor, const platform::Clock& clock);
    // Removes the listeners, then every tap.
    ~AudioTapManager() override;
    AudioTapManager(const AudioTapManager&) = delete;
    AudioTapManager& operator=(const AudioTapManager&) = delete;

    // ---- AudioTapping ---------------------------------------------------------------------------
    bool createTap(ProcessID pid, std::optional<AudioObjectID> audioObjectID) override;
    void removeTap(ProcessID pid) override;
    void removeAllTaps() override;
    void setVolume(ProcessID pid, float volume) override;
    std::optional<float> getVolume(ProcessID pid) override;
    void setMuted(ProcessID pid, bool muted) override;
    bool isMuted(ProcessID pid) override;
    bool hasTap(ProcessID pid) override;
    bool routeToDevice(ProcessID pid, std::optional<std::string> deviceUID) override;
    std::optional<std::string> getOutputDeviceUID(ProcessID pid) override;
    void setEQ(ProcessID pid, int band, float gain) override;
    std::optional<dsp::EQPreset> getEQ(ProcessID pid) override;
    std::optional<AudioLevel> getAudioLevel(ProcessID pid) override;
    void setBalance(ProcessID pid, float balance) override;
    std::optional<float> getBalance(ProcessID pid) override;
    void setNoiseGate(ProcessID pid, bool enabled, float threshold) override;
    std::optional<bool> isNoiseGateOpen(ProcessID pid) override;
    void setCompressor(ProcessID pid, const dsp::CompressorPreset& preset) override;
    std::optional<dsp::CompressorPreset> getCompressor(ProcessID pid) override;
    std::optional<std::vector<float>> getCompressorGainReduction(ProcessID pid) override;
    RecordingFiles startRecording(ProcessID pid, const std::string& appName, RecordingFormat format,
                                  const std::filesystem::path& directory, RecordingMode mode) override;
    RecordingFiles stopRecording(ProcessID pid) override;
    bool isRecording(ProcessID pid) override;
    double recordingDuration(ProcessID pid) override;
    std::uint64_t getCallbackCount(ProcessID pid) override;
    std::optional<TapDiagnostics> getDiagnostics(ProcessID pid) override;
    void setLimiterEnabled(ProcessID pid, bool enabled) override;
    bool isLimiterEnabled(ProcessID pid) override;
    void setNormalizationEnabled(ProcessID pid, bool enabled) override;
    bool isNormalizationEnabled(ProcessID pid) override;
    std::optional<float> getNormalizationGain(ProcessID pid) override;
    void setStereoWidth(ProcessID pid, float width) override;
    std::optional<float> getStereoWidth(ProcessID pid) override;
    void setCrossfeed(ProcessID pid, float amount) override;
    float getCrossfeed(ProcessID pid) override;

    // Whether a tap format read gives something the stages can be built with: a finite, positive
    // rate and at least one channel. Anything else counts as a failed read.
    static bool isUsableTapFormat(const platform::AudioStreamBasicDescription& format);

    // ---- Observers (main thread) ----------------------------------------------------------------
    // The aggregate device of a tap (0 when it has none); absent without a tap.
    std::optional<AudioObjectID> mixDeviceID(ProcessID pid);
    std::optional<std::pair<double, int>> streamFormat(ProcessID pid) override;

    // Result of createAggregateDevice: the aggregate device and, for an output that is a Bluetooth
    // device but no Apple product, that output's id (0 otherwise).
    struct AggregateDevice {
        AudioObjectID aggregateID = 0;
        AudioObjectID bluetoothOutputID = 0;
    };

private:
    // Weak handle for work queued on the main queue and for the listener procedures.
    struct Token {
        AudioTapManager* manager;
    };
    struct ListenerContext {
        platform::Queue* mainQueue;
        std::weak_ptr<Token> token;
    };

    // Holds `lock` for one operation; unlock() lets go early.
    class Guard {
    public:
        explicit Guard(AudioTapManager& manager) : manager_(manager) { manager_.lock.lock(); }
        ~Guard() { unlock(); }
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;
        void unlock() {
            if (!owns_) return;
            owns_ = false;
            manager_.lock.unlock();
        }

    private:
        AudioTapManager& manager_;
        bool owns_ = true;
    };
    // Runs `work` on the main queue after `delay`, unless the manager is gone by then.
    template <typename Work>
    void postWeakly(double delay, Work work) {
        std::weak_ptr<Token> weak = token_;
        executor_.main().postAfter(platform::Seconds(delay), [weak, work = std::move(work)] {
            if (auto token = weak.lock()) work(*token->manager);
        });
    }

    std::shared_ptr<TapState> find(ProcessID pid);
    // Reads the tap's format into the record, bringing its stages to the rate; false while the
    // format cannot be read (or is unusable).
    bool learnTapFormat(TapState& state);
    // Frees the retired parameter blocks of every tap (or of one) and logs a first cycle that has
    // run; call with the lock held.
    void reportFirstCycles();
    void reportFirstCycle(TapState& state);
    void startFirstCycleWatch();
    // Stops and unregisters the callback of a record and frees its cell; call with the lock held.
    void stopIOProc(TapState& state);

    // ---- Aggregate device and audio start -------------------------------------------------------
    std::optional<AggregateDevice> createAggregateDevice(const std::string& tapUUID, ProcessID pid,
                                                         const std::optional<std::string>& outputDeviceUID);
    std::optional<platform::AudioDeviceIOProcID> startIOProc(const std::shared_ptr<TapState>& state);
    platform::OSStatus resetOutputVolume(AudioObjectID deviceID);
    void logStreamConfiguration(AudioObjectID deviceID);
    std::optional<AudioObjectID> defaultOutputDeviceID();
    std::optional<std::string> deviceUIDProperty(AudioObjectID objectID);
    AudioObjectID deviceID(const std::string& uid);
    std::uint32_t randomUInt32Below(std::uint32_t bound);
    std::optional<AudioObjectID> findProcessObject(ProcessID pid);

    // ---- Device changes and re-routing ----------------------------------------------------------
    void installDeviceListeners();
    void removeDeviceListeners();
    static platform::OSStatus deviceListListenerProc(AudioObjectID, std::uint32_t,
                                                     const platform::AudioObjectPropertyAddress*, void* clientData);
    static platform::OSStatus defaultOutputListenerProc(AudioObjectID, std::uint32_t,
                                                        const platform::AudioObjectPropertyAddress*, void* clientData);
    static platform::OSStatus propertyListenerTrampoline(void* clientData, void (AudioTapManager::*handler)());
    bool serverLost();
    void handleDeviceListChanged();
    void rerouteToDefaultOutput(std::vector<ProcessID> pids);
    void retryReroute(std::vector<ProcessID> pids);
    void handleDefaultOutputChange();
    void rebuildTapsForDefaultOutput(std::vector<ProcessID> pids, std::optional<std::string> uid);
    std::set<AudioObjectID> currentDeviceIDs();

    platform::AudioSystem& audioSystem_;
    platform::Executor& executor_;
    const platform::Clock& clock_;
    platform::Log log_{"tapManager"};
    // This program: never tapped, like any pid below 1 (discovery lists neither).
    const ProcessID ownPID_;

    std::map<ProcessID, std::shared_ptr<TapState>> activeTaps;
    std::mutex lock;
    bool deviceListenerInstalled_ = false;
    bool defaultOutputListenerInstalled_ = false;
    std::optional<std::string> lastDefaultOutputUID_;

    std::shared_ptr<Token> token_;
    std::unique_ptr<ListenerContext> listenerContext_;
    std::unique_ptr<platform::Timer> firstCycleTimer_;
};

}  // namespace tessaphone::engine
