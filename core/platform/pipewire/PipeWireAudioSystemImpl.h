#pragma once

// What the parts of PipeWireAudioSystem share: the records of the graph mirror and the
// implementation struct. The graph mirror (PipeWireGraphMirror.cpp, PipeWireRegistry.cpp) keeps
// the server's objects, routing (PipeWireRouting.cpp) moves streams and hands them over, and
// the filter device (PipeWireFilterDevice.cpp) runs the render procedures.

#include "platform/pipewire/PipeWireAudioSystem.h"
#include "platform/Log.h"
#include "platform/pipewire/PropertyListenerRegistry.h"

#include <pipewire/extensions/metadata.h>
#include <pipewire/filter.h>
#include <pipewire/pipewire.h>
#include <spa/param/audio/format-utils.h>
#include <spa/param/props.h>
#include <spa/pod/builder.h>
#include <spa/pod/iter.h>
#include <spa/utils/json.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <ctime>
#include <iterator>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <thread>
#include <unistd.h>

namespace tessaphone::platform {

inline Log& log()
{
    static Log instance("pipewire");
    return instance;
}

// Every sink we create is named with this prefix; our target.object values name those sinks, so a
// key with this prefix that names no present sink was left behind by an earlier run.
inline constexpr const char* kTapPrefix = "Tessaphone_";
inline constexpr const char* kTargetKey = "target.object";
// Beside a stream we moved: the target.object it had before, so that a run that ended without
// moving it back (a crash or SIGKILL) does not lose the user's routing.
inline constexpr const char* kPreviousTargetKey = "tessaphone.previous.target.object";
inline constexpr std::size_t kMaxProcsPerDevice = 16;
inline constexpr std::uint64_t kNeverHeard = std::numeric_limits<std::uint64_t>::max();
// How long a muted tap waits for a device to play its streams before moving them regardless.
inline constexpr std::int64_t kMoveFallbackNanoseconds = 1000 * 1000 * 1000;
// How long linking a bridge may take before the move goes on without it.
inline constexpr double kBridgeSeconds = 0.5;
inline constexpr double kProbeSeconds = 0.3;

// Where a filter device reads its streams from: the tap's monitor (no), their own ports through the
// bridge (yes), or the bridge until the monitor is heard to carry them (see AggregateRec).
enum class BridgeRead : std::uint8_t { no, yes, untilMonitorCarries };

inline std::uint64_t monotonicNanoseconds()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return std::uint64_t(ts.tv_sec) * 1000000000ull + std::uint64_t(ts.tv_nsec);
}

inline std::map<std::string, std::string> toMap(const spa_dict* dict)
{
    std::map<std::string, std::string> out;
    if (!dict) return out;
    const spa_dict_item* item;
    spa_dict_for_each(item, dict)
    {
        if (item->key && item->value) out[item->key] = item->value;
    }
    return out;
}

inline std::string lookup(const std::map<std::string, std::string>& props, const std::string& key)
{
    auto it = props.find(key);
    return it == props.end() ? std::string() : it->second;
}

inline std::optional<std::int64_t> parseInt(const std::string& text)
{
    if (text.empty()) return std::nullopt;
    char* end = nullptr;
    errno = 0;
    long long v = std::strtoll(text.c_str(), &end, 10);
    if (errno != 0 || end == text.c_str() || *end != '\0') return std::nullopt;
    return v;
}

inline bool startsWith(const std::string& text, const char* prefix)
{
    return text.rfind(prefix, 0) == 0;
}

// The "name" member of a JSON object such as {"name":"fake_speaker"}.
inline std::string jsonName(const char* value)
{
    if (!value) return {};
    spa_json it[2];
    spa_json_init(&it[0], value, std::strlen(value));
    if (spa_json_enter_object(&it[0], &it[1]) <= 0) return {};
    char key[64];
    while (spa_json_get_string(&it[1], key, sizeof key) > 0) {
        if (std::strcmp(key, "name") == 0) {
            char text[1024];
            if (spa_json_get_string(&it[1], text, sizeof text) > 0) return text;
            return {};
        }
        const char* skipped = nullptr;
        if (spa_json_next(&it[1], &skipped) <= 0) break;
    }
    return {};
}

// Desktop volume controls show the cube root of the linear gain.
inline float scalarFromLinear(float linear)
{
    return std::clamp(std::cbrt(std::max(linear, 0.0f)), 0.0f, 1.0f);
}

inline float linearFromScalar(float scalar)
{
    float s = std::clamp(scalar, 0.0f, 1.0f);
    return s * s * s;
}


// ---- Records of the graph ------------------------------------------------------------------------

struct NodeRec {
    PipeWireAudioSystem::Impl* impl = nullptr;
    std::uint32_t id = 0;
    std::uint64_t serial = 0;
    pw_proxy* proxy = nullptr;
    spa_hook proxyHook{};
    spa_hook nodeHook{};
    std::map<std::string, std::string> props;
    pw_node_state state = PW_NODE_STATE_CREATING;
    std::vector<float> volumes;                 // linear channel volumes, once known
    std::optional<std::pair<double, std::uint32_t>> format;  // rate and channels, once negotiated

    std::string mediaClass() const { return lookup(props, "media.class"); }
    std::string name() const { return lookup(props, "node.name"); }
};

// A bound client or device: only its properties matter.
struct PropsRec {
    PipeWireAudioSystem::Impl* impl = nullptr;
    std::uint32_t id = 0;
    pw_proxy* proxy = nullptr;
    spa_hook objectHook{};
    std::map<std::string, std::string> props;
};

struct PortRec {
    std::uint32_t id = 0;
    std::uint32_t nodeId = 0;
    bool output = false;
    bool monitor = false;
    std::string channel;
    std::string name;
    std::uint32_t portIndex = 0;
};

// A link of the graph, bound to follow its state.
struct LinkRec {
    PipeWireAudioSystem::Impl* impl = nullptr;
    std::uint32_t outputNode = 0;
    std::uint32_t outputPort = 0;
    std::uint32_t inputNode = 0;
    pw_link_state state = PW_LINK_STATE_INIT;
    pw_proxy* proxy = nullptr;
    spa_hook linkHook{};
};

struct ProcessRec {
    AudioObjectID id = 0;
    // Known before the server restarted and not seen again yet: kept for a while, so that an
    // application that connects again keeps its object (and its tap and settings).
    bool carried = false;
    ProcessID pid = 0;
    std::vector<std::uint32_t> nodes;  // stream node ids; none while the process has closed them all
    std::string appName;               // application.name of its streams, kept when they close
};

struct MovedStream {
    std::optional<std::pair<std::string, std::string>> previous;  // type and value before the move
};

struct TapRec {
    PipeWireAudioSystem::Impl* impl = nullptr;
    AudioObjectID id = 0;
    std::string uuid;
    std::string sinkName;
    std::string description;
    bool isMono = false;
    std::set<ProcessID> pids;
    pw_proxy* sinkProxy = nullptr;
    spa_hook proxyHook{};
    std::uint32_t nodeId = SPA_ID_INVALID;
    bool restored = false;
    std::map<std::uint32_t, MovedStream> moved;  // stream node id -> what its key held before
    TapMuteBehavior muteBehavior = TapMuteBehavior::muted;
    // A muted tap's streams move once a device reading the tap plays them, so that they are never
    // silent in between (see the handover below); if none does within a second, they move anyway.
    bool movePending = false;
    spa_source* moveTimer = nullptr;
    // While the process must still be heard: links from the sink's monitor to the output that
    // was the default when they were made.
    std::vector<pw_proxy*> bypassLinks;
};

struct ProcSlot {
    AudioDeviceIOProcID id = 0;
    AudioDeviceIOProc proc = nullptr;
    void* clientData = nullptr;
    bool running = false;
};

struct AggregateRec {
    PipeWireAudioSystem::Impl* impl = nullptr;
    AudioObjectID id = 0;
    AggregateDeviceDescription description;
    AudioObjectID tapId = 0;
    AudioObjectID outputDevice = 0;
    std::string outputName;
    std::uint32_t outputNodeId = 0;
    double rate = 48000;
    std::uint64_t nodeSerial = 0;
    pw_filter* filter = nullptr;
    spa_hook filterHook{};
    std::array<void*, 8> ports{};  // in FL, in FR, out FL, out FR, bridge FL, bridge FR, probe FL, probe FR
    std::vector<pw_proxy*> links;
    // The handover: while its streams move between the tap's sink and an output, the device reads
    // them straight from their own ports (the bridge), so that it never waits for the session
    // manager's new links. The bridge carries the same samples as the tap's monitor.
    std::vector<pw_proxy*> bridgeLinks;
    std::vector<std::uint32_t> bridgedStreams;
    std::atomic<BridgeRead> readsBridge{BridgeRead::no};
    // The end of a tap's handover. The server calls the streams' links into the tap's sink active
    // before the application's side of them carries anything, so once they are, the device reads
    // the bridge on until the sink's monitor carries the streams on every channel the bridge does,
    // in a cycle that began after this time (monotonic nanoseconds), or for kProbeSeconds at most.
    std::atomic<std::uint64_t> monitorFromNanoseconds{0};
    std::uint64_t monitorWaitFrames = 0;  // real-time thread only
    // The device is heard from this cycle on: 0 always, kNeverHeard while the process still
    // plays on its own output.
    std::atomic<std::uint64_t> heardFromCycle{0};
    // Set when the first render procedure starts during a handover: the next cycle asks the loop
    // to move the streams and is the last one not heard.
    std::atomic<bool> handoverDue{false};
    spa_source* handoverEvent = nullptr;
    // A tap's handover: the device reads the bridge until every stream plays into the tap's sink
    // and the monitor carries them.
    bool bridgeUntilParked = false;
    // An untap's handover: the device reads the bridge until each of these streams is linked to
    // another node than `handingBackFrom` (the tap's sink), then waits for its probe.
    std::vector<std::uint32_t> handingBack;
    std::uint32_t handingBackFrom = SPA_ID_INVALID;
    // The end of an untap's handover. The server calls the streams' new links active before the
    // application's side of them carries anything, so the device plays on until links from the
    // streams back into the tap's sink (the probe), made as soon as the new links appear, carry
    // sound to its monitor: the application sets those up after the new links, and from that cycle
    // on its output reaches the new links too. The device falls silent in that very cycle, or after
    // kProbeSeconds of silence from the probe. The probe must start to carry in the same cycle as
    // the new links, or the sound is played twice in between: so it goes into the sink, a node of
    // the server, as the new links do. Links into the device's own probe ports also wait for this
    // process to set up its side, and started later (at a quantum of 256, a cycle or more after
    // the first at 61 untaps in 100 against 28 into the sink). A tap heard through its bypass
    // would play a probe into its sink, so there the probe ports stay in use.
    std::vector<pw_proxy*> probeLinks;
    std::atomic<bool> silentOnProbe{false};
    // The probe is taken from cycles that began after this time only (monotonic nanoseconds): the
    // tap's sink mixed an earlier cycle while the streams' old links still fed it, and that sound
    // on its monitor says nothing about the new links.
    std::atomic<std::uint64_t> probeFromNanoseconds{0};
    std::atomic<bool> probesMonitor{false};  // the probe arrives on the monitor ports, else on the probe ports
    std::uint64_t probeWaitFrames = 0;  // real-time thread only
    std::uint64_t cycle = 0;  // real-time thread only
    // Touched by the real-time callback; changed only through the data loop.
    std::array<ProcSlot, kMaxProcsPerDevice> slots{};
    std::vector<float> silence;    // the input of a port that has no buffer this cycle
    std::vector<float> outBuffer;  // planar scratch: left, then right, kAudioMaxFramesPerCallback each
    std::vector<float> mixBuffer;  // likewise: the sum of several procedures' outputs
    double sampleTime = 0;
};

// Whether a render procedure of the device runs.
inline bool plays(const AggregateRec& a)
{
    return std::any_of(a.slots.begin(), a.slots.end(), [](const ProcSlot& s) { return s.proc && s.running; });
}

struct PipeWireAudioSystem::Impl {
    PipeWireOptions options;
    pw_thread_loop* loop = nullptr;
    pw_context* context = nullptr;
    pw_core* core = nullptr;
    pw_registry* registry = nullptr;
    spa_hook coreHook{};
    spa_hook registryHook{};
    int lastDoneSeq = -1;
    bool connectionLost = false;
    // Connected and the graph of our own objects in place; while false, nothing is announced and
    // nothing new is created.
    bool connected = false;

    // Connects again after the server went away (see reconnectLoop).
    std::thread reconnector;
    std::mutex reconnectMutex;
    std::condition_variable reconnectWake;
    bool reconnectWanted = false;
    bool stopping = false;

    pw_metadata* metadata = nullptr;
    std::uint32_t metadataId = SPA_ID_INVALID;
    spa_hook metadataProxyHook{};
    spa_hook metadataHook{};
    std::map<std::pair<std::uint32_t, std::string>, std::pair<std::string, std::string>> metadataEntries;
    std::string defaultSinkName;
    std::map<std::uint32_t, std::unique_ptr<NodeRec>> nodes;
    std::map<std::uint32_t, std::unique_ptr<PropsRec>> clients;
    std::map<std::uint32_t, std::unique_ptr<PropsRec>> pwDevices;
    std::map<std::uint32_t, PortRec> ports;
    std::map<std::uint32_t, std::unique_ptr<LinkRec>> graphLinks;
    std::map<ProcessID, ProcessRec> processes;
    // Clients that have created an output stream, with the process ids of those streams: a
    // process object lives while one of its clients is connected, streams or not.
    std::map<std::uint32_t, std::set<ProcessID>> outputClients;
    std::set<AudioObjectID> usedIds;
    AudioObjectID nextSyntheticId = 0x40000000;
    std::map<AudioObjectID, std::unique_ptr<TapRec>> taps;
    std::map<AudioObjectID, std::unique_ptr<AggregateRec>> aggregates;
    std::atomic<AudioDeviceIOProcID> nextProcID{1};

    // Last announced system-object state.
    std::vector<AudioObjectID> announcedDevices;
    AudioObjectID announcedDefault = kAudioObjectUnknown;
    std::vector<AudioObjectID> announcedProcesses;
    // Process objects last announced as producing output.
    std::set<AudioObjectID> announcedRunning;
    std::unique_ptr<PropertyListenerRegistry> listeners;
    std::mutex randomMutex;
    std::random_device randomSource;

    // ---- locking and waiting ----

    struct Locked {
        explicit Locked(Impl& i) : impl(i) { pw_thread_loop_lock(impl.loop); }
        ~Locked() { pw_thread_loop_unlock(impl.loop); }
        Impl& impl;
    };

    // Waits (lock held) until `ready` holds or the timeout passes.
    template <typename Pred>
    bool waitFor(Pred ready, double seconds)
    {
        if (pw_thread_loop_in_thread(loop)) return ready();
        timespec deadline{};
        pw_thread_loop_get_time(loop, &deadline, std::int64_t(seconds * 1e9));
        while (!ready()) {
            if (connectionLost) return false;
            if (pw_thread_loop_timed_wait_full(loop, &deadline) != 0) return ready();
        }
        return true;
    }

    // Round trip to the server: everything we sent before has been handled and its events seen.
    bool roundTrip(double seconds);

    void wake() { pw_thread_loop_signal(loop, false); }

    // ---- id allocation ----

    AudioObjectID allocateId(std::uint64_t preferred);

    // ---- lookups (lock held) ----

    bool isTapSink(const NodeRec& n) const { return startsWith(n.name(), kTapPrefix); }

    bool isVisibleSink(const NodeRec& n) const;
    NodeRec* sinkBySerial(AudioObjectID device);
    NodeRec* nodeByName(const std::string& name);
    NodeRec* sinkByUID(const std::string& uid);
    AggregateRec* aggregateById(AudioObjectID id);
    TapRec* tapByUUID(const std::string& uuid);
    ProcessRec* processById(AudioObjectID id);
    std::optional<ProcessID> streamPid(const NodeRec& n);

    bool isOutputStream(const NodeRec& n) const { return n.mediaClass() == "Stream/Output/Audio"; }

    std::vector<AudioObjectID> currentDevices();
    AudioObjectID currentDefault();
    std::vector<AudioObjectID> currentProcesses();
    // A process produces output while one of its streams runs.
    bool runsOutput(const ProcessRec& p);
    std::set<AudioObjectID> runningProcesses();

    // ---- derived state, rebuilt after every change of the graph (loop thread or lock held) ----

    void refresh();
    void setProperty(std::uint32_t subject, const char* key, const char* type, const char* value);
    void setTarget(std::uint32_t subject, const char* type, const char* value);

    // Every output stream of a tapped process goes to its tap's sink, also streams opened later.
    void moveStreamsToTaps();

    // Whether stream `nodeId` plays into nodes other than `away` and our own devices, each of its
    // channels through an active link, and not into `away`.
    bool linkedOnlyElsewhere(std::uint32_t nodeId, std::uint32_t away) const;
    // Likewise, counting links the server has not made active yet.
    bool relinkedElsewhere(std::uint32_t nodeId, std::uint32_t away) const;

    // Whether each channel of stream `nodeId` plays into `sink` through an active link.
    bool playsInto(std::uint32_t nodeId, std::uint32_t sink) const;

    // Whether stream `nodeId` has output ports and each has an active link into a node that
    // `accepts`. The session manager links channel by channel, so one active link says nothing
    // of the others.
    template <typename Accepts>
    bool everyChannelPlaysInto(std::uint32_t nodeId, Accepts accepts, bool activeOnly = true) const
    {
        bool any = false;
        for (const auto& [portId, port] : ports) {
            if (port.nodeId != nodeId || !port.output || port.monitor) continue;
            any = true;
            bool plays = std::any_of(graphLinks.begin(), graphLinks.end(), [&, id = portId](const auto& entry) {
                const LinkRec& l = *entry.second;
                return l.outputPort == id && (!activeOnly || l.state == PW_LINK_STATE_ACTIVE) && accepts(l.inputNode);
            });
            if (!plays) return false;
        }
        return any;
    }

    bool isOwnDevice(std::uint32_t nodeId) const;

    // Moves the tap's streams back, then waits (up to a second) until the session manager has
    // linked each one elsewhere. The tap's sink must outlive that: a sink that vanishes while the
    // session manager is still linking a stream to it counts as a failed attempt, and after a few
    // of those WirePlumber never links that stream again, so it is never driven and never ends.
    void restoreTap(TapRec& tap);

    // Puts back the target.object keys left behind by an earlier run of the mixer that ended
    // without moving its streams back: the target the stream had before, else none.
    void clearStaleTargets();

    // The sink the user routed stream `nodeId` to (its target.object, or what that key held
    // before we moved the stream), if it is a present output device.
    NodeRec* userTarget(std::uint32_t nodeId);

    // ---- the connection ----

    // Connects and reads the graph (lock held). Quiet: the callers decide what to log.
    bool connectCore();

    // Lets go of the connection and of every record of the server's graph (lock held). Our taps,
    // aggregate devices and their render procedures stay, to be put back by restoreGraph; the
    // processes known so far are carried over.
    void disconnectCore();

    // Puts our taps and aggregate devices back on a new connection, with the ids they had (lock
    // held). An aggregate device whose output is gone goes to the default output.
    bool restoreGraph();
    void requestReconnect();

    // Waits up to `seconds` unless the system is being destroyed; false when it is.
    bool pause(double seconds);

    // The reconnecting thread: after the server went away, connect again with a growing pause
    // (logged once per series of attempts), put our graph back and announce the new state. A
    // process carried over that has not connected again after a grace period is gone.
    void reconnectLoop();

    // ---- registry events ----

    static void onNodeInfo(void* data, const pw_node_info* info);
    static void onNodeParam(void* data, int, std::uint32_t id, std::uint32_t, std::uint32_t, const spa_pod* param);
    static void onNodeProxyRemoved(void* data);
    static void onNodeProxyDestroy(void* data);

    static void onRegistryGlobal(void* data, std::uint32_t id, std::uint32_t, const char* type, std::uint32_t,
                                 const spa_dict* props);
    static void onRegistryGlobalRemove(void* data, std::uint32_t id);
    static void onCoreDone(void* data, std::uint32_t id, int seq);
    static void onCoreError(void* data, std::uint32_t id, int, int res, const char* message);

    static int onMetadataProperty(void* data, std::uint32_t subject, const char* key, const char* type,
                                  const char* value);
    static void onMetadataProxyDestroy(void* data);

    pw_node_events nodeEvents{};
    pw_proxy_events nodeProxyEvents{};
    pw_client_events clientEvents{};
    pw_device_events deviceEvents{};
    pw_registry_events registryEvents{};
    pw_core_events coreEvents{};
    pw_metadata_events metadataEvents{};
    pw_proxy_events metadataProxyEvents{};
    pw_filter_events filterEvents{};
    pw_link_events linkEvents{};

    void initEvents();
    static void mergeProps(PropsRec& rec, const spa_dict* props);

    std::unique_ptr<PropsRec> bindPropsRec(std::uint32_t id, const char* type, std::uint32_t version,
                                           std::map<std::string, std::string> props);
    static void unbindLink(LinkRec& rec);
    static void unbind(PropsRec& rec);
    void addGlobal(std::uint32_t id, const char* type, const spa_dict* props);
    void removeGlobal(std::uint32_t id);

    // ---- device facts ----

    std::map<std::string, std::string> deviceProps(const NodeRec& n);
    std::string fact(const NodeRec& n, const std::string& key);
    std::uint32_t transportOf(const NodeRec& n);
    std::uint32_t channelsOf(const NodeRec& n);
    double rateOf(const NodeRec& n);

    // ---- the aggregate device's real-time callback ----

    static void onFilterProcess(void* data, spa_io_position* position);
    static BridgeRead leaveBridge(AggregateRec& a, spa_io_position* position, float* const* monitor,
                                  float* const* bridge, std::uint32_t frames);

    // Runs `change` on the data thread, between two cycles of every filter; returns after it ran.
    template <typename F>
    void onDataThread(F change)
    {
        pw_data_loop* dataLoop = pw_context_get_data_loop(context);
        auto invoke = [](spa_loop*, bool, std::uint32_t, const void*, std::size_t, void* user) -> int {
            (*static_cast<F*>(user))();
            return 0;
        };
        pw_data_loop_invoke(dataLoop, invoke, 0, nullptr, 0, true, &change);
    }

    void stopAllProcs(AggregateRec& a);
    void destroyAggregate(AggregateRec& a);

    // ---- the handover ----
    //
    // The session manager moves a stream by removing its link and then making the new one, which
    // carries from the first cycle after it is active: a cycle that starts in between would be
    // silent. Instead the devices reading a tap take the streams from their own ports while they
    // move (the bridge). Tapping: the streams move once the device plays and its bridge carries
    // sound, and the device plays the bridge from the cycle after the one that asks for the move,
    // which the session manager carries out within that cycle; once the streams play into the
    // tap's sink, the device reads its monitor again. Untapping: the device plays the bridge until
    // its probe shows that the streams' new links carry them (see AggregateRec), then falls
    // silent. The bridge's and the probe's links stay until the device goes: removing links from
    // the running graph one by one lost the cycle in flight on the output.

    std::vector<std::uint32_t> streamsOf(const TapRec& t) const;

    // Links each channel of `streams` into the device's input ports named `prefix` (left, then
    // right); false when the device has no such pair.
    bool linkStreamsInto(AggregateRec& a, const char* prefix, const std::vector<std::uint32_t>& streams,
                         std::vector<pw_proxy*>& links);

    // Links `streams` into the device's bridge ports, waits until every bridge link is active and
    // then reads the bridge; false when there is nothing to link or the links did not come up.
    bool startBridge(AggregateRec& a, const std::vector<std::uint32_t>& streams);

    // Unlinks the bridge; the device reads the tap's monitor.
    void dropBridge(AggregateRec& a);

    // Tapping, first step: the new device reads the tap's streams, silent while they still play
    // on their own output. Without streams to read, they move when a procedure starts.
    void prepareHandover(AggregateRec& a, const TapRec& t);

    // Moves a tap's streams that waited for the handover (lock held).
    void moveNow(TapRec& t);

    // The real-time thread's word that the tap's streams may move now.
    static void onHandoverDue(void* data, std::uint64_t);
    static void onMoveFallback(void* data, std::uint64_t);

    // Tapping, last step: once every moved stream plays into its tap's sink, the device reads the
    // monitor again.
    void finishHandovers();

    // Untapping, first step: the devices that play the tap read its moved streams through the
    // bridge, linking those it does not carry yet (a tap made without one, a stream started later).
    void handBack(TapRec& t);

    // Untapping, last step: once the streams of a device are all linked elsewhere, it links them
    // into its probe (see AggregateRec) and falls silent in the first cycle the probe carries them.
    void finishHandBacks();
    void startProbe(AggregateRec& a);
    // Links the streams being handed back into their tap's sink again; false when none could be.
    bool linkStreamsIntoSink(AggregateRec& a, const TapRec& t);
    // Whether `linkId` is one of the probes of an untap (ours, not the session manager's).
    bool isProbeLink(std::uint32_t linkId) const;

    // Whether no device of `tapId` still waits for its probe.
    bool handBacksDone(AudioObjectID tapId) const;
    void forgetTap(TapRec& t);

    // Whether the tapped processes must still be heard directly: always for an unmuted tap, and for
    // a tap muted only while tapped when no aggregate device reads it.
    bool wantsBypass(const TapRec& t);
    void updateBypass(TapRec& t);

    // Creates the tap's null sink and waits (lock held) until the server lists it.
    bool createTapSink(TapRec& t);
    void dropTapSink(TapRec& t);

    // The process must not fall silent: link the sink's monitor on before its streams move.
    void startBypass(TapRec& t);

    // Makes the aggregate's filter and links it between its tap's monitor and its output; on
    // failure returns what went wrong and leaves the rest to dropAggregateGraph.
    const char* startAggregate(AggregateRec& a, TapRec* tap, NodeRec& output);

    // Removes the aggregate's filter and links from the graph; its render procedures stay.
    void dropAggregateGraph(AggregateRec& a);
    void destroyTap(TapRec& t);

    // The input ports of our device `nodeId` whose names start with `prefix`, left then right.
    std::vector<PortRec> namedPorts(std::uint32_t nodeId, const char* prefix);
    std::vector<PortRec> portsOf(std::uint32_t nodeId, bool output, bool monitor);

    // The port of `candidates` for channel `index` (0 = left, 1 = right): by channel name, else by
    // position, else the first (a mono device takes both).
    static const PortRec* pickPort(const std::vector<PortRec>& candidates, int index);

    pw_proxy* link(std::uint32_t outNode, std::uint32_t outPort, std::uint32_t inNode, std::uint32_t inPort);
};

}  // namespace tessaphone::platform
