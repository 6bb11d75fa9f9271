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

namespace {

Log& log()
{
    static Log instance("pipewire");
    return instance;
}

// Every sink we create is named with this prefix; our target.object values name those sinks, so a
// key with this prefix that names no present sink was left behind by an earlier run.
constexpr const char* kTapPrefix = "Tessaphone_";
constexpr const char* kTargetKey = "target.object";
// Beside a stream we moved: the target.object it had before, so that a run that ended without
// moving it back (a crash or SIGKILL) does not lose the user's routing.
constexpr const char* kPreviousTargetKey = "tessaphone.previous.target.object";
constexpr std::size_t kMaxProcsPerDevice = 16;
constexpr std::uint64_t kNeverHeard = std::numeric_limits<std::uint64_t>::max();
// How long a muted tap waits for a device to play its streams before moving them regardless.
constexpr std::int64_t kMoveFallbackNanoseconds = 1000 * 1000 * 1000;
// How long linking a bridge may take before the move goes on without it.
constexpr double kBridgeSeconds = 0.5;

std::uint64_t monotonicNanoseconds()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return std::uint64_t(ts.tv_sec) * 1000000000ull + std::uint64_t(ts.tv_nsec);
}

std::map<std::string, std::string> toMap(const spa_dict* dict)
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

std::string lookup(const std::map<std::string, std::string>& props, const std::string& key)
{
    auto it = props.find(key);
    return it == props.end() ? std::string() : it->second;
}

std::optional<std::int64_t> parseInt(const std::string& text)
{
    if (text.empty()) return std::nullopt;
    char* end = nullptr;
    errno = 0;
    long long v = std::strtoll(text.c_str(), &end, 10);
    if (errno != 0 || end == text.c_str() || *end != '\0') return std::nullopt;
    return v;
}

bool startsWith(const std::string& text, const char* prefix)
{
    return text.rfind(prefix, 0) == 0;
}

// The "name" member of a JSON object such as {"name":"fake_speaker"}.
std::string jsonName(const char* value)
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
float scalarFromLinear(float linear)
{
    return std::clamp(std::cbrt(std::max(linear, 0.0f)), 0.0f, 1.0f);
}

float linearFromScalar(float scalar)
{
    float s = std::clamp(scalar, 0.0f, 1.0f);
    return s * s * s;
}

}  // namespace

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
    std::array<void*, 6> ports{};  // in FL, in FR, out FL, out FR, bridge FL, bridge FR
    std::vector<pw_proxy*> links;
    // The handover: while its streams move between the tap's sink and an output, the device reads
    // them straight from their own ports (the bridge), so that it never waits for the session
    // manager's new links. The bridge carries the same samples as the tap's monitor.
    std::vector<pw_proxy*> bridgeLinks;
    std::vector<std::uint32_t> bridgedStreams;
    std::atomic<bool> readsBridge{false};
    // The device is heard from this cycle on: 0 always, kNeverHeard while the process still
    // plays on its own output.
    std::atomic<std::uint64_t> heardFromCycle{0};
    // Set when the first render procedure starts during a handover: the next cycle asks the loop
    // to move the streams and is the last one not heard.
    std::atomic<bool> handoverDue{false};
    spa_source* handoverEvent = nullptr;
    // A tap's handover: the device reads the bridge until every stream plays into the tap's sink.
    bool bridgeUntilParked = false;
    // An untap's handover: the device reads the bridge until each of these streams plays into
    // another node than `handingBackFrom` (the tap's sink), then falls silent.
    std::vector<std::uint32_t> handingBack;
    std::uint32_t handingBackFrom = SPA_ID_INVALID;
    std::uint64_t cycle = 0;  // real-time thread only
    // Touched by the real-time callback; changed only through the data loop.
    std::array<ProcSlot, kMaxProcsPerDevice> slots{};
    std::vector<float> inBuffer;
    std::vector<float> outBuffer;
    std::vector<float> mixBuffer;
    double sampleTime = 0;
};

// Whether a render procedure of the device runs.
static bool plays(const AggregateRec& a)
{
    return std::any_of(a.slots.begin(), a.slots.end(), [](const ProcSlot& s) { return s.proc && s.running; });
}

// ---- The implementation --------------------------------------------------------------------------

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
    bool roundTrip(double seconds)
    {
        if (!core || connectionLost) return false;
        int seq = pw_core_sync(core, PW_ID_CORE, 0);
        return waitFor([&] { return lastDoneSeq >= seq; }, seconds);
    }

    void wake() { pw_thread_loop_signal(loop, false); }

    // ---- id allocation ----

    AudioObjectID allocateId(std::uint64_t preferred)
    {
        if (preferred > kAudioObjectSystemObject && preferred < 0x40000000 && !usedIds.count(AudioObjectID(preferred))) {
            usedIds.insert(AudioObjectID(preferred));
            return AudioObjectID(preferred);
        }
        while (usedIds.count(nextSyntheticId)) ++nextSyntheticId;
        usedIds.insert(nextSyntheticId);
        return nextSyntheticId++;
    }

    // ---- lookups (lock held) ----

    bool isTapSink(const NodeRec& n) const { return startsWith(n.name(), kTapPrefix); }

    bool isVisibleSink(const NodeRec& n) const
    {
        std::string mc = n.mediaClass();
        return (mc == "Audio/Sink" || mc == "Audio/Duplex") && n.serial > 0 && !isTapSink(n);
    }

    NodeRec* sinkBySerial(AudioObjectID device)
    {
        for (auto& [id, n] : nodes) {
            if (n->serial == device && isVisibleSink(*n)) return n.get();
        }
        return nullptr;
    }

    NodeRec* nodeByName(const std::string& name)
    {
        for (auto& [id, n] : nodes) {
            if (n->name() == name) return n.get();
        }
        return nullptr;
    }

    NodeRec* sinkByUID(const std::string& uid)
    {
        for (auto& [id, n] : nodes) {
            if (isVisibleSink(*n) && n->name() == uid) return n.get();
        }
        return nullptr;
    }

    AggregateRec* aggregateById(AudioObjectID id)
    {
        auto it = aggregates.find(id);
        return it == aggregates.end() ? nullptr : it->second.get();
    }

    TapRec* tapByUUID(const std::string& uuid)
    {
        for (auto& [id, t] : taps) {
            if (t->uuid == uuid) return t.get();
        }
        return nullptr;
    }

    ProcessRec* processById(AudioObjectID id)
    {
        for (auto& [pid, p] : processes) {
            if (p.id == id) return &p;
        }
        return nullptr;
    }

    std::optional<ProcessID> streamPid(const NodeRec& n)
    {
        if (auto v = parseInt(lookup(n.props, "application.process.id")); v && *v > 0) return ProcessID(*v);
        auto clientId = parseInt(lookup(n.props, "client.id"));
        if (!clientId) return std::nullopt;
        auto it = clients.find(std::uint32_t(*clientId));
        if (it == clients.end()) return std::nullopt;
        if (auto v = parseInt(lookup(it->second->props, "application.process.id")); v && *v > 0) return ProcessID(*v);
        if (auto v = parseInt(lookup(it->second->props, "pipewire.sec.pid")); v && *v > 0) return ProcessID(*v);
        return std::nullopt;
    }

    bool isOutputStream(const NodeRec& n) const { return n.mediaClass() == "Stream/Output/Audio"; }

    std::vector<AudioObjectID> currentDevices()
    {
        std::vector<AudioObjectID> out;
        for (auto& [id, n] : nodes) {
            if (isVisibleSink(*n)) out.push_back(AudioObjectID(n->serial));
        }
        for (auto& [id, a] : aggregates) out.push_back(id);
        std::sort(out.begin(), out.end());
        return out;
    }

    AudioObjectID currentDefault()
    {
        if (defaultSinkName.empty()) return kAudioObjectUnknown;
        NodeRec* n = sinkByUID(defaultSinkName);
        return n ? AudioObjectID(n->serial) : kAudioObjectUnknown;
    }

    std::vector<AudioObjectID> currentProcesses()
    {
        std::vector<AudioObjectID> out;
        for (auto& [pid, p] : processes) out.push_back(p.id);
        std::sort(out.begin(), out.end());
        return out;
    }

    // ---- derived state, rebuilt after every change of the graph (loop thread or lock held) ----

    void refresh()
    {
        // Group output streams by process id; a process keeps its object id while a client of it
        // that has created an output stream stays connected, even with no stream open.
        std::map<ProcessID, std::vector<std::uint32_t>> groups;
        for (auto& [id, n] : nodes) {
            if (!isOutputStream(*n) || n->serial == 0) continue;
            auto pid = streamPid(*n);
            if (!pid) continue;
            groups[*pid].push_back(id);
            if (auto clientId = parseInt(lookup(n->props, "client.id")); clientId && clients.count(std::uint32_t(*clientId))) {
                outputClients[std::uint32_t(*clientId)].insert(*pid);
            }
        }
        for (auto& [clientId, pids] : outputClients) {
            for (ProcessID pid : pids) groups[pid];
        }
        std::map<ProcessID, ProcessRec> next;
        for (auto& [pid, nodeIds] : groups) {
            ProcessRec rec;
            auto old = processes.find(pid);
            if (old != processes.end()) {
                rec.id = old->second.id;
                rec.appName = old->second.appName;
            } else {
                rec.id = allocateId(nodeIds.empty() ? 0 : nodes[nodeIds.front()]->serial);
            }
            rec.pid = pid;
            rec.nodes = nodeIds;
            rec.carried = false;
            for (std::uint32_t nodeId : nodeIds) {
                std::string name = lookup(nodes[nodeId]->props, "application.name");
                if (!name.empty()) rec.appName = name;
            }
            next[pid] = std::move(rec);
        }
        for (auto& [pid, p] : processes) {
            if (p.carried && !next.count(pid)) next[pid] = p;
        }
        processes = std::move(next);

        moveStreamsToTaps();

        if (!connected) {
            wake();
            return;
        }
        auto devicesNow = currentDevices();
        auto defaultNow = currentDefault();
        auto processesNow = currentProcesses();
        if (listeners) {
            if (devicesNow != announcedDevices) {
                listeners->notify(kAudioObjectSystemObject, {kAudioHardwarePropertyDevices, kAudioObjectPropertyScopeGlobal,
                                                             kAudioObjectPropertyElementMain});
            }
            if (defaultNow != announcedDefault) {
                listeners->notify(kAudioObjectSystemObject, {kAudioHardwarePropertyDefaultOutputDevice,
                                                             kAudioObjectPropertyScopeGlobal, kAudioObjectPropertyElementMain});
            }
            if (processesNow != announcedProcesses) {
                listeners->notify(kAudioObjectSystemObject, {kAudioHardwarePropertyProcessObjectList,
                                                             kAudioObjectPropertyScopeGlobal, kAudioObjectPropertyElementMain});
            }
        }
        announcedDevices = std::move(devicesNow);
        announcedDefault = defaultNow;
        announcedProcesses = std::move(processesNow);
        wake();
    }

    void setProperty(std::uint32_t subject, const char* key, const char* type, const char* value)
    {
        if (!metadata) return;
        pw_metadata_set_property(metadata, subject, key, value ? type : nullptr, value);
    }

    void setTarget(std::uint32_t subject, const char* type, const char* value)
    {
        setProperty(subject, kTargetKey, type, value);
    }

    // Every output stream of a tapped process goes to its tap's sink, also streams opened later.
    void moveStreamsToTaps()
    {
        for (auto& [tapId, tap] : taps) {
            if (tap->restored || tap->movePending || tap->nodeId == SPA_ID_INVALID) continue;
            for (std::uint32_t nodeId : streamsOf(*tap)) {
                if (tap->moved.count(nodeId)) continue;
                MovedStream moved;
                auto entry = metadataEntries.find({nodeId, kTargetKey});
                if (entry != metadataEntries.end() && !startsWith(entry->second.second, kTapPrefix)) {
                    moved.previous = entry->second;
                    setProperty(nodeId, kPreviousTargetKey, entry->second.first.c_str(), entry->second.second.c_str());
                }
                tap->moved[nodeId] = moved;
                setTarget(nodeId, "Spa:String", tap->sinkName.c_str());
            }
        }
    }

    // Whether stream `nodeId` plays into nodes other than `away` and our own devices, each of its
    // channels through an active link, and not into `away`.
    bool linkedOnlyElsewhere(std::uint32_t nodeId, std::uint32_t away) const
    {
        bool intoAway = std::any_of(graphLinks.begin(), graphLinks.end(), [&](const auto& entry) {
            return entry.second->outputNode == nodeId && entry.second->inputNode == away;
        });
        return !intoAway && everyChannelPlaysInto(nodeId, [&](std::uint32_t input) {
            return input != away && !isOwnDevice(input);
        });
    }

    // Whether each channel of stream `nodeId` plays into `sink` through an active link.
    bool playsInto(std::uint32_t nodeId, std::uint32_t sink) const
    {
        return everyChannelPlaysInto(nodeId, [&](std::uint32_t input) { return input == sink; });
    }

    // Whether stream `nodeId` has output ports and each has an active link into a node that
    // `accepts`. The session manager links channel by channel, so one active link says nothing
    // of the others.
    template <typename Accepts>
    bool everyChannelPlaysInto(std::uint32_t nodeId, Accepts accepts) const
    {
        bool any = false;
        for (const auto& [portId, port] : ports) {
            if (port.nodeId != nodeId || !port.output || port.monitor) continue;
            any = true;
            bool plays = std::any_of(graphLinks.begin(), graphLinks.end(), [&, id = portId](const auto& entry) {
                const LinkRec& l = *entry.second;
                return l.outputPort == id && l.state == PW_LINK_STATE_ACTIVE && accepts(l.inputNode);
            });
            if (!plays) return false;
        }
        return any;
    }

    bool isOwnDevice(std::uint32_t nodeId) const
    {
        return std::any_of(aggregates.begin(), aggregates.end(), [&](const auto& entry) {
            return entry.second->filter && pw_filter_get_node_id(entry.second->filter) == nodeId;
        });
    }

    // Moves the tap's streams back, then waits (up to a second) until the session manager has
    // linked each one elsewhere. The tap's sink must outlive that: a sink that vanishes while the
    // session manager is still linking a stream to it counts as a failed attempt, and after a few
    // of those WirePlumber never links that stream again, so it is never driven and never ends.
    void restoreTap(TapRec& tap)
    {
        std::vector<std::uint32_t> restored;
        for (auto& [nodeId, moved] : tap.moved) {
            if (!nodes.count(nodeId)) continue;
            if (moved.previous) {
                setTarget(nodeId, moved.previous->first.c_str(), moved.previous->second.c_str());
                setProperty(nodeId, kPreviousTargetKey, nullptr, nullptr);
            } else {
                setTarget(nodeId, nullptr, nullptr);
            }
            restored.push_back(nodeId);
        }
        tap.moved.clear();
        tap.restored = true;
        if (restored.empty() || tap.nodeId == SPA_ID_INVALID) return;
        waitFor(
            [&] {
                return std::all_of(restored.begin(), restored.end(), [&](std::uint32_t nodeId) {
                    return !nodes.count(nodeId) || linkedOnlyElsewhere(nodeId, tap.nodeId);
                });
            },
            1.0);
    }

    // Puts back the target.object keys left behind by an earlier run of the mixer that ended
    // without moving its streams back: the target the stream had before, else none.
    void clearStaleTargets()
    {
        std::vector<std::uint32_t> stale;
        for (auto& [key, entry] : metadataEntries) {
            if (key.second != kTargetKey || !startsWith(entry.second, kTapPrefix)) continue;
            if (nodeByName(entry.second)) continue;  // a live sink of another running mixer
            stale.push_back(key.first);
        }
        for (std::uint32_t subject : stale) {
            auto previous = metadataEntries.find({subject, kPreviousTargetKey});
            if (previous != metadataEntries.end()) {
                log().info("Restoring the stream target of node %u", subject);
                auto [type, value] = previous->second;
                setTarget(subject, type.c_str(), value.c_str());
                setProperty(subject, kPreviousTargetKey, nullptr, nullptr);
            } else {
                log().info("Clearing stale stream target of node %u", subject);
                setTarget(subject, nullptr, nullptr);
            }
        }
    }

    // The sink the user routed stream `nodeId` to (its target.object, or what that key held
    // before we moved the stream), if it is a present output device.
    NodeRec* userTarget(std::uint32_t nodeId)
    {
        std::optional<std::pair<std::string, std::string>> target;
        for (auto& [tapId, tap] : taps) {
            if (auto moved = tap->moved.find(nodeId); moved != tap->moved.end()) target = moved->second.previous;
        }
        if (!target) {
            auto entry = metadataEntries.find({nodeId, kTargetKey});
            if (entry == metadataEntries.end() || startsWith(entry->second.second, kTapPrefix)) return nullptr;
            target = entry->second;
        }
        if (auto serial = parseInt(target->second); serial && *serial > 0) return sinkBySerial(AudioObjectID(*serial));
        return sinkByUID(target->second);
    }

    // ---- the connection ----

    // Connects and reads the graph (lock held). Quiet: the callers decide what to log.
    bool connectCore()
    {
        pw_properties* props = pw_properties_new(PW_KEY_APP_NAME, options.clientName.c_str(), nullptr);
        core = pw_context_connect(context, props, 0);
        if (!core) return false;
        connectionLost = false;
        pw_core_add_listener(core, &coreHook, &coreEvents, this);
        registry = pw_core_get_registry(core, PW_VERSION_REGISTRY, 0);
        pw_registry_add_listener(registry, &registryHook, &registryEvents, this);
        // First the globals, then the information of what we bound, then the metadata's entries.
        for (int round = 0; round < 3; ++round) {
            if (!roundTrip(options.timeoutSeconds)) return false;
        }
        return true;
    }

    // Lets go of the connection and of every record of the server's graph (lock held). Our taps,
    // aggregate devices and their render procedures stay, to be put back by restoreGraph; the
    // processes known so far are carried over.
    void disconnectCore()
    {
        connected = false;
        for (auto& [id, a] : aggregates) dropAggregateGraph(*a);
        for (auto& [id, t] : taps) {
            dropTapSink(*t);
            t->moved.clear();
        }
        for (auto& [id, n] : nodes) {
            if (n->proxy) pw_proxy_destroy(n->proxy);
        }
        nodes.clear();
        for (auto& [id, c] : clients) unbind(*c);
        clients.clear();
        for (auto& [id, d] : pwDevices) unbind(*d);
        pwDevices.clear();
        ports.clear();
        for (auto& [id, l] : graphLinks) unbindLink(*l);
        graphLinks.clear();
        outputClients.clear();
        if (metadata) pw_proxy_destroy(reinterpret_cast<pw_proxy*>(metadata));
        metadataEntries.clear();
        defaultSinkName.clear();
        for (auto& [pid, p] : processes) {
            p.carried = true;
            p.nodes.clear();
        }
        if (registry) {
            spa_hook_remove(&registryHook);
            pw_proxy_destroy(reinterpret_cast<pw_proxy*>(registry));
            registry = nullptr;
        }
        if (core) {
            spa_hook_remove(&coreHook);
            pw_core_disconnect(core);
            core = nullptr;
        }
    }

    // Puts our taps and aggregate devices back on a new connection, with the ids they had (lock
    // held). An aggregate device whose output is gone goes to the default output.
    bool restoreGraph()
    {
        for (auto& [id, t] : taps) {
            if (t->restored) continue;
            if (!createTapSink(*t)) return false;
            startBypass(*t);
        }
        for (auto& [id, a] : aggregates) {
            auto tap = taps.find(a->tapId);
            NodeRec* output = sinkByUID(a->outputName);
            if (!output) output = sinkByUID(defaultSinkName);
            if (!output) return false;
            if (const char* failure = startAggregate(*a, tap == taps.end() ? nullptr : tap->second.get(), *output)) {
                log().debug("Audio device %s: %s", a->description.uid.c_str(), failure);
                return false;
            }
        }
        for (auto& [id, t] : taps) updateBypass(*t);
        return true;
    }

    void requestReconnect()
    {
        std::lock_guard lock(reconnectMutex);
        reconnectWanted = true;
        reconnectWake.notify_all();
    }

    // Waits up to `seconds` unless the system is being destroyed; false when it is.
    bool pause(double seconds)
    {
        std::unique_lock lock(reconnectMutex);
        return !reconnectWake.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return stopping; });
    }

    // The reconnecting thread: after the server went away, connect again with a growing pause
    // (logged once per series of attempts), put our graph back and announce the new state. A
    // process carried over that has not connected again after a grace period is gone.
    void reconnectLoop()
    {
        constexpr double kFirstPause = 0.1, kLongestPause = 5.0, kGraceSeconds = 10.0;
        for (;;) {
            {
                std::unique_lock lock(reconnectMutex);
                reconnectWake.wait(lock, [&] { return stopping || reconnectWanted; });
                if (stopping) return;
                reconnectWanted = false;
            }
            log().error("Lost the connection to the sound server; reconnecting");
            {
                Locked lock(*this);
                disconnectCore();
            }
            double wait = kFirstPause;
            int attempts = 0;
            bool done = false;
            while (!done) {
                if (!pause(wait)) return;
                ++attempts;
                Locked lock(*this);
                done = connectCore() && restoreGraph();
                if (done) {
                    connected = true;
                    refresh();
                } else {
                    disconnectCore();
                    wait = std::min(wait * 2, kLongestPause);
                }
            }
            log().info("Reconnected to the sound server after %d attempt(s)", attempts);
            if (!pause(kGraceSeconds)) return;
            Locked lock(*this);
            if (!connected) continue;
            for (auto& [pid, p] : processes) p.carried = false;
            refresh();
        }
    }

    // ---- registry events ----

    static void onNodeInfo(void* data, const pw_node_info* info)
    {
        auto* n = static_cast<NodeRec*>(data);
        if (info->change_mask & PW_NODE_CHANGE_MASK_PROPS) {
            auto props = toMap(info->props);
            for (auto& [k, v] : props) n->props[k] = v;
            if (auto s = parseInt(lookup(n->props, "object.serial"))) n->serial = std::uint64_t(*s);
        }
        if (info->change_mask & PW_NODE_CHANGE_MASK_STATE) n->state = info->state;
        n->impl->refresh();
    }

    static void onNodeParam(void* data, int, std::uint32_t id, std::uint32_t, std::uint32_t, const spa_pod* param)
    {
        auto* n = static_cast<NodeRec*>(data);
        if (!param) return;
        if (id == SPA_PARAM_Props && spa_pod_is_object_type(param, SPA_TYPE_OBJECT_Props)) {
            const spa_pod_prop* prop = spa_pod_find_prop(param, nullptr, SPA_PROP_channelVolumes);
            if (prop) {
                float values[SPA_AUDIO_MAX_CHANNELS];
                std::uint32_t count = spa_pod_copy_array(&prop->value, SPA_TYPE_Float, values, SPA_AUDIO_MAX_CHANNELS);
                if (count > 0) n->volumes.assign(values, values + count);
            }
        } else if (id == SPA_PARAM_Format) {
            spa_audio_info_raw raw{};
            std::uint32_t mediaType = 0, mediaSubtype = 0;
            if (spa_format_parse(param, &mediaType, &mediaSubtype) >= 0 && mediaType == SPA_MEDIA_TYPE_audio
                && mediaSubtype == SPA_MEDIA_SUBTYPE_raw && spa_format_audio_raw_parse(param, &raw) >= 0 && raw.rate > 0
                && raw.channels > 0) {
                n->format = std::make_pair(double(raw.rate), raw.channels);
            }
        }
        n->impl->wake();
    }

    static void onNodeProxyRemoved(void* data)
    {
        auto* n = static_cast<NodeRec*>(data);
        pw_proxy_destroy(n->proxy);
    }

    static void onNodeProxyDestroy(void* data)
    {
        auto* n = static_cast<NodeRec*>(data);
        spa_hook_remove(&n->nodeHook);
        spa_hook_remove(&n->proxyHook);
        n->proxy = nullptr;
    }

    static void onRegistryGlobal(void* data, std::uint32_t id, std::uint32_t, const char* type, std::uint32_t,
                                 const spa_dict* props)
    {
        auto* self = static_cast<Impl*>(data);
        self->addGlobal(id, type, props);
    }

    static void onRegistryGlobalRemove(void* data, std::uint32_t id)
    {
        static_cast<Impl*>(data)->removeGlobal(id);
    }

    static void onCoreDone(void* data, std::uint32_t id, int seq)
    {
        auto* self = static_cast<Impl*>(data);
        if (id == PW_ID_CORE) {
            self->lastDoneSeq = seq;
            self->wake();
        }
    }

    static void onCoreError(void* data, std::uint32_t id, int, int res, const char* message)
    {
        auto* self = static_cast<Impl*>(data);
        if (id == PW_ID_CORE && res == -EPIPE) {
            // The reconnecting thread logs the loss.
            if (!self->connectionLost) {
                self->connectionLost = true;
                self->requestReconnect();
            }
        } else if (id == PW_ID_CORE && res != -ENOENT) {
            log().error("Sound server error: %s (%d)", message ? message : "", res);
        } else {
            // Errors on single objects (a parameter a node does not have yet) are expected.
            log().debug("Sound server error on object %u: %s (%d)", id, message ? message : "", res);
        }
        self->wake();
    }

    static int onMetadataProperty(void* data, std::uint32_t subject, const char* key, const char* type,
                                  const char* value)
    {
        auto* self = static_cast<Impl*>(data);
        if (!key) {
            for (auto it = self->metadataEntries.begin(); it != self->metadataEntries.end();) {
                it = it->first.first == subject ? self->metadataEntries.erase(it) : std::next(it);
            }
        } else if (!value) {
            self->metadataEntries.erase({subject, key});
        } else {
            self->metadataEntries[{subject, key}] = {type ? type : "", value};
        }
        if (subject == PW_ID_CORE && (!key || std::strcmp(key, "default.audio.sink") == 0)) {
            self->defaultSinkName = (key && value) ? jsonName(value) : std::string();
        }
        self->refresh();
        return 0;
    }

    static void onMetadataProxyDestroy(void* data)
    {
        auto* self = static_cast<Impl*>(data);
        spa_hook_remove(&self->metadataHook);
        spa_hook_remove(&self->metadataProxyHook);
        self->metadata = nullptr;
        self->metadataId = SPA_ID_INVALID;
    }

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

    void initEvents()
    {
        nodeEvents.version = PW_VERSION_NODE_EVENTS;
        nodeEvents.info = &Impl::onNodeInfo;
        nodeEvents.param = &Impl::onNodeParam;
        nodeProxyEvents.version = PW_VERSION_PROXY_EVENTS;
        nodeProxyEvents.removed = &Impl::onNodeProxyRemoved;
        nodeProxyEvents.destroy = &Impl::onNodeProxyDestroy;
        clientEvents.version = PW_VERSION_CLIENT_EVENTS;
        clientEvents.info = [](void* data, const pw_client_info* info) {
            auto* c = static_cast<PropsRec*>(data);
            if (info->change_mask & PW_CLIENT_CHANGE_MASK_PROPS) mergeProps(*c, info->props);
            c->impl->refresh();  // a stream's process id may come from its client
        };
        deviceEvents.version = PW_VERSION_DEVICE_EVENTS;
        deviceEvents.info = [](void* data, const pw_device_info* info) {
            auto* d = static_cast<PropsRec*>(data);
            if (info->change_mask & PW_DEVICE_CHANGE_MASK_PROPS) mergeProps(*d, info->props);
            d->impl->wake();
        };
        registryEvents.version = PW_VERSION_REGISTRY_EVENTS;
        registryEvents.global = &Impl::onRegistryGlobal;
        registryEvents.global_remove = &Impl::onRegistryGlobalRemove;
        coreEvents.version = PW_VERSION_CORE_EVENTS;
        coreEvents.done = &Impl::onCoreDone;
        coreEvents.error = &Impl::onCoreError;
        metadataEvents.version = PW_VERSION_METADATA_EVENTS;
        metadataEvents.property = &Impl::onMetadataProperty;
        metadataProxyEvents.version = PW_VERSION_PROXY_EVENTS;
        metadataProxyEvents.destroy = &Impl::onMetadataProxyDestroy;
        linkEvents.version = PW_VERSION_LINK_EVENTS;
        linkEvents.info = [](void* data, const pw_link_info* info) {
            auto* l = static_cast<LinkRec*>(data);
            if (!(info->change_mask & PW_LINK_CHANGE_MASK_STATE)) return;
            l->state = info->state;
            l->impl->finishHandovers();
            l->impl->finishHandBacks();
            l->impl->wake();
        };
        filterEvents.version = PW_VERSION_FILTER_EVENTS;
        filterEvents.process = &Impl::onFilterProcess;
        filterEvents.state_changed = [](void* data, pw_filter_state, pw_filter_state state, const char* error) {
            auto* a = static_cast<AggregateRec*>(data);
            if (state == PW_FILTER_STATE_ERROR) log().error("Audio device %u failed: %s", a->id, error ? error : "");
            a->impl->wake();
        };
    }

    static void mergeProps(PropsRec& rec, const spa_dict* props)
    {
        for (auto& [k, v] : toMap(props)) rec.props[k] = v;
    }

    std::unique_ptr<PropsRec> bindPropsRec(std::uint32_t id, const char* type, std::uint32_t version,
                                           std::map<std::string, std::string> props)
    {
        auto rec = std::make_unique<PropsRec>();
        rec->impl = this;
        rec->id = id;
        rec->props = std::move(props);
        rec->proxy = static_cast<pw_proxy*>(pw_registry_bind(registry, id, type, version, 0));
        return rec;
    }

    static void unbindLink(LinkRec& rec)
    {
        if (!rec.proxy) return;
        spa_hook_remove(&rec.linkHook);
        pw_proxy_destroy(rec.proxy);
        rec.proxy = nullptr;
    }

    static void unbind(PropsRec& rec)
    {
        if (!rec.proxy) return;
        spa_hook_remove(&rec.objectHook);
        pw_proxy_destroy(rec.proxy);
        rec.proxy = nullptr;
    }

    void addGlobal(std::uint32_t id, const char* type, const spa_dict* props)
    {
        auto map = toMap(props);
        if (std::strcmp(type, PW_TYPE_INTERFACE_Node) == 0) {
            auto n = std::make_unique<NodeRec>();
            n->impl = this;
            n->id = id;
            n->props = map;
            if (auto s = parseInt(lookup(map, "object.serial"))) n->serial = std::uint64_t(*s);
            n->proxy = static_cast<pw_proxy*>(pw_registry_bind(registry, id, PW_TYPE_INTERFACE_Node, PW_VERSION_NODE, 0));
            if (n->proxy) {
                pw_proxy_add_listener(n->proxy, &n->proxyHook, &nodeProxyEvents, n.get());
                pw_node_add_listener(reinterpret_cast<pw_node*>(n->proxy), &n->nodeHook, &nodeEvents, n.get());
                std::string mc = lookup(map, "media.class");
                if (mc == "Audio/Sink" || mc == "Audio/Duplex") {
                    std::uint32_t ids[] = {SPA_PARAM_Props, SPA_PARAM_Format};
                    pw_node_subscribe_params(reinterpret_cast<pw_node*>(n->proxy), ids, 2);
                }
            }
            nodes[id] = std::move(n);
            refresh();
        } else if (std::strcmp(type, PW_TYPE_INTERFACE_Client) == 0) {
            auto c = bindPropsRec(id, PW_TYPE_INTERFACE_Client, PW_VERSION_CLIENT, map);
            if (c->proxy) pw_client_add_listener(reinterpret_cast<pw_client*>(c->proxy), &c->objectHook, &clientEvents, c.get());
            clients[id] = std::move(c);
        } else if (std::strcmp(type, PW_TYPE_INTERFACE_Device) == 0) {
            auto d = bindPropsRec(id, PW_TYPE_INTERFACE_Device, PW_VERSION_DEVICE, map);
            if (d->proxy) pw_device_add_listener(reinterpret_cast<pw_device*>(d->proxy), &d->objectHook, &deviceEvents, d.get());
            pwDevices[id] = std::move(d);
        } else if (std::strcmp(type, PW_TYPE_INTERFACE_Port) == 0) {
            PortRec p;
            p.id = id;
            p.nodeId = std::uint32_t(parseInt(lookup(map, "node.id")).value_or(0));
            p.output = lookup(map, "port.direction") == "out";
            p.monitor = lookup(map, "port.monitor") == "true";
            p.channel = lookup(map, "audio.channel");
            p.name = lookup(map, "port.name");
            p.portIndex = std::uint32_t(parseInt(lookup(map, "port.id")).value_or(0));
            ports[id] = p;
            wake();
        } else if (std::strcmp(type, PW_TYPE_INTERFACE_Link) == 0) {
            auto out = parseInt(lookup(map, "link.output.node"));
            auto in = parseInt(lookup(map, "link.input.node"));
            if (!out || !in) return;
            auto l = std::make_unique<LinkRec>();
            l->impl = this;
            l->outputNode = std::uint32_t(*out);
            l->outputPort = std::uint32_t(parseInt(lookup(map, "link.output.port")).value_or(SPA_ID_INVALID));
            l->inputNode = std::uint32_t(*in);
            l->proxy = static_cast<pw_proxy*>(pw_registry_bind(registry, id, PW_TYPE_INTERFACE_Link, PW_VERSION_LINK, 0));
            if (l->proxy) pw_link_add_listener(reinterpret_cast<pw_link*>(l->proxy), &l->linkHook, &linkEvents, l.get());
            graphLinks[id] = std::move(l);
            wake();
        } else if (std::strcmp(type, PW_TYPE_INTERFACE_Metadata) == 0) {
            if (lookup(map, "metadata.name") != "default" || metadata) return;
            metadata = static_cast<pw_metadata*>(
                pw_registry_bind(registry, id, PW_TYPE_INTERFACE_Metadata, PW_VERSION_METADATA, 0));
            if (!metadata) return;
            metadataId = id;
            pw_proxy_add_listener(reinterpret_cast<pw_proxy*>(metadata), &metadataProxyHook, &metadataProxyEvents, this);
            pw_metadata_add_listener(metadata, &metadataHook, &metadataEvents, this);
        }
    }

    void removeGlobal(std::uint32_t id)
    {
        if (auto it = nodes.find(id); it != nodes.end()) {
            NodeRec* n = it->second.get();
            if (n->proxy) pw_proxy_destroy(n->proxy);
            for (auto& [tapId, tap] : taps) tap->moved.erase(id);
            nodes.erase(it);
            refresh();
        } else if (auto c = clients.find(id); c != clients.end()) {
            unbind(*c->second);
            clients.erase(c);
            if (outputClients.erase(id)) refresh();
        } else if (auto d = pwDevices.find(id); d != pwDevices.end()) {
            unbind(*d->second);
            pwDevices.erase(d);
        } else if (auto l = graphLinks.find(id); l != graphLinks.end()) {
            unbindLink(*l->second);
            graphLinks.erase(l);
            wake();
        } else if (ports.erase(id)) {
            wake();
        } else if (id == metadataId && metadata) {
            pw_proxy_destroy(reinterpret_cast<pw_proxy*>(metadata));
            metadataEntries.clear();
            defaultSinkName.clear();
            refresh();
        }
    }

    // ---- device facts ----

    std::map<std::string, std::string> deviceProps(const NodeRec& n)
    {
        auto deviceId = parseInt(lookup(n.props, "device.id"));
        if (!deviceId) return {};
        auto it = pwDevices.find(std::uint32_t(*deviceId));
        return it == pwDevices.end() ? std::map<std::string, std::string>{} : it->second->props;
    }

    std::string fact(const NodeRec& n, const std::string& key)
    {
        std::string v = lookup(n.props, key);
        return v.empty() ? lookup(deviceProps(n), key) : v;
    }

    std::uint32_t transportOf(const NodeRec& n)
    {
        std::string api = fact(n, "device.api");
        std::string bus = fact(n, "device.bus");
        std::string form = fact(n, "device.form-factor");
        std::string profile = lookup(n.props, "device.profile.name");
        if (api == "bluez5" || bus == "bluetooth") return kAudioDeviceTransportTypeBluetooth;
        if (bus == "usb") return kAudioDeviceTransportTypeUSB;
        if (profile.find("hdmi") != std::string::npos) return kAudioDeviceTransportTypeHDMI;
        if (bus == "pci" || form == "internal") return kAudioDeviceTransportTypeBuiltIn;
        if (lookup(n.props, "node.virtual") == "true" || api.empty()) return kAudioDeviceTransportTypeVirtual;
        return kAudioDeviceTransportTypeUnknown;
    }

    std::uint32_t channelsOf(const NodeRec& n)
    {
        if (n.format) return n.format->second;
        if (!n.volumes.empty()) return std::uint32_t(n.volumes.size());
        if (auto c = parseInt(lookup(n.props, "audio.channels")); c && *c > 0) return std::uint32_t(*c);
        return 2;
    }

    double rateOf(const NodeRec& n)
    {
        if (n.format) return n.format->first;
        if (auto r = parseInt(lookup(n.props, "audio.rate")); r && *r > 0) return double(*r);
        return 48000;
    }

    // ---- the aggregate device's real-time callback ----

    static void onFilterProcess(void* data, spa_io_position* position)
    {
        auto* a = static_cast<AggregateRec*>(data);
        std::uint32_t frames = position ? std::uint32_t(position->clock.duration) : 0;
        if (frames == 0) return;
        ++a->cycle;
        if (a->handoverDue.exchange(false, std::memory_order_acq_rel)) {
            a->heardFromCycle.store(a->cycle + 1, std::memory_order_release);
            pw_loop_signal_event(pw_thread_loop_get_loop(a->impl->loop), a->handoverEvent);
        }
        const bool heard = a->cycle >= a->heardFromCycle.load(std::memory_order_acquire);
        const bool readsBridge = a->readsBridge.load(std::memory_order_acquire);
        float* in[2];
        float* out[2];
        for (int c = 0; c < 2; ++c) {
            // Both input pairs are taken every cycle, the unused one too: a port left untaken holds
            // on to its buffer, and the stream that fed it was then silent after its next move for
            // as long as the port had been left.
            auto* monitor = static_cast<float*>(pw_filter_get_dsp_buffer(a->ports[std::size_t(c)], frames));
            auto* bridge = static_cast<float*>(pw_filter_get_dsp_buffer(a->ports[std::size_t(4 + c)], frames));
            in[c] = readsBridge ? bridge : monitor;
            out[c] = static_cast<float*>(pw_filter_get_dsp_buffer(a->ports[std::size_t(2 + c)], frames));
            if (!heard && out[c]) {
                std::fill(out[c], out[c] + frames, 0.0f);
                out[c] = nullptr;
            }
        }
        std::uint64_t hostTime = monotonicNanoseconds();
        const bool anyRunning = plays(*a);

        std::uint32_t done = 0;
        while (done < frames) {
            std::uint32_t n = std::min(frames - done, kAudioMaxFramesPerCallback);
            float* inBuf = a->inBuffer.data();
            for (std::uint32_t i = 0; i < n; ++i) {
                inBuf[2 * i] = in[0] ? in[0][done + i] : 0.0f;
                inBuf[2 * i + 1] = in[1] ? in[1][done + i] : 0.0f;
            }
            float* mix = a->mixBuffer.data();
            std::fill(mix, mix + 2 * n, 0.0f);
            if (anyRunning) {
                AudioBuffer inB;
                inB.mNumberChannels = 2;
                inB.mDataByteSize = std::uint32_t(2 * n * sizeof(float));
                inB.mData = inBuf;
                AudioBufferList inList;
                inList.mNumberBuffers = 1;
                inList.mBuffers = &inB;
                AudioTimeStamp now;
                now.mSampleTime = a->sampleTime;
                now.mHostTime = hostTime;
                for (const ProcSlot& s : a->slots) {
                    if (!s.proc || !s.running) continue;
                    float* outBuf = a->outBuffer.data();
                    std::fill(outBuf, outBuf + 2 * n, 0.0f);
                    AudioBuffer outB;
                    outB.mNumberChannels = 2;
                    outB.mDataByteSize = std::uint32_t(2 * n * sizeof(float));
                    outB.mData = outBuf;
                    AudioBufferList outList;
                    outList.mNumberBuffers = 1;
                    outList.mBuffers = &outB;
                    s.proc(a->id, &now, &inList, &now, &outList, &now, s.clientData);
                    for (std::uint32_t i = 0; i < 2 * n; ++i) mix[i] += outBuf[i];
                }
            }
            for (int c = 0; c < 2; ++c) {
                if (!out[c]) continue;
                for (std::uint32_t i = 0; i < n; ++i) out[c][done + i] = mix[2 * i + std::uint32_t(c)];
            }
            a->sampleTime += n;
            done += n;
        }
    }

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

    void stopAllProcs(AggregateRec& a)
    {
        onDataThread([&] {
            for (ProcSlot& s : a.slots) s.running = false;
        });
    }

    void destroyAggregate(AggregateRec& a)
    {
        stopAllProcs(a);
        dropAggregateGraph(a);
        if (a.handoverEvent) pw_loop_destroy_source(pw_thread_loop_get_loop(loop), a.handoverEvent);
        a.handoverEvent = nullptr;
    }

    // ---- the handover ----
    //
    // The session manager moves a stream by removing its link and then making the new one, which
    // carries from the first cycle after it is active: a cycle that starts in between would be
    // silent. Instead the devices reading a tap take the streams from their own ports while they
    // move (the bridge). Tapping: the streams move once the device plays, and the device plays the
    // bridge from the cycle after the one that asks for the move, which the session manager carries
    // out within that cycle; once the streams play into the tap's sink, the device reads its
    // monitor again. Untapping: the device plays the bridge until every channel of the streams has
    // an active link elsewhere, then falls silent. The bridge's links stay until the device goes:
    // removing links from the running graph one by one lost the cycle in flight on the output.

    std::vector<std::uint32_t> streamsOf(const TapRec& t) const
    {
        std::vector<std::uint32_t> out;
        for (ProcessID pid : t.pids) {
            auto p = processes.find(pid);
            if (p != processes.end()) out.insert(out.end(), p->second.nodes.begin(), p->second.nodes.end());
        }
        return out;
    }

    // Links `streams` into the device's bridge ports, waits until every bridge link is active and
    // then reads the bridge; false when there is nothing to link or the links did not come up.
    bool startBridge(AggregateRec& a, const std::vector<std::uint32_t>& streams)
    {
        if (!a.filter) return false;
        std::uint32_t filterNode = pw_filter_get_node_id(a.filter);
        auto bridge = namedPorts(filterNode, "bridge_");
        if (bridge.size() != 2) return false;
        for (std::uint32_t stream : streams) {
            auto outputs = portsOf(stream, true, false);
            for (int c = 0; c < 2; ++c) {
                const PortRec* from = pickPort(outputs, c);
                if (!from) continue;
                if (pw_proxy* l = link(stream, from->id, filterNode, bridge[std::size_t(c)].id)) a.bridgeLinks.push_back(l);
            }
            a.bridgedStreams.push_back(stream);
        }
        auto active = [&](pw_proxy* l) {
            auto it = graphLinks.find(pw_proxy_get_bound_id(l));
            return it != graphLinks.end() && it->second->state == PW_LINK_STATE_ACTIVE;
        };
        bool carrying = !a.bridgeLinks.empty()
                        && waitFor([&] { return std::all_of(a.bridgeLinks.begin(), a.bridgeLinks.end(), active); },
                                   kBridgeSeconds);
        if (!carrying) {
            dropBridge(a);
            return false;
        }
        a.readsBridge.store(true, std::memory_order_release);
        return true;
    }

    // Unlinks the bridge; the device reads the tap's monitor.
    void dropBridge(AggregateRec& a)
    {
        a.readsBridge.store(false, std::memory_order_release);
        a.bridgeUntilParked = false;
        for (pw_proxy* l : a.bridgeLinks) pw_proxy_destroy(l);
        a.bridgeLinks.clear();
        a.bridgedStreams.clear();
    }

    // Tapping, first step: the new device reads the tap's streams, silent while they still play
    // on their own output. Without streams to read, they move when a procedure starts.
    void prepareHandover(AggregateRec& a, const TapRec& t)
    {
        a.heardFromCycle.store(kNeverHeard, std::memory_order_release);
        if (startBridge(a, streamsOf(t))) {
            a.bridgeUntilParked = true;
        } else {
            a.heardFromCycle.store(0, std::memory_order_release);
        }
    }

    // Moves a tap's streams that waited for the handover (lock held).
    void moveNow(TapRec& t)
    {
        if (!t.movePending) return;
        t.movePending = false;
        moveStreamsToTaps();
    }

    // The real-time thread's word that the tap's streams may move now.
    static void onHandoverDue(void* data, std::uint64_t)
    {
        auto* a = static_cast<AggregateRec*>(data);
        auto t = a->impl->taps.find(a->tapId);
        if (t != a->impl->taps.end()) a->impl->moveNow(*t->second);
    }

    static void onMoveFallback(void* data, std::uint64_t)
    {
        auto* t = static_cast<TapRec*>(data);
        Impl& i = *t->impl;
        if (!t->movePending) return;
        // No device played the streams in time: they move now, and a device waiting to play
        // them is heard at once.
        for (auto& [id, a] : i.aggregates) {
            if (a->tapId == t->id) a->heardFromCycle.store(0, std::memory_order_release);
        }
        i.moveNow(*t);
    }

    // Tapping, last step: once every moved stream plays into its tap's sink, the device reads the
    // monitor again.
    void finishHandovers()
    {
        for (auto& [id, a] : aggregates) {
            if (!a->bridgeUntilParked) continue;
            auto t = taps.find(a->tapId);
            if (t == taps.end() || t->second->movePending) continue;
            const TapRec& tap = *t->second;
            bool parked = std::all_of(tap.moved.begin(), tap.moved.end(), [&](const auto& moved) {
                return !nodes.count(moved.first) || playsInto(moved.first, tap.nodeId);
            });
            if (!parked) continue;
            // The monitor also carries the process's streams that start later.
            a->readsBridge.store(false, std::memory_order_release);
            a->bridgeUntilParked = false;
        }
    }

    // Untapping, first step: the devices that play the tap read its moved streams through the
    // bridge, linking those it does not carry yet (a tap made without one, a stream started later).
    void handBack(TapRec& t)
    {
        t.movePending = false;
        std::vector<std::uint32_t> streams;
        for (const auto& [nodeId, previous] : t.moved) {
            if (nodes.count(nodeId)) streams.push_back(nodeId);
        }
        if (streams.empty()) return;
        for (auto& [id, a] : aggregates) {
            if (a->tapId != t.id || !plays(*a)) continue;
            std::vector<std::uint32_t> missing;
            std::copy_if(streams.begin(), streams.end(), std::back_inserter(missing), [&](std::uint32_t stream) {
                return std::find(a->bridgedStreams.begin(), a->bridgedStreams.end(), stream) == a->bridgedStreams.end();
            });
            if (!missing.empty() && !startBridge(*a, missing)) continue;
            a->readsBridge.store(true, std::memory_order_release);
            a->handingBack = streams;
            a->handingBackFrom = t.nodeId;
        }
    }

    // Untapping, last step: a device whose streams all play elsewhere is silent from its next
    // cycle on; those new links carry from then.
    void finishHandBacks()
    {
        for (auto& [id, a] : aggregates) {
            if (a->handingBack.empty()) continue;
            bool away = std::all_of(a->handingBack.begin(), a->handingBack.end(), [&](std::uint32_t stream) {
                return !nodes.count(stream) || linkedOnlyElsewhere(stream, a->handingBackFrom);
            });
            if (!away) continue;
            a->heardFromCycle.store(kNeverHeard, std::memory_order_release);
            a->handingBack.clear();
        }
    }

    void forgetTap(TapRec& t)
    {
        if (t.moveTimer) pw_loop_destroy_source(pw_thread_loop_get_loop(loop), t.moveTimer);
        t.moveTimer = nullptr;
    }

    // Whether the tapped processes must still be heard directly: always for an unmuted tap, and for
    // a tap muted only while tapped when no aggregate device reads it.
    bool wantsBypass(const TapRec& t)
    {
        if (t.muteBehavior == TapMuteBehavior::unmuted) return true;
        if (t.muteBehavior == TapMuteBehavior::muted) return false;
        return std::none_of(aggregates.begin(), aggregates.end(), [&](const auto& a) { return a.second->tapId == t.id; });
    }

    void updateBypass(TapRec& t)
    {
        bool want = wantsBypass(t) && !t.restored;
        if (!want) {
            for (pw_proxy* link : t.bypassLinks) pw_proxy_destroy(link);
            t.bypassLinks.clear();
            return;
        }
        if (!t.bypassLinks.empty()) return;
        NodeRec* output = sinkByUID(defaultSinkName);
        if (!output) return;
        auto monitor = portsOf(t.nodeId, true, true);
        auto inputs = portsOf(output->id, false, false);
        for (int c = 0; c < 2; ++c) {
            const PortRec* from = pickPort(monitor, c);
            const PortRec* to = pickPort(inputs, c);
            if (!from || !to) continue;
            if (pw_proxy* l = link(t.nodeId, from->id, output->id, to->id)) t.bypassLinks.push_back(l);
        }
    }

    // Creates the tap's null sink and waits (lock held) until the server lists it.
    bool createTapSink(TapRec& t)
    {
        pw_properties* props = pw_properties_new(
            "factory.name", "support.null-audio-sink", PW_KEY_NODE_NAME, t.sinkName.c_str(), PW_KEY_NODE_DESCRIPTION,
            t.description.c_str(), PW_KEY_MEDIA_CLASS, "Audio/Sink", "audio.position", t.isMono ? "[ MONO ]" : "[ FL FR ]",
            PW_KEY_NODE_VIRTUAL, "true", PW_KEY_PRIORITY_SESSION, "0", "priority.driver", "0", "monitor.channel-volumes",
            "false", PW_KEY_OBJECT_LINGER, "false", "node.pause-on-idle", "false", nullptr);
        auto* proxy = static_cast<pw_proxy*>(
            pw_core_create_object(core, "adapter", PW_TYPE_INTERFACE_Node, PW_VERSION_NODE, &props->dict, 0));
        pw_properties_free(props);
        if (!proxy) return false;
        t.sinkProxy = proxy;
        t.nodeId = SPA_ID_INVALID;
        static pw_proxy_events tapProxyEvents = [] {
            pw_proxy_events e{};
            e.version = PW_VERSION_PROXY_EVENTS;
            e.bound = [](void* data, std::uint32_t globalId) {
                auto* tap = static_cast<TapRec*>(data);
                tap->nodeId = globalId;
                tap->impl->wake();
            };
            return e;
        }();
        pw_proxy_add_listener(proxy, &t.proxyHook, &tapProxyEvents, &t);
        bool appeared = waitFor(
            [&] {
                if (t.nodeId == SPA_ID_INVALID) return false;
                auto it = nodes.find(t.nodeId);
                return it != nodes.end() && it->second->serial > 0;
            },
            options.timeoutSeconds);
        if (!appeared) {
            log().error("Sink %s did not appear", t.sinkName.c_str());
            dropTapSink(t);
            return false;
        }
        return true;
    }

    void dropTapSink(TapRec& t)
    {
        for (pw_proxy* l : t.bypassLinks) pw_proxy_destroy(l);
        t.bypassLinks.clear();
        if (t.sinkProxy) {
            spa_hook_remove(&t.proxyHook);
            pw_proxy_destroy(t.sinkProxy);
            t.sinkProxy = nullptr;
        }
        t.nodeId = SPA_ID_INVALID;
    }

    // The process must not fall silent: link the sink's monitor on before its streams move.
    void startBypass(TapRec& t)
    {
        if (!wantsBypass(t)) return;
        waitFor([&] { return !portsOf(t.nodeId, true, true).empty(); }, options.timeoutSeconds);
        updateBypass(t);
    }

    // Makes the aggregate's filter and links it between its tap's monitor and its output; on
    // failure returns what went wrong and leaves the rest to dropAggregateGraph.
    const char* startAggregate(AggregateRec& a, TapRec* tap, NodeRec& output)
    {
        a.outputDevice = AudioObjectID(output.serial);
        a.outputName = output.name();
        a.outputNodeId = output.id;
        a.rate = rateOf(output);
        const AggregateDeviceDescription& d = a.description;
        std::string displayName = d.name.empty() ? d.uid : d.name;
        pw_properties* props = pw_properties_new(PW_KEY_NODE_NAME, d.uid.c_str(), PW_KEY_NODE_DESCRIPTION,
                                                 displayName.c_str(), PW_KEY_MEDIA_TYPE, "Audio", PW_KEY_MEDIA_CATEGORY,
                                                 "Filter", PW_KEY_MEDIA_ROLE, "DSP", "node.always-process", "true", nullptr);
        a.filter = pw_filter_new(core, displayName.c_str(), props);
        if (!a.filter) return "could not create its filter";
        pw_filter_add_listener(a.filter, &a.filterHook, &filterEvents, &a);
        const char* names[6] = {"input_FL", "input_FR", "output_FL", "output_FR", "bridge_FL", "bridge_FR"};
        const char* channels[6] = {"FL", "FR", "FL", "FR", "FL", "FR"};
        for (int p = 0; p < 6; ++p) {
            pw_properties* portProps = pw_properties_new(PW_KEY_FORMAT_DSP, "32 bit float mono audio", PW_KEY_PORT_NAME,
                                                         names[p], PW_KEY_AUDIO_CHANNEL, channels[p], nullptr);
            bool output = p == 2 || p == 3;
            a.ports[std::size_t(p)] = pw_filter_add_port(a.filter, output ? PW_DIRECTION_OUTPUT : PW_DIRECTION_INPUT,
                                                         PW_FILTER_PORT_FLAG_MAP_BUFFERS, 0, portProps, nullptr, 0);
        }
        if (pw_filter_connect(a.filter, PW_FILTER_FLAG_RT_PROCESS, nullptr, 0) < 0) return "could not connect";

        double timeout = options.timeoutSeconds;
        std::uint32_t filterNode = SPA_ID_INVALID;
        bool ready = waitFor(
            [&] {
                filterNode = pw_filter_get_node_id(a.filter);
                if (filterNode == SPA_ID_INVALID) return false;
                auto it = nodes.find(filterNode);
                if (it == nodes.end() || it->second->serial == 0) return false;
                return portsOf(filterNode, false, false).size() == 4 && portsOf(filterNode, true, false).size() == 2;
            },
            timeout);
        if (!ready) return "its ports did not appear";
        std::uint32_t tapNode = tap ? tap->nodeId : SPA_ID_INVALID;
        if (tap && !waitFor([&] { return !portsOf(tapNode, true, true).empty(); }, timeout)) {
            return "the tap's monitor did not appear";
        }
        std::uint32_t outNode = a.outputNodeId;
        if (!waitFor([&] { return !portsOf(outNode, false, false).empty(); }, timeout)) {
            return "the output's ports did not appear";
        }
        auto filterIn = namedPorts(filterNode, "input_");
        auto filterOut = portsOf(filterNode, true, false);
        auto outputIn = portsOf(outNode, false, false);
        for (int c = 0; c < 2; ++c) {
            if (tap) {
                auto monitor = portsOf(tapNode, true, true);
                const PortRec* from = pickPort(monitor, c);
                const PortRec* to = pickPort(filterIn, c);
                if (from && to) a.links.push_back(link(tapNode, from->id, filterNode, to->id));
            }
            const PortRec* from = pickPort(filterOut, c);
            const PortRec* to = pickPort(outputIn, c);
            if (from && to) a.links.push_back(link(filterNode, from->id, outNode, to->id));
        }
        if (std::find(a.links.begin(), a.links.end(), nullptr) != a.links.end()) return "could not link";
        if (!roundTrip(timeout)) return "the server did not answer";
        a.nodeSerial = nodes[filterNode]->serial;
        return nullptr;
    }

    // Removes the aggregate's filter and links from the graph; its render procedures stay.
    void dropAggregateGraph(AggregateRec& a)
    {
        for (pw_proxy* link : a.links) {
            if (link) pw_proxy_destroy(link);
        }
        a.links.clear();
        dropBridge(a);
        a.handingBack.clear();
        if (a.filter) {
            spa_hook_remove(&a.filterHook);
            pw_filter_destroy(a.filter);
            a.filter = nullptr;
        }
    }

    void destroyTap(TapRec& t)
    {
        restoreTap(t);
        dropTapSink(t);
        forgetTap(t);
    }

    // The input ports of our device `nodeId` whose names start with `prefix`, left then right.
    std::vector<PortRec> namedPorts(std::uint32_t nodeId, const char* prefix)
    {
        auto all = portsOf(nodeId, false, false);
        std::vector<PortRec> out;
        std::copy_if(all.begin(), all.end(), std::back_inserter(out), [&](const PortRec& p) { return startsWith(p.name, prefix); });
        return out;
    }

    std::vector<PortRec> portsOf(std::uint32_t nodeId, bool output, bool monitor)
    {
        std::vector<PortRec> out;
        for (auto& [id, p] : ports) {
            if (p.nodeId == nodeId && p.output == output && p.monitor == monitor) out.push_back(p);
        }
        std::sort(out.begin(), out.end(), [](const PortRec& x, const PortRec& y) { return x.portIndex < y.portIndex; });
        return out;
    }

    // The port of `candidates` for channel `index` (0 = left, 1 = right): by channel name, else by
    // position, else the first (a mono device takes both).
    static const PortRec* pickPort(const std::vector<PortRec>& candidates, int index)
    {
        const char* name = index == 0 ? "FL" : "FR";
        for (const PortRec& p : candidates) {
            if (p.channel == name) return &p;
        }
        if (candidates.empty()) return nullptr;
        return &candidates[std::min<std::size_t>(std::size_t(index), candidates.size() - 1)];
    }

    pw_proxy* link(std::uint32_t outNode, std::uint32_t outPort, std::uint32_t inNode, std::uint32_t inPort)
    {
        auto text = [](std::uint32_t v) { return std::to_string(v); };
        pw_properties* props = pw_properties_new(PW_KEY_LINK_OUTPUT_NODE, text(outNode).c_str(), PW_KEY_LINK_OUTPUT_PORT,
                                                 text(outPort).c_str(), PW_KEY_LINK_INPUT_NODE, text(inNode).c_str(),
                                                 PW_KEY_LINK_INPUT_PORT, text(inPort).c_str(), PW_KEY_OBJECT_LINGER, "false",
                                                 nullptr);
        auto* proxy = static_cast<pw_proxy*>(
            pw_core_create_object(core, "link-factory", PW_TYPE_INTERFACE_Link, PW_VERSION_LINK, &props->dict, 0));
        pw_properties_free(props);
        return proxy;
    }
};

// ---- the signal guard ------------------------------------------------------------------------------

namespace {

// Every connected system, for the signal guard. Never destroyed: the guard's thread may still
// look at it while the process ends.
struct LiveSystems {
    std::mutex mutex;
    std::set<PipeWireAudioSystem*> systems;
};

LiveSystems& live()
{
    static LiveSystems* systems = new LiveSystems;
    return *systems;
}

int gSignalPipe[2] = {-1, -1};

void onSignal(int sig)
{
    unsigned char b = static_cast<unsigned char>(sig);
    if (gSignalPipe[1] >= 0) {
        ssize_t ignored = ::write(gSignalPipe[1], &b, 1);
        (void)ignored;
    }
}

void installSignalGuard()
{
    static std::once_flag once;
    std::call_once(once, [] {
        if (::pipe(gSignalPipe) != 0) return;
        std::thread([] {
            unsigned char sig = 0;
            while (::read(gSignalPipe[0], &sig, 1) != 1) {
                if (errno != EINTR) return;
            }
            {
                std::lock_guard lock(live().mutex);
                for (PipeWireAudioSystem* system : live().systems) system->restoreStreams();
            }
            std::signal(sig, SIG_DFL);
            std::raise(sig);
        }).detach();
        struct sigaction action{};
        action.sa_handler = &onSignal;
        sigemptyset(&action.sa_mask);
        sigaction(SIGTERM, &action, nullptr);
        sigaction(SIGINT, &action, nullptr);
    });
}

}  // namespace

// ---- construction --------------------------------------------------------------------------------

std::unique_ptr<PipeWireAudioSystem> PipeWireAudioSystem::connect(const PipeWireOptions& options)
{
    static std::once_flag initOnce;
    std::call_once(initOnce, [] { pw_init(nullptr, nullptr); });

    auto impl = std::make_unique<Impl>();
    impl->options = options;
    impl->initEvents();
    impl->loop = pw_thread_loop_new("tessaphone-pw", nullptr);
    if (!impl->loop) return nullptr;
    impl->context = pw_context_new(pw_thread_loop_get_loop(impl->loop), nullptr, 0);
    if (!impl->context) {
        pw_thread_loop_destroy(impl->loop);
        return nullptr;
    }
    if (pw_thread_loop_start(impl->loop) < 0) {
        pw_context_destroy(impl->context);
        pw_thread_loop_destroy(impl->loop);
        return nullptr;
    }
    auto system = std::unique_ptr<PipeWireAudioSystem>(new PipeWireAudioSystem(std::move(impl)));
    Impl& i = *system->impl_;
    {
        Impl::Locked lock(i);
        if (!i.connectCore()) {
            if (i.core) {
                log().error("PipeWire server did not answer in time");
            } else {
                log().info("No PipeWire server answers");
            }
            i.disconnectCore();
            return nullptr;
        }
        if (options.clearStaleTargets) {
            i.clearStaleTargets();
            i.roundTrip(options.timeoutSeconds);
        }
        i.listeners = std::make_unique<PropertyListenerRegistry>("pipewire-notify");
        i.announcedDevices = i.currentDevices();
        i.announcedDefault = i.currentDefault();
        i.announcedProcesses = i.currentProcesses();
        i.connected = true;
    }
    i.reconnector = std::thread([&i] { i.reconnectLoop(); });
    {
        std::lock_guard lock(live().mutex);
        live().systems.insert(system.get());
    }
    if (options.guardSignals) installSignalGuard();
    log().info("Connected to PipeWire: %zu output devices", i.announcedDevices.size());
    return system;
}

PipeWireAudioSystem::PipeWireAudioSystem(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

PipeWireAudioSystem::~PipeWireAudioSystem()
{
    {
        std::lock_guard lock(live().mutex);
        live().systems.erase(this);
    }
    Impl& i = *impl_;
    {
        std::lock_guard lock(i.reconnectMutex);
        i.stopping = true;
        i.reconnectWake.notify_all();
    }
    if (i.reconnector.joinable()) i.reconnector.join();
    if (i.core) {
        restoreStreams();
        Impl::Locked lock(i);
        for (auto& [id, a] : i.aggregates) i.destroyAggregate(*a);
        for (auto& [id, t] : i.taps) i.destroyTap(*t);
        i.roundTrip(1.0);
    }
    // No more notifications: the registry's thread ends before the graph goes away.
    {
        Impl::Locked lock(i);
        i.listeners.reset();
    }
    pw_thread_loop_stop(i.loop);
    i.aggregates.clear();
    i.taps.clear();
    for (auto& [id, n] : i.nodes) {
        if (n->proxy) pw_proxy_destroy(n->proxy);
    }
    i.nodes.clear();
    for (auto& [id, l] : i.graphLinks) Impl::unbindLink(*l);
    for (auto& [id, c] : i.clients) Impl::unbind(*c);
    for (auto& [id, d] : i.pwDevices) Impl::unbind(*d);
    if (i.metadata) pw_proxy_destroy(reinterpret_cast<pw_proxy*>(i.metadata));
    if (i.registry) {
        spa_hook_remove(&i.registryHook);
        pw_proxy_destroy(reinterpret_cast<pw_proxy*>(i.registry));
    }
    if (i.core) {
        spa_hook_remove(&i.coreHook);
        pw_core_disconnect(i.core);
    }
    pw_context_destroy(i.context);
    pw_thread_loop_destroy(i.loop);
}

void PipeWireAudioSystem::restoreStreams()
{
    Impl& i = *impl_;
    Impl::Locked lock(i);
    bool any = false;
    for (auto& [id, t] : i.taps) {
        any = any || !t->moved.empty();
        i.restoreTap(*t);
    }
    if (any) i.roundTrip(1.0);
}

std::unique_ptr<AudioSystem> connectPipeWire(const PipeWireOptions& options)
{
    return PipeWireAudioSystem::connect(options);
}

// ---- system object -------------------------------------------------------------------------------

AudioResult<std::vector<AudioObjectID>> PipeWireAudioSystem::devices()
{
    Impl::Locked lock(*impl_);
    return AudioResult<std::vector<AudioObjectID>>::success(impl_->currentDevices());
}

AudioResult<AudioObjectID> PipeWireAudioSystem::defaultOutputDevice()
{
    Impl::Locked lock(*impl_);
    return AudioResult<AudioObjectID>::success(impl_->currentDefault());
}

AudioResult<std::vector<AudioObjectID>> PipeWireAudioSystem::processObjects()
{
    Impl::Locked lock(*impl_);
    return AudioResult<std::vector<AudioObjectID>>::success(impl_->currentProcesses());
}

// ---- device properties ---------------------------------------------------------------------------

AudioResult<std::string> PipeWireAudioSystem::deviceUID(AudioObjectID device)
{
    Impl::Locked lock(*impl_);
    if (NodeRec* n = impl_->sinkBySerial(device)) return AudioResult<std::string>::success(n->name());
    if (AggregateRec* a = impl_->aggregateById(device)) return AudioResult<std::string>::success(a->description.uid);
    return AudioResult<std::string>::failure(kAudioHardwareBadObjectError);
}

AudioResult<std::string> PipeWireAudioSystem::name(AudioObjectID object)
{
    Impl::Locked lock(*impl_);
    if (NodeRec* n = impl_->sinkBySerial(object)) {
        for (const char* key : {"node.description", "node.nick", "node.name"}) {
            std::string v = lookup(n->props, key);
            if (!v.empty()) return AudioResult<std::string>::success(v);
        }
    }
    if (AggregateRec* a = impl_->aggregateById(object)) return AudioResult<std::string>::success(a->description.name);
    if (ProcessRec* p = impl_->processById(object)) {
        if (!p->appName.empty()) return AudioResult<std::string>::success(p->appName);
    }
    return AudioResult<std::string>::failure(kAudioHardwareBadObjectError);
}

AudioResult<std::string> PipeWireAudioSystem::manufacturer(AudioObjectID object)
{
    Impl::Locked lock(*impl_);
    if (NodeRec* n = impl_->sinkBySerial(object)) {
        std::string v = impl_->fact(*n, "device.vendor.name");
        if (v.empty()) return AudioResult<std::string>::failure(kAudioHardwareUnknownPropertyError);
        return AudioResult<std::string>::success(v);
    }
    if (impl_->aggregateById(object)) return AudioResult<std::string>::success("Tessaphone");
    return AudioResult<std::string>::failure(kAudioHardwareBadObjectError);
}

AudioResult<std::uint32_t> PipeWireAudioSystem::transportType(AudioObjectID device)
{
    Impl::Locked lock(*impl_);
    if (NodeRec* n = impl_->sinkBySerial(device)) return AudioResult<std::uint32_t>::success(impl_->transportOf(*n));
    if (impl_->aggregateById(device)) return AudioResult<std::uint32_t>::success(kAudioDeviceTransportTypeAggregate);
    return AudioResult<std::uint32_t>::failure(kAudioHardwareBadObjectError);
}

AudioResult<double> PipeWireAudioSystem::nominalSampleRate(AudioObjectID device)
{
    Impl::Locked lock(*impl_);
    if (NodeRec* n = impl_->sinkBySerial(device)) return AudioResult<double>::success(impl_->rateOf(*n));
    if (AggregateRec* a = impl_->aggregateById(device)) return AudioResult<double>::success(a->rate);
    return AudioResult<double>::failure(kAudioHardwareBadObjectError);
}

OSStatus PipeWireAudioSystem::setNominalSampleRate(AudioObjectID device, double rate)
{
    // The graph runs at one rate and converts every stream to it; a device's rate is not ours to
    // set. Asking for the rate it has already is fine.
    auto current = nominalSampleRate(device);
    if (!current) return current.status;
    return std::fabs(current.value - rate) <= 1.0 ? noErr : kAudioHardwareUnsupportedOperationError;
}

bool PipeWireAudioSystem::hasVolumeScalar(AudioObjectID device, AudioObjectPropertyElement element)
{
    Impl::Locked lock(*impl_);
    NodeRec* n = impl_->sinkBySerial(device);
    return n && !n->volumes.empty() && element <= n->volumes.size();
}

AudioResult<bool> PipeWireAudioSystem::isVolumeScalarSettable(AudioObjectID device, AudioObjectPropertyElement element)
{
    if (!hasVolumeScalar(device, element)) return AudioResult<bool>::failure(kAudioHardwareUnknownPropertyError);
    return AudioResult<bool>::success(true);
}

AudioResult<float> PipeWireAudioSystem::volumeScalar(AudioObjectID device, AudioObjectPropertyElement element)
{
    Impl::Locked lock(*impl_);
    NodeRec* n = impl_->sinkBySerial(device);
    if (!n) return AudioResult<float>::failure(kAudioHardwareBadObjectError);
    if (n->volumes.empty() || element > n->volumes.size()) {
        return AudioResult<float>::failure(kAudioHardwareUnknownPropertyError);
    }
    float linear = element == 0 ? *std::max_element(n->volumes.begin(), n->volumes.end()) : n->volumes[element - 1];
    return AudioResult<float>::success(scalarFromLinear(linear));
}

OSStatus PipeWireAudioSystem::setVolumeScalar(AudioObjectID device, AudioObjectPropertyElement element, float value)
{
    if (!std::isfinite(value)) return kAudioHardwareIllegalOperationError;
    Impl& i = *impl_;
    Impl::Locked lock(i);
    NodeRec* n = i.sinkBySerial(device);
    if (!n) return kAudioHardwareBadObjectError;
    if (n->volumes.empty() || element > n->volumes.size() || !n->proxy) return kAudioHardwareUnknownPropertyError;
    std::vector<float> volumes = n->volumes;
    float linear = linearFromScalar(value);
    if (element == 0) {
        std::fill(volumes.begin(), volumes.end(), linear);
    } else {
        volumes[element - 1] = linear;
    }
    std::uint8_t buffer[1024];
    spa_pod_builder b{};
    spa_pod_builder_init(&b, buffer, sizeof buffer);
    spa_pod_frame frame{};
    spa_pod_builder_push_object(&b, &frame, SPA_TYPE_OBJECT_Props, SPA_PARAM_Props);
    spa_pod_builder_prop(&b, SPA_PROP_channelVolumes, 0);
    spa_pod_builder_array(&b, sizeof(float), SPA_TYPE_Float, std::uint32_t(volumes.size()), volumes.data());
    auto* pod = static_cast<spa_pod*>(spa_pod_builder_pop(&b, &frame));
    int res = pw_node_set_param(reinterpret_cast<pw_node*>(n->proxy), SPA_PARAM_Props, 0, pod);
    if (res < 0) return kAudioHardwareUnspecifiedError;
    std::uint32_t nodeId = n->id;
    n->volumes = volumes;  // the server confirms through the next Props event
    if (!i.roundTrip(i.options.timeoutSeconds)) return kAudioHardwareNotRunningError;
    return i.nodes.count(nodeId) ? noErr : kAudioHardwareBadObjectError;
}

AudioResult<std::uint32_t> PipeWireAudioSystem::streamCount(AudioObjectID device, AudioObjectPropertyScope scope)
{
    Impl::Locked lock(*impl_);
    bool input = scope == kAudioObjectPropertyScopeInput;
    if (NodeRec* n = impl_->sinkBySerial(device)) {
        bool duplex = n->mediaClass() == "Audio/Duplex";
        return AudioResult<std::uint32_t>::success(input ? (duplex ? 1u : 0u) : 1u);
    }
    if (impl_->aggregateById(device)) return AudioResult<std::uint32_t>::success(1u);
    return AudioResult<std::uint32_t>::failure(kAudioHardwareBadObjectError);
}

AudioResult<std::uint32_t> PipeWireAudioSystem::outputChannelCount(AudioObjectID device)
{
    Impl::Locked lock(*impl_);
    if (NodeRec* n = impl_->sinkBySerial(device)) return AudioResult<std::uint32_t>::success(impl_->channelsOf(*n));
    if (impl_->aggregateById(device)) return AudioResult<std::uint32_t>::success(2u);
    return AudioResult<std::uint32_t>::failure(kAudioHardwareBadObjectError);
}

AudioResult<std::vector<AudioObjectID>> PipeWireAudioSystem::activeSubDevices(AudioObjectID aggregateDevice)
{
    Impl::Locked lock(*impl_);
    AggregateRec* a = impl_->aggregateById(aggregateDevice);
    if (!a) return AudioResult<std::vector<AudioObjectID>>::failure(kAudioHardwareBadObjectError);
    return AudioResult<std::vector<AudioObjectID>>::success({a->outputDevice});
}

// ---- process objects -----------------------------------------------------------------------------

AudioResult<ProcessID> PipeWireAudioSystem::processPID(AudioObjectID process)
{
    Impl::Locked lock(*impl_);
    ProcessRec* p = impl_->processById(process);
    if (!p) return AudioResult<ProcessID>::failure(kAudioHardwareBadObjectError);
    return AudioResult<ProcessID>::success(p->pid);
}

AudioResult<bool> PipeWireAudioSystem::processIsRunningOutput(AudioObjectID process)
{
    Impl::Locked lock(*impl_);
    ProcessRec* p = impl_->processById(process);
    if (!p) return AudioResult<bool>::failure(kAudioHardwareBadObjectError);
    bool running = std::any_of(p->nodes.begin(), p->nodes.end(),
                               [&](std::uint32_t id) { return impl_->nodes[id]->state == PW_NODE_STATE_RUNNING; });
    return AudioResult<bool>::success(running);
}

AudioResult<bool> PipeWireAudioSystem::processIsRunning(AudioObjectID process)
{
    // Only output streams make process objects: a process runs audio while one of its streams runs.
    return processIsRunningOutput(process);
}

AudioResult<std::string> PipeWireAudioSystem::processPreferredOutputDevice(AudioObjectID process)
{
    Impl& i = *impl_;
    Impl::Locked lock(i);
    ProcessRec* p = i.processById(process);
    if (!p) return AudioResult<std::string>::failure(kAudioHardwareBadObjectError);
    for (std::uint32_t nodeId : p->nodes) {
        if (NodeRec* sink = i.userTarget(nodeId)) return AudioResult<std::string>::success(sink->name());
    }
    return AudioResult<std::string>::failure(kAudioHardwareUnknownPropertyError);
}

// ---- listeners -----------------------------------------------------------------------------------

OSStatus PipeWireAudioSystem::addPropertyListener(AudioObjectID object, const AudioObjectPropertyAddress& address,
                                                  AudioObjectPropertyListenerProc proc, void* clientData)
{
    return impl_->listeners->add(object, address, proc, clientData);
}

OSStatus PipeWireAudioSystem::removePropertyListener(AudioObjectID object, const AudioObjectPropertyAddress& address,
                                                     AudioObjectPropertyListenerProc proc, void* clientData)
{
    return impl_->listeners->remove(object, address, proc, clientData);
}

OSStatus PipeWireAudioSystem::addPropertyListenerBlock(AudioObjectID object, const AudioObjectPropertyAddress& address,
                                                       Queue& queue, AudioObjectPropertyListenerBlockRef block)
{
    return impl_->listeners->addBlock(object, address, queue, std::move(block));
}

OSStatus PipeWireAudioSystem::removePropertyListenerBlock(AudioObjectID object,
                                                          const AudioObjectPropertyAddress& address, Queue& queue,
                                                          const AudioObjectPropertyListenerBlockRef& block)
{
    return impl_->listeners->removeBlock(object, address, queue, block);
}

// ---- taps ----------------------------------------------------------------------------------------

AudioResult<AudioObjectID> PipeWireAudioSystem::createProcessTap(const TapDescription& description)
{
    Impl& i = *impl_;
    Impl::Locked lock(i);
    if (!i.connected) return AudioResult<AudioObjectID>::failure(kAudioHardwareNotRunningError);
    if (description.processes.empty()) return AudioResult<AudioObjectID>::failure(kAudioHardwareIllegalOperationError);
    std::set<ProcessID> pids;
    for (AudioObjectID process : description.processes) {
        ProcessRec* p = i.processById(process);
        if (!p) return AudioResult<AudioObjectID>::failure(kAudioHardwareBadObjectError);
        pids.insert(p->pid);
    }
    if (!description.uuid.empty() && i.tapByUUID(description.uuid)) {
        return AudioResult<AudioObjectID>::failure(kAudioHardwareIllegalOperationError);
    }
    // Our sinks are always named with the prefix and the first process id, whatever the caller
    // named the tap: that is how a later run recognises keys we left behind.
    std::string sinkName = std::string(kTapPrefix) + std::to_string(*pids.begin());
    for (int n = 2; i.nodeByName(sinkName); ++n) {
        sinkName = std::string(kTapPrefix) + std::to_string(*pids.begin()) + "_" + std::to_string(n);
    }
    auto tap = std::make_unique<TapRec>();
    tap->impl = &i;
    tap->sinkName = sinkName;
    tap->description = description.name.empty() ? sinkName : description.name;
    tap->isMono = description.isMono;
    tap->pids = pids;
    tap->uuid = description.uuid.empty() ? TapDescription::makeUUID() : description.uuid;
    TapRec* t = tap.get();
    if (!i.createTapSink(*t)) return AudioResult<AudioObjectID>::failure(kAudioHardwareNotRunningError);
    tap->id = i.allocateId(i.nodes[t->nodeId]->serial);
    tap->muteBehavior = description.muteBehavior;
    AudioObjectID id = tap->id;
    i.taps[id] = std::move(tap);
    if (t->muteBehavior == TapMuteBehavior::muted) {
        t->movePending = true;
        t->moveTimer = pw_loop_add_timer(pw_thread_loop_get_loop(i.loop), &Impl::onMoveFallback, t);
        timespec due{kMoveFallbackNanoseconds / 1000000000, kMoveFallbackNanoseconds % 1000000000};
        if (t->moveTimer) pw_loop_update_timer(pw_thread_loop_get_loop(i.loop), t->moveTimer, &due, nullptr, false);
        else i.moveNow(*t);
    } else {
        i.startBypass(*t);
        i.moveStreamsToTaps();
    }
    log().info("Tap %u: sink %s for %zu process(es)", id, sinkName.c_str(), pids.size());
    return AudioResult<AudioObjectID>::success(id);
}

OSStatus PipeWireAudioSystem::destroyProcessTap(AudioObjectID tapId)
{
    Impl& i = *impl_;
    Impl::Locked lock(i);
    auto it = i.taps.find(tapId);
    if (it == i.taps.end()) return kAudioHardwareBadObjectError;
    // The streams move back while the devices reading the tap still play them, so the process is
    // heard until its own output takes it over.
    TapRec& tap = *it->second;
    i.handBack(tap);
    i.restoreTap(tap);
    // The devices keep their links: those from the tap's monitor go with its sink, the rest with
    // the device. A device whose streams were not linked elsewhere in time plays them until it goes.
    for (auto& [id, a] : i.aggregates) {
        if (a->tapId != tapId) continue;
        a->tapId = 0;
        a->handingBack.clear();
    }
    i.dropTapSink(tap);
    i.forgetTap(tap);
    i.taps.erase(it);
    i.roundTrip(i.options.timeoutSeconds);
    return noErr;
}

AudioResult<AudioStreamBasicDescription> PipeWireAudioSystem::tapFormat(AudioObjectID tapId)
{
    Impl& i = *impl_;
    Impl::Locked lock(i);
    auto it = i.taps.find(tapId);
    if (it == i.taps.end()) return AudioResult<AudioStreamBasicDescription>::failure(kAudioHardwareBadObjectError);
    auto node = i.nodes.find(it->second->nodeId);
    if (node == i.nodes.end() || !node->second->format) {
        return AudioResult<AudioStreamBasicDescription>::failure(kAudioHardwareNotRunningError);
    }
    return AudioResult<AudioStreamBasicDescription>::success(
        AudioStreamBasicDescription::float32(node->second->format->first, node->second->format->second));
}

// ---- aggregate devices ---------------------------------------------------------------------------

AudioResult<AudioObjectID> PipeWireAudioSystem::createAggregateDevice(const AggregateDeviceDescription& d)
{
    using R = AudioResult<AudioObjectID>;
    Impl& i = *impl_;
    Impl::Locked lock(i);
    if (!i.connected) return R::failure(kAudioHardwareNotRunningError);
    if (d.uid.empty()) return R::failure(kAudioHardwareIllegalOperationError);
    for (auto& [id, a] : i.aggregates) {
        if (a->description.uid == d.uid) return R::failure(kAudioHardwareIllegalOperationError);
    }
    if (i.sinkByUID(d.uid)) return R::failure(kAudioHardwareIllegalOperationError);
    if (d.tapUIDs.size() > 1) return R::failure(kAudioHardwareUnsupportedOperationError);
    TapRec* tap = nullptr;
    if (!d.tapUIDs.empty()) {
        tap = i.tapByUUID(d.tapUIDs.front());
        if (!tap) return R::failure(kAudioHardwareBadObjectError);
    }
    for (const std::string& uid : d.subDeviceUIDs) {
        if (!i.sinkByUID(uid)) return R::failure(kAudioHardwareBadDeviceError);
    }
    std::string outputUID = !d.mainSubDeviceUID.empty() ? d.mainSubDeviceUID
                            : !d.subDeviceUIDs.empty()  ? d.subDeviceUIDs.front()
                                                        : i.defaultSinkName;
    NodeRec* output = i.sinkByUID(outputUID);
    if (!output) return R::failure(kAudioHardwareBadDeviceError);

    auto agg = std::make_unique<AggregateRec>();
    AggregateRec* a = agg.get();
    a->impl = &i;
    a->description = d;
    a->tapId = tap ? tap->id : 0;
    a->inBuffer.assign(2 * kAudioMaxFramesPerCallback, 0.0f);
    a->outBuffer.assign(2 * kAudioMaxFramesPerCallback, 0.0f);
    a->mixBuffer.assign(2 * kAudioMaxFramesPerCallback, 0.0f);
    a->handoverEvent = pw_loop_add_event(pw_thread_loop_get_loop(i.loop), &Impl::onHandoverDue, a);
    if (const char* failure = i.startAggregate(*a, tap, *output)) {
        log().error("Audio device %s: %s", d.uid.c_str(), failure);
        i.destroyAggregate(*a);
        return R::failure(kAudioHardwareNotRunningError);
    }
    a->id = i.allocateId(a->nodeSerial);
    AudioObjectID id = a->id;
    i.aggregates[id] = std::move(agg);
    if (tap) i.updateBypass(*tap);
    if (tap && tap->movePending && a->handoverEvent) i.prepareHandover(*a, *tap);
    i.refresh();
    return R::success(id);
}

OSStatus PipeWireAudioSystem::destroyAggregateDevice(AudioObjectID aggregateDevice)
{
    Impl& i = *impl_;
    Impl::Locked lock(i);
    auto it = i.aggregates.find(aggregateDevice);
    if (it == i.aggregates.end()) return kAudioHardwareBadObjectError;
    AudioObjectID tapId = it->second->tapId;
    i.destroyAggregate(*it->second);
    i.aggregates.erase(it);
    if (auto tap = i.taps.find(tapId); tap != i.taps.end()) i.updateBypass(*tap->second);
    i.refresh();
    return noErr;
}

// ---- render procedures ---------------------------------------------------------------------------

AudioResult<AudioDeviceIOProcID> PipeWireAudioSystem::createIOProcID(AudioObjectID device, AudioDeviceIOProc proc,
                                                                     void* clientData)
{
    using R = AudioResult<AudioDeviceIOProcID>;
    Impl& i = *impl_;
    Impl::Locked lock(i);
    if (!proc) return R::failure(kAudioHardwareIllegalOperationError);
    AggregateRec* a = i.aggregateById(device);
    if (!a) return R::failure(i.sinkBySerial(device) ? kAudioHardwareUnsupportedOperationError : kAudioHardwareBadObjectError);
    AudioDeviceIOProcID id = i.nextProcID.fetch_add(1);
    bool placed = false;
    i.onDataThread([&] {
        for (ProcSlot& s : a->slots) {
            if (s.proc) continue;
            s.id = id;
            s.proc = proc;
            s.clientData = clientData;
            s.running = false;
            placed = true;
            return;
        }
    });
    return placed ? R::success(id) : R::failure(kAudioHardwareIllegalOperationError);
}

namespace {

OSStatus changeSlot(PipeWireAudioSystem::Impl& i, AudioObjectID device, AudioDeviceIOProcID procID,
                    void (*change)(ProcSlot&, AggregateRec&))
{
    AggregateRec* a = i.aggregateById(device);
    if (!a) return kAudioHardwareBadObjectError;
    if (pw_data_loop_in_thread(pw_context_get_data_loop(i.context))) return kAudioHardwareIllegalOperationError;
    bool found = false;
    i.onDataThread([&] {
        for (ProcSlot& s : a->slots) {
            if (s.proc && s.id == procID) {
                change(s, *a);
                found = true;
            }
        }
    });
    return found ? noErr : kAudioHardwareIllegalOperationError;
}

}  // namespace

OSStatus PipeWireAudioSystem::deviceStart(AudioObjectID device, AudioDeviceIOProcID procID)
{
    Impl& i = *impl_;
    Impl::Locked lock(i);
    OSStatus status = changeSlot(i, device, procID, [](ProcSlot& s, AggregateRec& a) {
        if (!plays(a)) a.sampleTime = 0;
        s.running = true;
    });
    // A tap waiting for its device to play: the streams move now, through the handover when the
    // device reads them already.
    AggregateRec* a = i.aggregateById(device);
    auto tap = a ? i.taps.find(a->tapId) : i.taps.end();
    if (status == noErr && tap != i.taps.end() && tap->second->movePending) {
        if (a->bridgeUntilParked) a->handoverDue.store(true, std::memory_order_release);
        else i.moveNow(*tap->second);
    }
    return status;
}

OSStatus PipeWireAudioSystem::deviceStop(AudioObjectID device, AudioDeviceIOProcID procID)
{
    Impl::Locked lock(*impl_);
    return changeSlot(*impl_, device, procID, [](ProcSlot& s, AggregateRec&) { s.running = false; });
}

OSStatus PipeWireAudioSystem::destroyIOProcID(AudioObjectID device, AudioDeviceIOProcID procID)
{
    Impl::Locked lock(*impl_);
    return changeSlot(*impl_, device, procID, [](ProcSlot& s, AggregateRec&) { s = ProcSlot{}; });
}

std::uint32_t PipeWireAudioSystem::randomUInt32()
{
    std::lock_guard lock(impl_->randomMutex);
    return impl_->randomSource();
}

}  // namespace tessaphone::platform
