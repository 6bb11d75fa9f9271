// The graph mirror's connection: connecting and reconnecting, and the registry's, nodes', links'
// and metadata's events that keep the records.

#include "platform/pipewire/PipeWireAudioSystemImpl.h"

namespace tessaphone::platform {

// Installs the core and registry listeners before any round trip, so the globals announced during
// the round trips reach addGlobal. Each of the three round trips is bounded by timeoutSeconds. On
// false, the partly built connection is left for the caller to tear down; reconnectLoop does that
// with disconnectCore.
bool PipeWireAudioSystem::Impl::connectCore()
{
    pw_properties* props = pw_properties_new(PW_KEY_APP_NAME, options.clientName.c_str(), nullptr);
    core = pw_context_connect(context, props, 0);
    if (!core) return false;
    // Cleared for each new connection so that the next EPIPE in onCoreError asks for a reconnect
    // again.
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

// Drops everything bound to the old connection: aggregate graphs, tap sinks and object proxies
// first, while the core still exists, then the registry and the core last. Tap, aggregate and
// process records are kept so that restoreGraph can rebuild from them.
void PipeWireAudioSystem::Impl::disconnectCore()
{
    connected = false;
    for (auto& [id, a] : aggregates) dropAggregateGraph(*a);
    for (auto& [id, t] : taps) {
        dropTapSink(*t);
        // The recorded stream ids belong to the lost connection, so a later moveStreamsToTaps
        // starts from an empty map.
        t->moved.clear();
    }
    for (auto& [id, n] : nodes) {
        // Destroying the proxy runs onNodeProxyDestroy, which removes the node's hooks and nulls
        // its proxy.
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
        // Each process stays marked carried with no nodes until reconnectLoop clears the flag
        // after its grace pause.
        p.carried = true;
        p.nodes.clear();
    }
    if (registry) {
        // The hook is removed before the registry proxy is destroyed, so no global or
        // global_remove event reaches this Impl for the old connection.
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

// Recreates the sink and bypass of each tap that was not restored, then restarts each aggregate on
// its recorded output sink, or on the default sink when that one is gone. It stops at the first
// failure and returns false, which makes reconnectLoop tear down and retry. A final pass updates
// every tap's bypass once all aggregates are running.
bool PipeWireAudioSystem::Impl::restoreGraph()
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
        // startAggregate returns null on success, otherwise a failure text that is logged. An
        // aggregate whose tap id is not in taps is started with a null tap.
        if (const char* failure = startAggregate(*a, tap == taps.end() ? nullptr : tap->second.get(), *output)) {
            log().debug("Audio device %s: %s", a->description.uid.c_str(), failure);
            return false;
        }
    }
    for (auto& [id, t] : taps) updateBypass(*t);
    return true;
}

void PipeWireAudioSystem::Impl::requestReconnect()
{
    // The flag is set and notified under reconnectMutex, so reconnectLoop cannot miss the request
    // between checking its predicate and starting to wait.
    std::lock_guard lock(reconnectMutex);
    reconnectWanted = true;
    reconnectWake.notify_all();
}

bool PipeWireAudioSystem::Impl::pause(double seconds)
{
    std::unique_lock lock(reconnectMutex);
    // Returns true when the full time passed, and false as soon as stopping is set, including when
    // it is already set on entry. Callers end on false.
    return !reconnectWake.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return stopping; });
}

void PipeWireAudioSystem::Impl::reconnectLoop()
{
    constexpr double kFirstPause = 0.1, kLongestPause = 5.0, kGraceSeconds = 10.0;
    for (;;) {
        {
            std::unique_lock lock(reconnectMutex);
            reconnectWake.wait(lock, [&] { return stopping || reconnectWanted; });
            if (stopping) return;
            // Cleared before the attempts start, so a loss reported while reconnecting sets it
            // again and triggers another round after this one.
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
                // A failed attempt is torn down completely, so the next one starts from empty
                // records.
                disconnectCore();
                wait = std::min(wait * 2, kLongestPause);
            }
        }
        log().info("Reconnected to the sound server after %d attempt(s)", attempts);
        if (!pause(kGraceSeconds)) return;
        Locked lock(*this);
        // If connected was cleared during the grace pause, the carried flags stay set and the loop
        // returns to waiting for the next request.
        if (!connected) continue;
        for (auto& [pid, p] : processes) p.carried = false;
        refresh();
    }
}

// Props are merged into those from the registry announcement rather than replacing them. The
// serial is re-read from the merged map, so a serial that arrives only with the info is still
// recorded.
void PipeWireAudioSystem::Impl::onNodeInfo(void* data, const pw_node_info* info)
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

// Keeps channel volumes from Props params, and rate plus channel count from a raw audio Format;
// for example, 48000 Hz stereo becomes {48000.0, 2}. Other formats, an empty volume array or a
// failed parse leave the earlier values. Parameters arrive only for the nodes that addGlobal
// subscribed.
void PipeWireAudioSystem::Impl::onNodeParam(void* data, int, std::uint32_t id, std::uint32_t, std::uint32_t, const spa_pod* param)
{
    auto* n = static_cast<NodeRec*>(data);
    if (!param) return;
    if (id == SPA_PARAM_Props && spa_pod_is_object_type(param, SPA_TYPE_OBJECT_Props)) {
        const spa_pod_prop* prop = spa_pod_find_prop(param, nullptr, SPA_PROP_channelVolumes);
        if (prop) {
            float values[SPA_AUDIO_MAX_CHANNELS];
            // Copies at most SPA_AUDIO_MAX_CHANNELS values; any extra channels are cut off.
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

void PipeWireAudioSystem::Impl::onNodeProxyRemoved(void* data)
{
    auto* n = static_cast<NodeRec*>(data);
    // Destroying the proxy runs onNodeProxyDestroy. The NodeRec itself stays in nodes until
    // removeGlobal erases it.
    pw_proxy_destroy(n->proxy);
}

void PipeWireAudioSystem::Impl::onNodeProxyDestroy(void* data)
{
    auto* n = static_cast<NodeRec*>(data);
    spa_hook_remove(&n->nodeHook);
    spa_hook_remove(&n->proxyHook);
    // Nulling the proxy keeps removeGlobal and disconnectCore from destroying it a second time.
    n->proxy = nullptr;
}

void PipeWireAudioSystem::Impl::onRegistryGlobal(void* data, std::uint32_t id, std::uint32_t, const char* type, std::uint32_t,
                             const spa_dict* props)
{
    auto* self = static_cast<Impl*>(data);
    self->addGlobal(id, type, props);
}

void PipeWireAudioSystem::Impl::onRegistryGlobalRemove(void* data, std::uint32_t id)
{
    static_cast<Impl*>(data)->removeGlobal(id);
}

void PipeWireAudioSystem::Impl::onCoreDone(void* data, std::uint32_t id, int seq)
{
    auto* self = static_cast<Impl*>(data);
    // Only done events for the core record lastDoneSeq; done events for other objects are ignored.
    if (id == PW_ID_CORE) {
        self->lastDoneSeq = seq;
        self->wake();
    }
}

void PipeWireAudioSystem::Impl::onCoreError(void* data, std::uint32_t id, int, int res, const char* message)
{
    auto* self = static_cast<Impl*>(data);
    // EPIPE on the core means the connection is gone. connectionLost makes sure this is reported
    // once per connection; connectCore resets it.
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
    // Wakes waiters in every case, so a wait in progress re-checks its condition after an error.
    self->wake();
}

// Mirrors the default metadata into metadataEntries, keyed by (subject, key). A null key clears
// every key of that subject, a null value erases one key, and otherwise (type, value) is stored,
// with a null type kept as "". For the core subject, default.audio.sink is tracked too:
// {"name":"fake_speaker"} gives "fake_speaker", and clearing the key empties it.
int PipeWireAudioSystem::Impl::onMetadataProperty(void* data, std::uint32_t subject, const char* key, const char* type,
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

void PipeWireAudioSystem::Impl::onMetadataProxyDestroy(void* data)
{
    auto* self = static_cast<Impl*>(data);
    spa_hook_remove(&self->metadataHook);
    spa_hook_remove(&self->metadataProxyHook);
    self->metadata = nullptr;
    // Resetting metadataId stops removeGlobal from matching the old id and lets addGlobal bind a
    // new "default" metadata.
    self->metadataId = SPA_ID_INVALID;
}

// Fills the event tables that connectCore and addGlobal pass to their listeners, so it must run
// before either of them. Client info refreshes the mirror, device info only wakes waiters, and
// link info acts only on state changes. Filter state changes log errors and wake waiters.
void PipeWireAudioSystem::Impl::initEvents()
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
        // Changes other than state are ignored. A new link state may complete a handover or a
        // hand-back, so both are re-checked before waking.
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

// Overwrites keys that already exist and adds new ones; keys are never removed.
void PipeWireAudioSystem::Impl::mergeProps(PropsRec& rec, const spa_dict* props)
{
    for (auto& [k, v] : toMap(props)) rec.props[k] = v;
}

// The returned record is kept even when binding fails and proxy is null; callers add the listener
// only when it is not null.
std::unique_ptr<PropsRec> PipeWireAudioSystem::Impl::bindPropsRec(std::uint32_t id, const char* type, std::uint32_t version,
                                       std::map<std::string, std::string> props)
{
    auto rec = std::make_unique<PropsRec>();
    rec->impl = this;
    rec->id = id;
    rec->props = std::move(props);
    rec->proxy = static_cast<pw_proxy*>(pw_registry_bind(registry, id, type, version, 0));
    return rec;
}

void PipeWireAudioSystem::Impl::unbindLink(LinkRec& rec)
{
    // Returns at once when already unbound, so calling it again on the same record does nothing.
    if (!rec.proxy) return;
    spa_hook_remove(&rec.linkHook);
    pw_proxy_destroy(rec.proxy);
    rec.proxy = nullptr;
}

void PipeWireAudioSystem::Impl::unbind(PropsRec& rec)
{
    if (!rec.proxy) return;
    spa_hook_remove(&rec.objectHook);
    pw_proxy_destroy(rec.proxy);
    rec.proxy = nullptr;
}

// Dispatches on the global's type. Nodes, clients, devices and links are bound and listened to.
// Ports are recorded only from their announced props. Only the first metadata named "default" is
// bound. Types not listed here are ignored.
void PipeWireAudioSystem::Impl::addGlobal(std::uint32_t id, const char* type, const spa_dict* props)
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
            // Only sinks and duplex nodes subscribe to params, so volumes and format are only
            // known for them.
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
        // A missing or non-numeric node.id becomes 0, and the same holds for port.id below.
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
        // A link without numeric node ends is not recorded at all, so its later removal finds
        // nothing to drop.
        if (!out || !in) return;
        auto l = std::make_unique<LinkRec>();
        l->impl = this;
        l->outputNode = std::uint32_t(*out);
        // A missing output port is stored as SPA_ID_INVALID rather than 0.
        l->outputPort = std::uint32_t(parseInt(lookup(map, "link.output.port")).value_or(SPA_ID_INVALID));
        l->inputNode = std::uint32_t(*in);
        l->proxy = static_cast<pw_proxy*>(pw_registry_bind(registry, id, PW_TYPE_INTERFACE_Link, PW_VERSION_LINK, 0));
        if (l->proxy) pw_link_add_listener(reinterpret_cast<pw_link*>(l->proxy), &l->linkHook, &linkEvents, l.get());
        graphLinks[id] = std::move(l);
        // An untap's probe is made as soon as the session manager's new links are announced, not
        // a round trip later once they are bound and their state read: the stream's client sets up
        // its side of links in the order they are made, and the probe must start to carry in the
        // same cycle as the new links.
        finishHandBacks();
        wake();
    } else if (std::strcmp(type, PW_TYPE_INTERFACE_Metadata) == 0) {
        // A second "default" metadata is ignored while one is bound, as is any metadata with
        // another name.
        if (lookup(map, "metadata.name") != "default" || metadata) return;
        metadata = static_cast<pw_metadata*>(
            pw_registry_bind(registry, id, PW_TYPE_INTERFACE_Metadata, PW_VERSION_METADATA, 0));
        if (!metadata) return;
        metadataId = id;
        pw_proxy_add_listener(reinterpret_cast<pw_proxy*>(metadata), &metadataProxyHook, &metadataProxyEvents, this);
        pw_metadata_add_listener(metadata, &metadataHook, &metadataEvents, this);
    }
}

// Looks the id up in nodes, clients, devices, links, ports and then metadata, and handles only the
// first match. A removed node is also dropped from every tap's moved map. A removed client
// triggers a refresh only if it was in outputClients.
void PipeWireAudioSystem::Impl::removeGlobal(std::uint32_t id)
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
        // A stream that moves may lose its old link after its new one is active: the handover's
        // next step waits for that as well.
        finishHandovers();
        finishHandBacks();
        wake();
    } else if (ports.erase(id)) {
        wake();
    } else if (id == metadataId && metadata) {
        // Destroying the proxy runs onMetadataProxyDestroy, which resets metadata and metadataId.
        pw_proxy_destroy(reinterpret_cast<pw_proxy*>(metadata));
        metadataEntries.clear();
        defaultSinkName.clear();
        refresh();
    }
}

}  // namespace tessaphone::platform
