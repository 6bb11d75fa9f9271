// Routing: the taps' sinks, moving streams to them and back through target.object, and the
// gapless handover between a stream's own output and the device that reads its tap.

#include "platform/pipewire/PipeWireAudioSystemImpl.h"

namespace tessaphone::platform {

void PipeWireAudioSystem::Impl::setProperty(std::uint32_t subject, const char* key, const char* type, const char* value)
{
    if (!metadata) return;
    pw_metadata_set_property(metadata, subject, key, value ? type : nullptr, value);
}

void PipeWireAudioSystem::Impl::setTarget(std::uint32_t subject, const char* type, const char* value)
{
    setProperty(subject, kTargetKey, type, value);
}

void PipeWireAudioSystem::Impl::moveStreamsToTaps()
{
    // Until the session manager has made the "default" metadata (it may start after the server
    // and after the streams, as on a restart) no stream can be moved; its entries, when they come,
    // call this again.
    if (!metadata) return;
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

void PipeWireAudioSystem::Impl::restoreTap(TapRec& tap)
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

void PipeWireAudioSystem::Impl::clearStaleTargets()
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

std::vector<std::uint32_t> PipeWireAudioSystem::Impl::streamsOf(const TapRec& t) const
{
    std::vector<std::uint32_t> out;
    for (ProcessID pid : t.pids) {
        auto p = processes.find(pid);
        if (p != processes.end()) out.insert(out.end(), p->second.nodes.begin(), p->second.nodes.end());
    }
    return out;
}

bool PipeWireAudioSystem::Impl::linkStreamsInto(AggregateRec& a, const char* prefix,
                                                const std::vector<std::uint32_t>& streams, std::vector<pw_proxy*>& links)
{
    if (!a.filter) return false;
    std::uint32_t filterNode = pw_filter_get_node_id(a.filter);
    auto inputs = namedPorts(filterNode, prefix);
    if (inputs.size() != 2) return false;
    for (std::uint32_t stream : streams) {
        auto outputs = portsOf(stream, true, false);
        for (int c = 0; c < 2; ++c) {
            const PortRec* from = pickPort(outputs, c);
            if (!from) continue;
            if (pw_proxy* l = link(stream, from->id, filterNode, inputs[std::size_t(c)].id)) links.push_back(l);
        }
    }
    return true;
}

bool PipeWireAudioSystem::Impl::startBridge(AggregateRec& a, const std::vector<std::uint32_t>& streams)
{
    if (!linkStreamsInto(a, "bridge_", streams, a.bridgeLinks)) return false;
    a.bridgedStreams.insert(a.bridgedStreams.end(), streams.begin(), streams.end());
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
    a.readsBridge.store(BridgeRead::yes, std::memory_order_release);
    return true;
}

void PipeWireAudioSystem::Impl::dropBridge(AggregateRec& a)
{
    a.readsBridge.store(BridgeRead::no, std::memory_order_release);
    a.bridgeUntilParked = false;
    a.silentOnProbe.store(false, std::memory_order_release);
    a.probesMonitor.store(false, std::memory_order_release);
    for (pw_proxy* l : a.bridgeLinks) pw_proxy_destroy(l);
    for (pw_proxy* l : a.probeLinks) pw_proxy_destroy(l);
    a.bridgeLinks.clear();
    a.probeLinks.clear();
    a.bridgedStreams.clear();
}

void PipeWireAudioSystem::Impl::prepareHandover(AggregateRec& a, const TapRec& t)
{
    a.heardFromCycle.store(kNeverHeard, std::memory_order_release);
    if (startBridge(a, streamsOf(t))) {
        a.bridgeUntilParked = true;
    } else {
        a.heardFromCycle.store(0, std::memory_order_release);
    }
}

void PipeWireAudioSystem::Impl::moveNow(TapRec& t)
{
    if (!t.movePending) return;
    t.movePending = false;
    moveStreamsToTaps();
}

void PipeWireAudioSystem::Impl::onHandoverDue(void* data, std::uint64_t)
{
    auto* a = static_cast<AggregateRec*>(data);
    auto t = a->impl->taps.find(a->tapId);
    if (t != a->impl->taps.end()) a->impl->moveNow(*t->second);
    a->impl->wake();
}

void PipeWireAudioSystem::Impl::onMoveFallback(void* data, std::uint64_t)
{
    auto* t = static_cast<TapRec*>(data);
    Impl& i = *t->impl;
    if (!t->movePending) return;
    // No device played the streams in time (or they were silent all along): they move now, and a
    // device waiting to play them is heard at once.
    for (auto& [id, a] : i.aggregates) {
        if (a->tapId != t->id) continue;
        a->handoverDue.store(false, std::memory_order_release);
        a->heardFromCycle.store(0, std::memory_order_release);
    }
    i.moveNow(*t);
}

void PipeWireAudioSystem::Impl::finishHandovers()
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
        a->monitorFromNanoseconds.store(monotonicNanoseconds(), std::memory_order_release);
        a->readsBridge.store(BridgeRead::untilMonitorCarries, std::memory_order_release);
        a->bridgeUntilParked = false;
    }
}

void PipeWireAudioSystem::Impl::handBack(TapRec& t)
{
    t.movePending = false;
    // The tap's own handover ends here, parked or not: its streams leave the tap's sink, so its
    // monitor would soon carry nothing, while the bridge carries them until their way back does.
    for (auto& [id, a] : aggregates) {
        if (a->tapId == t.id) a->bridgeUntilParked = false;
    }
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
        a->readsBridge.store(BridgeRead::yes, std::memory_order_release);
        a->handingBack = streams;
        a->handingBackFrom = t.nodeId;
    }
}

void PipeWireAudioSystem::Impl::finishHandBacks()
{
    for (auto& [id, a] : aggregates) {
        if (a->handingBack.empty()) continue;
        bool away = std::all_of(a->handingBack.begin(), a->handingBack.end(), [&](std::uint32_t stream) {
            return !nodes.count(stream) || relinkedElsewhere(stream, a->handingBackFrom);
        });
        if (!away) continue;
        startProbe(*a);
        a->handingBack.clear();
    }
}

void PipeWireAudioSystem::Impl::startProbe(AggregateRec& a)
{
    // Without a probe the device falls silent once kProbeSeconds have passed.
    auto t = taps.find(a.tapId);
    bool intoSink = t != taps.end() && t->second->bypassLinks.empty() && linkStreamsIntoSink(a, *t->second);
    if (!intoSink) linkStreamsInto(a, "probe_", a.handingBack, a.probeLinks);
    a.probesMonitor.store(intoSink, std::memory_order_release);
    a.probeFromNanoseconds.store(monotonicNanoseconds(), std::memory_order_release);
    a.silentOnProbe.store(true, std::memory_order_release);
}

bool PipeWireAudioSystem::Impl::linkStreamsIntoSink(AggregateRec& a, const TapRec& t)
{
    auto inputs = portsOf(t.nodeId, false, false);
    if (inputs.empty()) return false;
    bool any = false;
    for (std::uint32_t stream : a.handingBack) {
        auto outputs = portsOf(stream, true, false);
        for (int c = 0; c < 2; ++c) {
            const PortRec* from = pickPort(outputs, c);
            const PortRec* to = pickPort(inputs, c);
            if (!from || !to) continue;
            // Another device reading the same tap may have made this probe already; the sink's
            // monitor carries it to every device.
            bool made = std::any_of(graphLinks.begin(), graphLinks.end(), [&](const auto& entry) {
                return entry.second->outputPort == from->id && entry.second->inputNode == t.nodeId;
            });
            if (!made) {
                pw_proxy* l = link(stream, from->id, t.nodeId, to->id);
                if (!l) continue;
                a.probeLinks.push_back(l);
            }
            any = true;
        }
    }
    return any;
}

bool PipeWireAudioSystem::Impl::isProbeLink(std::uint32_t linkId) const
{
    return std::any_of(aggregates.begin(), aggregates.end(), [&](const auto& entry) {
        const auto& links = entry.second->probeLinks;
        return std::any_of(links.begin(), links.end(), [&](pw_proxy* l) { return pw_proxy_get_bound_id(l) == linkId; });
    });
}

bool PipeWireAudioSystem::Impl::handBacksDone(AudioObjectID tapId) const
{
    return std::none_of(aggregates.begin(), aggregates.end(), [&](const auto& entry) {
        const AggregateRec& a = *entry.second;
        return a.tapId == tapId && (!a.handingBack.empty() || a.silentOnProbe.load(std::memory_order_acquire));
    });
}

void PipeWireAudioSystem::Impl::forgetTap(TapRec& t)
{
    if (t.moveTimer) pw_loop_destroy_source(pw_thread_loop_get_loop(loop), t.moveTimer);
    t.moveTimer = nullptr;
}

bool PipeWireAudioSystem::Impl::wantsBypass(const TapRec& t)
{
    if (t.muteBehavior == TapMuteBehavior::unmuted) return true;
    if (t.muteBehavior == TapMuteBehavior::muted) return false;
    return std::none_of(aggregates.begin(), aggregates.end(), [&](const auto& a) { return a.second->tapId == t.id; });
}

void PipeWireAudioSystem::Impl::updateBypass(TapRec& t)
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

bool PipeWireAudioSystem::Impl::createTapSink(TapRec& t)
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

void PipeWireAudioSystem::Impl::dropTapSink(TapRec& t)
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

void PipeWireAudioSystem::Impl::startBypass(TapRec& t)
{
    if (!wantsBypass(t)) return;
    waitFor([&] { return !portsOf(t.nodeId, true, true).empty(); }, options.timeoutSeconds);
    updateBypass(t);
}

void PipeWireAudioSystem::Impl::destroyTap(TapRec& t)
{
    restoreTap(t);
    dropTapSink(t);
    forgetTap(t);
}

}  // namespace tessaphone::platform
