#pragma once

#include "engine/AudioApp.h"
#include "engine/AudioDiscovering.h"
#include "engine/PlaybackStartWatch.h"
#include "engine/ServiceStateWatch.h"
#include "platform/AudioSystem.h"
#include "platform/linux/DesktopEntryIndex.h"
#include "platform/linux/ProcReader.h"
#include "platform/linux/RunningApplications.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tessaphone::engine {

// Finds the applications that use audio now: the audio system's process objects, each turned into
// a record, system services and the mixer itself left out, helper processes folded into the
// application that owns them, several processes of one application merged, playing ones first.
// Running applications are the processes an installed desktop entry describes; a displayed entry
// makes a regular application. Keeps nothing between calls but the desktop entries (read again
// when their folders change) and its icon cache; logs nothing.
class AudioProcessDiscovery : public AudioDiscovering {
public:
    // The running applications, looked up per process id and listed whole only when a helper's
    // name has to be matched against all of them: scanning every process costs far more than
    // reading the few that use audio.
    class RunningApps {
    public:
        RunningApps(const platform::ProcReader& proc, const platform::DesktopEntryIndex& entries)
            : source_(proc, entries) {}
        const platform::RunningApplication* byPID(platform::ProcessID pid);
        const std::vector<platform::RunningApplication>& all();
        // The first running application (in process-id order) whose name equals `name` without
        // regard to case and is not an excluded process name; the lookup is built on first use.
        const platform::RunningApplication* byName(const std::string& name);

    private:
        platform::RunningApplications source_;
        std::map<platform::ProcessID, std::optional<platform::RunningApplication>> byPID_;
        std::optional<std::vector<platform::RunningApplication>> all_;
        std::optional<std::map<std::u32string, std::size_t>> byName_;
    };

    struct AppInfo {
        std::string name;
        std::optional<std::string> bundleIdentifier;
        std::optional<std::string> icon;
    };

    // Reads /proc and the XDG desktop entries of the process environment; the own process id is
    // left out of every list.
    explicit AudioProcessDiscovery(platform::AudioSystem& audioSystem);
    AudioProcessDiscovery(platform::AudioSystem& audioSystem, platform::ProcReader proc,
                          platform::DesktopEntryIndex entries, platform::ProcessID ownPID);

    std::optional<std::vector<AudioApp>> discoverAudioApps() override;
    // New process objects and processes that begin to produce output.
    void setPlaybackStartNotice(platform::Queue& queue, std::function<void()> notice) override;
    // From /proc.
    bool processRuns(platform::ProcessID pid) override;
    // The audio system's service state, and its changes.
    platform::ServiceState serviceState() override;
    void setServiceStateNotice(platform::Queue& queue, std::function<void()> notice) override;
    // Every audio process, one entry per process id, unfiltered, sorted by name.
    std::vector<AudioApp> discoverAllAudioProcesses();
    // Every audio process, one entry per process id, in the order of the process object list.
    std::vector<AudioApp> rawProcesses();
    std::optional<AudioApp> makeAudioApp(platform::AudioObjectID objectID);
    std::vector<platform::AudioObjectID> processObjectIDs();
    bool isProcessPlaying(platform::AudioObjectID objectID);
    std::optional<std::string> processName(platform::ProcessID pid) const;
    bool isHelperProcess(const AudioApp& app) const;
    bool isRegularApp(const AudioApp& app, RunningApps& runningApps) const;
    std::optional<AppInfo> resolveParentApp(platform::ProcessID pid, const std::string& name, RunningApps& runningApps);
    AppInfo appInfo(const platform::RunningApplication& app);

    // The exact names of system services and of the mixer's own processes, never listed.
    static bool isExcludedProcessName(const std::string& name);

private:
    struct RawAudioProcess {
        AudioApp app;
        std::string resolvedAppName;
        std::optional<std::string> resolvedBundleID;
        std::optional<std::string> resolvedIcon;
    };

    // The running applications for one pass, with the desktop entries read again if their
    // folders changed.
    RunningApps currentRunningApps();
    std::optional<std::vector<platform::AudioObjectID>> readProcessObjects();
    std::vector<AudioApp> makeApps(const std::vector<RawAudioProcess>& entries, RunningApps& runningApps);
    AudioApp makeRecord(platform::AudioObjectID objectID, platform::ProcessID pid, std::string name,
                        std::optional<std::string> bundleIdentifier, bool isPlaying, RunningApps& runningApps) const;
    std::optional<AudioApp> makeAudioApp(platform::AudioObjectID objectID, RunningApps& runningApps);
    std::vector<AudioApp> rawProcesses(const std::vector<platform::AudioObjectID>& objectIDs, RunningApps& runningApps);
    std::optional<std::string> iconForBundle(const std::string& bundleIdentifier) const;

    platform::AudioSystem& audioSystem_;
    platform::ProcReader proc_;
    platform::DesktopEntryIndex entries_;
    platform::ProcessID ownPID_;
    std::map<std::string, std::optional<std::string>> iconCache_;
    // Touched only on the notice's queue, never by a discovery.
    std::unique_ptr<PlaybackStartWatch> playbackStartWatch_;
    std::unique_ptr<ServiceStateWatch> serviceStateWatch_;
};

}  // namespace tessaphone::engine
