// The graph mirror's lookups, the process objects derived from its records, and the facts of an
// output device.

#include "platform/pipewire/PipeWireGraphMirror.h"

#include "platform/AudioSystem.h"

#include <spa/param/props.h>
#include <spa/pod/builder.h>

namespace tessaphone::platform {

PipeWireGraphMirror::PipeWireGraphMirror(PipeWireConnection& connection, GraphObserver& observer)
    : connection_(connection), observer_(observer) {
    // Only the event tables are set up here; the registry is followed once attach is called.
    initEvents();
}

// Destroying the mirror lets go of every binding and the timer.
PipeWireGraphMirror::~PipeWireGraphMirror() { detach(); }

const NodeRec* PipeWireGraphMirror::nodeByName(const std::string& name) const {
    for (auto& [id, n] : graph_.nodes()) {
        if (n->name() == name) return n.get();
    }
    return nullptr;
}

bool PipeWireGraphMirror::isVisibleSink(const NodeRec& n) const {
    std::string mc = n.mediaClass();
    // A sink with serial 0 (serial not yet known) or whose name starts with kTapPrefix is not an
    // output device.
    return (mc == "Audio/Sink" || mc == "Audio/Duplex") && n.serial > 0 && !startsWith(n.name(), kTapPrefix);
}

const NodeRec* PipeWireGraphMirror::sinkBySerial(AudioObjectID device) const {
    for (auto& [id, n] : graph_.nodes()) {
        // Devices are identified by node serial, not by registry id; the scan is linear over all
        // nodes.
        if (n->serial == device && isVisibleSink(*n)) return n.get();
    }
    return nullptr;
}

const NodeRec* PipeWireGraphMirror::sinkByUID(const std::string& uid) const {
    for (auto& [id, n] : graph_.nodes()) {
        if (isVisibleSink(*n) && n->name() == uid) return n.get();
    }
    return nullptr;
}

std::vector<AudioObjectID> PipeWireGraphMirror::sinkSerials() const {
    std::vector<AudioObjectID> out;
    for (auto& [id, n] : graph_.nodes()) {
        if (isVisibleSink(*n)) out.push_back(AudioObjectID(n->serial));
    }
    return out;
}

AudioObjectID PipeWireGraphMirror::defaultSinkSerial() const {
    // An empty name, or a name matching no visible sink (not yet announced, or a tap), gives
    // kAudioObjectUnknown. That is the state defaultSinkMissing watches for.
    if (defaultSinkName_.empty()) return kAudioObjectUnknown;
    const NodeRec* n = sinkByUID(defaultSinkName_);
    return n ? AudioObjectID(n->serial) : kAudioObjectUnknown;
}

bool PipeWireGraphMirror::setChannelVolumes(std::uint32_t nodeId, const std::vector<float>& volumes) {
    NodeRec* n = graph_.node(nodeId);
    if (!n || !n->proxy) return false;
    // The Props object holding one channelVolumes float array is built in a 1024-byte stack
    // buffer.
    std::uint8_t buffer[1024];
    spa_pod_builder b{};
    spa_pod_builder_init(&b, buffer, sizeof buffer);
    spa_pod_frame frame{};
    spa_pod_builder_push_object(&b, &frame, SPA_TYPE_OBJECT_Props, SPA_PARAM_Props);
    spa_pod_builder_prop(&b, SPA_PROP_channelVolumes, 0);
    spa_pod_builder_array(&b, sizeof(float), SPA_TYPE_Float, std::uint32_t(volumes.size()), volumes.data());
    auto* pod = static_cast<spa_pod*>(spa_pod_builder_pop(&b, &frame));
    if (pw_node_set_param(reinterpret_cast<pw_node*>(n->proxy), SPA_PARAM_Props, 0, pod) < 0) return false;
    // The volumes are taken locally as soon as the request is sent; a later Props event from the
    // node overwrites them.
    n->volumes = volumes;
    return true;
}

// ---- the "default" metadata ----------------------------------------------------------------------

std::optional<MetadataValue> PipeWireGraphMirror::metadataEntry(std::uint32_t subject, const std::string& key) const {
    auto it = metadataEntries_.find({subject, key});
    if (it == metadataEntries_.end()) return std::nullopt;
    return it->second;
}

std::vector<std::uint32_t> PipeWireGraphMirror::subjectsWith(const std::string& key, const char* prefix) const {
    std::vector<std::uint32_t> out;
    for (auto& [entryKey, entry] : metadataEntries_) {
        // entry.second is the stored value, so this matches value prefixes. For example, key
        // target.object with a prefix finds every subject whose target starts with it.
        if (entryKey.second == key && startsWith(entry.second, prefix)) out.push_back(entryKey.first);
    }
    return out;
}

void PipeWireGraphMirror::setMetadata(std::uint32_t subject, const char* key, const char* type, const char* value) {
    if (!metadata_) return;
    // The type is sent only along with a value; a null value asks the server to remove the entry.
    pw_metadata_set_property(metadata_, subject, key, value ? type : nullptr, value);
}

// ---- process objects -----------------------------------------------------------------------------

ProcessRec* PipeWireGraphMirror::processById(AudioObjectID id) {
    for (auto& [pid, p] : processes_) {
        if (p.id == id) return &p;
    }
    return nullptr;
}

std::vector<AudioObjectID> PipeWireGraphMirror::processIds() const {
    std::vector<AudioObjectID> out;
    for (auto& [pid, p] : processes_) out.push_back(p.id);
    // The ids are sorted so callers get a stable order independent of process ids.
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<std::uint32_t> PipeWireGraphMirror::streamsOf(const std::set<ProcessID>& pids) const {
    std::vector<std::uint32_t> out;
    for (ProcessID pid : pids) {
        auto p = processes_.find(pid);
        if (p != processes_.end()) out.insert(out.end(), p->second.nodes.begin(), p->second.nodes.end());
    }
    return out;
}

bool PipeWireGraphMirror::runsOutput(const ProcessRec& p) const {
    return std::any_of(p.nodes.begin(), p.nodes.end(), [&](std::uint32_t id) {
        const NodeRec* n = graph_.node(id);
        // A stream node no longer in the graph counts as not running.
        return n && n->state == PW_NODE_STATE_RUNNING;
    });
}

std::set<AudioObjectID> PipeWireGraphMirror::runningProcesses() const {
    std::set<AudioObjectID> out;
    for (auto& [pid, p] : processes_) {
        if (runsOutput(p)) out.insert(p.id);
    }
    return out;
}

void PipeWireGraphMirror::dropCarriedProcesses() {
    // Clearing every carried flag before refresh drops each carried process that no stream or
    // output client has brought back.
    for (auto& [pid, p] : processes_) p.carried = false;
    refresh();
}

std::optional<ProcessID> PipeWireGraphMirror::streamPid(const NodeRec& n) const {
    // The node's own process id wins, then the client's application.process.id, then the client's
    // pipewire.sec.pid. Values of zero or below are skipped.
    if (auto v = parseInt(lookup(n.props, "application.process.id")); v && *v > 0) return ProcessID(*v);
    auto clientId = parseInt(lookup(n.props, "client.id"));
    if (!clientId) return std::nullopt;
    auto it = clients_.find(std::uint32_t(*clientId));
    if (it == clients_.end()) return std::nullopt;
    if (auto v = parseInt(lookup(it->second->props, "application.process.id")); v && *v > 0) return ProcessID(*v);
    if (auto v = parseInt(lookup(it->second->props, "pipewire.sec.pid")); v && *v > 0) return ProcessID(*v);
    return std::nullopt;
}

void PipeWireGraphMirror::refresh() {
    // Group output streams by process id; a process keeps its object id while a client of it
    // that has created an output stream stays connected, even with no stream open.
    std::map<ProcessID, std::vector<std::uint32_t>> groups;
    for (auto& [id, n] : graph_.nodes()) {
        // Streams whose serial is not yet known are left out until onNodeInfo provides one.
        if (n->mediaClass() != "Stream/Output/Audio" || n->serial == 0) continue;
        auto pid = streamPid(*n);
        if (!pid) continue;
        groups[*pid].push_back(id);
        if (auto clientId = parseInt(lookup(n->props, "client.id")); clientId && clients_.count(std::uint32_t(*clientId))) {
            outputClients_[std::uint32_t(*clientId)].insert(*pid);
        }
    }
    for (auto& [clientId, pids] : outputClients_) {
        // Each process of a still-connected output client gets a group even when it has no stream
        // node, so its object survives.
        for (ProcessID pid : pids) groups[pid];
    }
    std::map<ProcessID, ProcessRec> next;
    for (auto& [pid, nodeIds] : groups) {
        ProcessRec rec;
        auto old = processes_.find(pid);
        if (old != processes_.end()) {
            // An existing process keeps its object id and application name.
            rec.id = old->second.id;
            rec.appName = old->second.appName;
        } else {
            // A new process prefers its first stream's serial as its id. An empty group passes 0,
            // which is never free, so it gets a synthetic id.
            rec.id = allocateId(nodeIds.empty() ? 0 : graph_.node(nodeIds.front())->serial);
        }
        rec.pid = pid;
        rec.nodes = nodeIds;
        rec.carried = false;
        for (std::uint32_t nodeId : nodeIds) {
            std::string name = lookup(graph_.node(nodeId)->props, "application.name");
            // The last stream with a non-empty application.name sets the name.
            if (!name.empty()) rec.appName = name;
        }
        next[pid] = std::move(rec);
    }
    for (auto& [pid, p] : processes_) {
        if (p.carried && !next.count(pid)) next[pid] = p;
    }
    processes_ = std::move(next);
    // refresh runs on node and metadata changes, so each one reconsiders whether the default-sink
    // recheck timer is needed.
    recheckDefaultSoon();
    observer_.graphChanged();
}

AudioObjectID PipeWireGraphMirror::allocateId(std::uint64_t preferred) {
    // For example, a preferred id of 57 that is free is used as is. An id of 0, an id at or above
    // 0x40000000, or one already used instead takes the next unused synthetic id from 0x40000000
    // upward. Ids are never removed from usedIds_.
    if (preferred > kAudioObjectSystemObject && preferred < 0x40000000 && !usedIds_.count(AudioObjectID(preferred))) {
        usedIds_.insert(AudioObjectID(preferred));
        return AudioObjectID(preferred);
    }
    while (usedIds_.count(nextSyntheticId_)) ++nextSyntheticId_;
    usedIds_.insert(nextSyntheticId_);
    return nextSyntheticId_++;
}

// ---- facts of an output device -------------------------------------------------------------------

std::string PipeWireGraphMirror::fact(const NodeRec& n, const std::string& key) const {
    // The node's own property wins; otherwise the same key is read from the device named by
    // device.id, and is empty when none is known.
    std::string v = lookup(n.props, key);
    if (!v.empty()) return v;
    auto deviceId = parseInt(lookup(n.props, "device.id"));
    if (!deviceId) return {};
    auto it = devices_.find(std::uint32_t(*deviceId));
    return it == devices_.end() ? std::string() : lookup(it->second->props, key);
}

std::uint32_t PipeWireGraphMirror::transportOf(const NodeRec& n) const {
    std::string api = fact(n, "device.api");
    std::string bus = fact(n, "device.bus");
    std::string form = fact(n, "device.form-factor");
    std::string profile = lookup(n.props, "device.profile.name");
    // The checks run in order and the first match wins: Bluetooth, USB, HDMI profile, built-in,
    // virtual or no API, then unknown.
    if (api == "bluez5" || bus == "bluetooth") return kAudioDeviceTransportTypeBluetooth;
    if (bus == "usb") return kAudioDeviceTransportTypeUSB;
    if (profile.find("hdmi") != std::string::npos) return kAudioDeviceTransportTypeHDMI;
    if (bus == "pci" || form == "internal") return kAudioDeviceTransportTypeBuiltIn;
    if (lookup(n.props, "node.virtual") == "true" || api.empty()) return kAudioDeviceTransportTypeVirtual;
    return kAudioDeviceTransportTypeUnknown;
}

std::uint32_t PipeWireGraphMirror::channelsOf(const NodeRec& n) const {
    // The negotiated format comes first, then the number of channel volumes, then audio.channels,
    // and 2 when none is known.
    if (n.format) return n.format->second;
    if (!n.volumes.empty()) return std::uint32_t(n.volumes.size());
    if (auto c = parseInt(lookup(n.props, "audio.channels")); c && *c > 0) return std::uint32_t(*c);
    return 2;
}

double PipeWireGraphMirror::rateOf(const NodeRec& n) const {
    if (n.format) return n.format->first;
    // The negotiated rate comes first, then audio.rate, and 48000 when none is known.
    if (auto r = parseInt(lookup(n.props, "audio.rate")); r && *r > 0) return double(*r);
    return 48000;
}

}  // namespace tessaphone::platform
