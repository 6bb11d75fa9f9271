// The graph mirror: lookups over the records of the server's objects, the state derived from
// them after every change, and the facts of a device.

#include "platform/pipewire/PipeWireAudioSystemImpl.h"

namespace tessaphone::platform {

bool PipeWireAudioSystem::Impl::roundTrip(double seconds)
{
    if (!core || connectionLost) return false;
    int seq = pw_core_sync(core, PW_ID_CORE, 0);
    return waitFor([&] { return lastDoneSeq >= seq; }, seconds);
}

AudioObjectID PipeWireAudioSystem::Impl::allocateId(std::uint64_t preferred)
{
    if (preferred > kAudioObjectSystemObject && preferred < 0x40000000 && !usedIds.count(AudioObjectID(preferred))) {
        usedIds.insert(AudioObjectID(preferred));
        return AudioObjectID(preferred);
    }
    while (usedIds.count(nextSyntheticId)) ++nextSyntheticId;
    usedIds.insert(nextSyntheticId);
    return nextSyntheticId++;
}

bool PipeWireAudioSystem::Impl::isVisibleSink(const NodeRec& n) const
{
    std::string mc = n.mediaClass();
    return (mc == "Audio/Sink" || mc == "Audio/Duplex") && n.serial > 0 && !isTapSink(n);
}

NodeRec* PipeWireAudioSystem::Impl::sinkBySerial(AudioObjectID device)
{
    for (auto& [id, n] : nodes) {
        if (n->serial == device && isVisibleSink(*n)) return n.get();
    }
    return nullptr;
}

NodeRec* PipeWireAudioSystem::Impl::nodeByName(const std::string& name)
{
    for (auto& [id, n] : nodes) {
        if (n->name() == name) return n.get();
    }
    return nullptr;
}

NodeRec* PipeWireAudioSystem::Impl::sinkByUID(const std::string& uid)
{
    for (auto& [id, n] : nodes) {
        if (isVisibleSink(*n) && n->name() == uid) return n.get();
    }
    return nullptr;
}

AggregateRec* PipeWireAudioSystem::Impl::aggregateById(AudioObjectID id)
{
    auto it = aggregates.find(id);
    return it == aggregates.end() ? nullptr : it->second.get();
}

TapRec* PipeWireAudioSystem::Impl::tapByUUID(const std::string& uuid)
{
    for (auto& [id, t] : taps) {
        if (t->uuid == uuid) return t.get();
    }
    return nullptr;
}

ProcessRec* PipeWireAudioSystem::Impl::processById(AudioObjectID id)
{
    for (auto& [pid, p] : processes) {
        if (p.id == id) return &p;
    }
    return nullptr;
}

std::optional<ProcessID> PipeWireAudioSystem::Impl::streamPid(const NodeRec& n)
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

std::vector<AudioObjectID> PipeWireAudioSystem::Impl::currentDevices()
{
    std::vector<AudioObjectID> out;
    for (auto& [id, n] : nodes) {
        if (isVisibleSink(*n)) out.push_back(AudioObjectID(n->serial));
    }
    for (auto& [id, a] : aggregates) out.push_back(id);
    std::sort(out.begin(), out.end());
    return out;
}

AudioObjectID PipeWireAudioSystem::Impl::currentDefault()
{
    if (defaultSinkName.empty()) return kAudioObjectUnknown;
    NodeRec* n = sinkByUID(defaultSinkName);
    return n ? AudioObjectID(n->serial) : kAudioObjectUnknown;
}

std::vector<AudioObjectID> PipeWireAudioSystem::Impl::currentProcesses()
{
    std::vector<AudioObjectID> out;
    for (auto& [pid, p] : processes) out.push_back(p.id);
    std::sort(out.begin(), out.end());
    return out;
}

bool PipeWireAudioSystem::Impl::runsOutput(const ProcessRec& p)
{
    return std::any_of(p.nodes.begin(), p.nodes.end(),
                       [&](std::uint32_t id) { return nodes[id]->state == PW_NODE_STATE_RUNNING; });
}

std::set<AudioObjectID> PipeWireAudioSystem::Impl::runningProcesses()
{
    std::set<AudioObjectID> out;
    for (auto& [pid, p] : processes) {
        if (runsOutput(p)) out.insert(p.id);
    }
    return out;
}

void PipeWireAudioSystem::Impl::refresh()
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
    auto runningNow = runningProcesses();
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
        std::vector<AudioObjectID> changed;
        std::set_symmetric_difference(runningNow.begin(), runningNow.end(), announcedRunning.begin(),
                                      announcedRunning.end(), std::back_inserter(changed));
        for (AudioObjectID process : changed) {
            listeners->notify(process, {kAudioProcessPropertyIsRunningOutput, kAudioObjectPropertyScopeGlobal,
                                        kAudioObjectPropertyElementMain});
        }
    }
    announcedDevices = std::move(devicesNow);
    announcedDefault = defaultNow;
    announcedProcesses = std::move(processesNow);
    announcedRunning = std::move(runningNow);
    wake();
}

namespace {

bool linkedAwayFrom(const PipeWireAudioSystem::Impl& impl, std::uint32_t nodeId, std::uint32_t away, bool activeOnly)
{
    bool intoAway = std::any_of(impl.graphLinks.begin(), impl.graphLinks.end(), [&](const auto& entry) {
        return entry.second->outputNode == nodeId && entry.second->inputNode == away && !impl.isProbeLink(entry.first);
    });
    return !intoAway && impl.everyChannelPlaysInto(
                            nodeId, [&](std::uint32_t input) { return input != away && !impl.isOwnDevice(input); },
                            activeOnly);
}

}  // namespace

bool PipeWireAudioSystem::Impl::linkedOnlyElsewhere(std::uint32_t nodeId, std::uint32_t away) const
{
    return linkedAwayFrom(*this, nodeId, away, true);
}

bool PipeWireAudioSystem::Impl::relinkedElsewhere(std::uint32_t nodeId, std::uint32_t away) const
{
    return linkedAwayFrom(*this, nodeId, away, false);
}

bool PipeWireAudioSystem::Impl::playsInto(std::uint32_t nodeId, std::uint32_t sink) const
{
    return everyChannelPlaysInto(nodeId, [&](std::uint32_t input) { return input == sink; });
}

bool PipeWireAudioSystem::Impl::isOwnDevice(std::uint32_t nodeId) const
{
    return std::any_of(aggregates.begin(), aggregates.end(), [&](const auto& entry) {
        return entry.second->filter && pw_filter_get_node_id(entry.second->filter) == nodeId;
    });
}

NodeRec* PipeWireAudioSystem::Impl::userTarget(std::uint32_t nodeId)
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

std::map<std::string, std::string> PipeWireAudioSystem::Impl::deviceProps(const NodeRec& n)
{
    auto deviceId = parseInt(lookup(n.props, "device.id"));
    if (!deviceId) return {};
    auto it = pwDevices.find(std::uint32_t(*deviceId));
    return it == pwDevices.end() ? std::map<std::string, std::string>{} : it->second->props;
}

std::string PipeWireAudioSystem::Impl::fact(const NodeRec& n, const std::string& key)
{
    std::string v = lookup(n.props, key);
    return v.empty() ? lookup(deviceProps(n), key) : v;
}

std::uint32_t PipeWireAudioSystem::Impl::transportOf(const NodeRec& n)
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

std::uint32_t PipeWireAudioSystem::Impl::channelsOf(const NodeRec& n)
{
    if (n.format) return n.format->second;
    if (!n.volumes.empty()) return std::uint32_t(n.volumes.size());
    if (auto c = parseInt(lookup(n.props, "audio.channels")); c && *c > 0) return std::uint32_t(*c);
    return 2;
}

double PipeWireAudioSystem::Impl::rateOf(const NodeRec& n)
{
    if (n.format) return n.format->first;
    if (auto r = parseInt(lookup(n.props, "audio.rate")); r && *r > 0) return double(*r);
    return 48000;
}

std::vector<PortRec> PipeWireAudioSystem::Impl::namedPorts(std::uint32_t nodeId, const char* prefix)
{
    auto all = portsOf(nodeId, false, false);
    std::vector<PortRec> out;
    std::copy_if(all.begin(), all.end(), std::back_inserter(out), [&](const PortRec& p) { return startsWith(p.name, prefix); });
    return out;
}

std::vector<PortRec> PipeWireAudioSystem::Impl::portsOf(std::uint32_t nodeId, bool output, bool monitor)
{
    std::vector<PortRec> out;
    for (auto& [id, p] : ports) {
        if (p.nodeId == nodeId && p.output == output && p.monitor == monitor) out.push_back(p);
    }
    std::sort(out.begin(), out.end(), [](const PortRec& x, const PortRec& y) { return x.portIndex < y.portIndex; });
    return out;
}

const PortRec* PipeWireAudioSystem::Impl::pickPort(const std::vector<PortRec>& candidates, int index)
{
    const char* name = index == 0 ? "FL" : "FR";
    for (const PortRec& p : candidates) {
        if (p.channel == name) return &p;
    }
    if (candidates.empty()) return nullptr;
    return &candidates[std::min<std::size_t>(std::size_t(index), candidates.size() - 1)];
}

pw_proxy* PipeWireAudioSystem::Impl::link(std::uint32_t outNode, std::uint32_t outPort, std::uint32_t inNode, std::uint32_t inPort)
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

}  // namespace tessaphone::platform
