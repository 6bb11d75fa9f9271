// The graph mirror's side of the registry: binding the server's objects as they are announced and
// keeping their records from their events.

#include "platform/pipewire/PipeWireGraphMirror.h"

#include <spa/param/audio/format-utils.h>
#include <spa/param/props.h>
#include <spa/pod/iter.h>

#include <algorithm>
#include <cstring>
#include <iterator>

namespace tessaphone::platform {

// The registry listener receives this mirror as its data, so global and global_remove arrive at
// addGlobal and removeGlobal. The recheck timer is only created here, not armed;
// recheckDefaultSoon arms it once sinks exist but no default is known.
void PipeWireGraphMirror::attach() {
    registry_ = pw_core_get_registry(connection_.core(), PW_VERSION_REGISTRY, 0);
    pw_registry_add_listener(registry_, &registryHook_, &registryEvents_, this);
    defaultRecheck_ = pw_loop_add_timer(connection_.loop(), &PipeWireGraphMirror::onDefaultRecheck, this);
}

// Node proxies are destroyed before graph_.clear(), because each destroy runs onNodeProxyDestroy,
// which writes into the NodeRec and so needs the record still alive.
void PipeWireGraphMirror::detach() {
    for (auto& [id, n] : graph_.nodes()) {
        if (n->proxy) pw_proxy_destroy(n->proxy);
    }
    for (auto& [id, l] : graph_.links()) unbindLink(*l);
    graph_.clear();
    // unbind removes each listener hook before its proxy goes, so no client or device event
    // reaches a record that clear() is about to free.
    for (auto& [id, c] : clients_) unbind(*c);
    clients_.clear();
    for (auto& [id, d] : devices_) unbind(*d);
    devices_.clear();
    outputClients_.clear();
    // Destroying the metadata proxy fires onMetadataProxyDestroy through the still-attached hook,
    // which resets metadata_ and metadataId_.
    if (metadata_) pw_proxy_destroy(reinterpret_cast<pw_proxy*>(metadata_));
    metadataEntries_.clear();
    defaultSinkName_.clear();
    if (defaultRecheck_) {
        pw_loop_destroy_source(connection_.loop(), defaultRecheck_);
        defaultRecheck_ = nullptr;
    }
    defaultRecheckArmed_ = false;
    // Process objects keep their ids but lose their stream nodes. They are marked carried so the
    // next refresh keeps them even with no stream, until dropCarriedProcesses ends that.
    for (auto& [pid, p] : processes_) {
        p.carried = true;
        p.nodes.clear();
    }
    if (registry_) {
        // The registry is released last; every binding above was made through it.
        spa_hook_remove(&registryHook_);
        pw_proxy_destroy(reinterpret_cast<pw_proxy*>(registry_));
        registry_ = nullptr;
    }
}

void PipeWireGraphMirror::onNodeInfo(void* data, const pw_node_info* info) {
    auto* n = static_cast<NodeRec*>(data);
    // Properties are merged rather than replaced, so a key missing from this update keeps its
    // earlier value. The serial is parsed again because it may arrive only with a later info
    // event.
    if (info->change_mask & PW_NODE_CHANGE_MASK_PROPS) {
        auto props = toMap(info->props);
        for (auto& [k, v] : props) n->props[k] = v;
        if (auto s = parseInt(lookup(n->props, "object.serial"))) n->serial = std::uint64_t(*s);
    }
    if (info->change_mask & PW_NODE_CHANGE_MASK_STATE) n->state = info->state;
    // A full refresh follows because the media class or process id that decides a node's process
    // object can change here.
    n->mirror->refresh();
}

void PipeWireGraphMirror::onNodeParam(void* data, int, std::uint32_t id, std::uint32_t, std::uint32_t,
                                      const spa_pod* param) {
    auto* n = static_cast<NodeRec*>(data);
    if (!param) return;
    // Only a Props object with a channelVolumes array updates the volumes. An empty array leaves
    // the previous volumes as they were, and at most SPA_AUDIO_MAX_CHANNELS values are copied.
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
        // Only raw audio with a positive rate and channel count is kept. For example, 48000 Hz
        // stereo is stored as (48000.0, 2), which channelsOf and rateOf prefer over the node's
        // properties.
        if (spa_format_parse(param, &mediaType, &mediaSubtype) >= 0 && mediaType == SPA_MEDIA_TYPE_audio &&
            mediaSubtype == SPA_MEDIA_SUBTYPE_raw && spa_format_audio_raw_parse(param, &raw) >= 0 && raw.rate > 0 &&
            raw.channels > 0) {
            n->format = std::make_pair(double(raw.rate), raw.channels);
        }
    }
    // Format and volume do not affect process objects, so waiters are only woken and refresh is
    // not run.
    n->mirror->connection_.wake();
}

void PipeWireGraphMirror::onNodeProxyRemoved(void* data) {
    auto* n = static_cast<NodeRec*>(data);
    // When the server removes the bound object, the proxy is destroyed, and that runs
    // onNodeProxyDestroy below.
    pw_proxy_destroy(n->proxy);
}

void PipeWireGraphMirror::onNodeProxyDestroy(void* data) {
    auto* n = static_cast<NodeRec*>(data);
    spa_hook_remove(&n->nodeHook);
    spa_hook_remove(&n->proxyHook);
    // A null proxy marks the node as unbound: detach, removeGlobal and setChannelVolumes all check
    // it before using the proxy.
    n->proxy = nullptr;
}

int PipeWireGraphMirror::onMetadataProperty(void* data, std::uint32_t subject, const char* key, const char* type,
                                            const char* value) {
    auto* self = static_cast<PipeWireGraphMirror*>(data);
    auto& entries = self->metadataEntries_;
    // A null key clears every entry of that subject, and a null value removes one key. A missing
    // type is stored as an empty string.
    if (!key) {
        for (auto it = entries.begin(); it != entries.end();) {
            it = it->first.first == subject ? entries.erase(it) : std::next(it);
        }
    } else if (!value) {
        entries.erase({subject, key});
    } else {
        entries[{subject, key}] = {type ? type : "", value};
    }
    // The core subject's default.audio.sink sets the default sink name from jsonName of the value.
    // Clearing the key or the whole subject empties the name, so defaultSinkSerial reports
    // unknown.
    if (subject == PW_ID_CORE && (!key || std::strcmp(key, "default.audio.sink") == 0)) {
        self->defaultSinkName_ = (key && value) ? jsonName(value) : std::string();
    }
    self->refresh();
    return 0;
}

// This runs on any destroy of the bound metadata proxy whose hooks are still attached: in detach
// and in removeGlobal, but not in bindMetadataAgain, which removes the hooks first.
void PipeWireGraphMirror::onMetadataProxyDestroy(void* data) {
    auto* self = static_cast<PipeWireGraphMirror*>(data);
    spa_hook_remove(&self->metadataHook_);
    spa_hook_remove(&self->metadataProxyHook_);
    self->metadata_ = nullptr;
    self->metadataId_ = SPA_ID_INVALID;
}

void PipeWireGraphMirror::initEvents() {
    // The event tables are members so their addresses stay valid for as long as any listener uses
    // them. The constructor fills them before attach can register one.
    registryEvents_.version = PW_VERSION_REGISTRY_EVENTS;
    registryEvents_.global = [](void* data, std::uint32_t id, std::uint32_t, const char* type, std::uint32_t,
                                const spa_dict* props) {
        static_cast<PipeWireGraphMirror*>(data)->addGlobal(id, type, props);
    };
    registryEvents_.global_remove = [](void* data, std::uint32_t id) {
        static_cast<PipeWireGraphMirror*>(data)->removeGlobal(id);
    };
    nodeEvents_.version = PW_VERSION_NODE_EVENTS;
    nodeEvents_.info = &PipeWireGraphMirror::onNodeInfo;
    nodeEvents_.param = &PipeWireGraphMirror::onNodeParam;
    nodeProxyEvents_.version = PW_VERSION_PROXY_EVENTS;
    nodeProxyEvents_.removed = &PipeWireGraphMirror::onNodeProxyRemoved;
    nodeProxyEvents_.destroy = &PipeWireGraphMirror::onNodeProxyDestroy;
    clientEvents_.version = PW_VERSION_CLIENT_EVENTS;
    clientEvents_.info = [](void* data, const pw_client_info* info) {
        auto* c = static_cast<PropsRec*>(data);
        if (info->change_mask & PW_CLIENT_CHANGE_MASK_PROPS) {
            for (auto& [k, v] : toMap(info->props)) c->props[k] = v;
        }
        c->mirror->refresh();  // a stream's process id may come from its client
    };
    deviceEvents_.version = PW_VERSION_DEVICE_EVENTS;
    // Device properties feed fact and transportOf only, not process objects, so waiters are woken
    // without a refresh.
    deviceEvents_.info = [](void* data, const pw_device_info* info) {
        auto* d = static_cast<PropsRec*>(data);
        if (info->change_mask & PW_DEVICE_CHANGE_MASK_PROPS) {
            for (auto& [k, v] : toMap(info->props)) d->props[k] = v;
        }
        d->mirror->connection_.wake();
    };
    linkEvents_.version = PW_VERSION_LINK_EVENTS;
    linkEvents_.info = [](void* data, const pw_link_info* info) {
        auto* l = static_cast<LinkRec*>(data);
        // Link info without a state change is ignored; only state changes matter to the observer's
        // handover waits.
        if (!(info->change_mask & PW_LINK_CHANGE_MASK_STATE)) return;
        l->state = info->state;
        l->mirror->observer_.linkChanged();
        l->mirror->connection_.wake();
    };
    metadataEvents_.version = PW_VERSION_METADATA_EVENTS;
    metadataEvents_.property = &PipeWireGraphMirror::onMetadataProperty;
    metadataProxyEvents_.version = PW_VERSION_PROXY_EVENTS;
    metadataProxyEvents_.destroy = &PipeWireGraphMirror::onMetadataProxyDestroy;
}

// The record is returned even when the bind yields no proxy. The caller then adds no listener, and
// unbind later returns at once.
std::unique_ptr<PropsRec> PipeWireGraphMirror::bindPropsRec(std::uint32_t id, const char* type, std::uint32_t version,
                                                            Properties props) {
    auto rec = std::make_unique<PropsRec>();
    rec->mirror = this;
    rec->id = id;
    rec->props = std::move(props);
    rec->proxy = static_cast<pw_proxy*>(pw_registry_bind(registry_, id, type, version, 0));
    return rec;
}

void PipeWireGraphMirror::unbindLink(LinkRec& rec) {
    if (!rec.proxy) return;
    spa_hook_remove(&rec.linkHook);
    pw_proxy_destroy(rec.proxy);
    rec.proxy = nullptr;
}

void PipeWireGraphMirror::unbind(PropsRec& rec) {
    if (!rec.proxy) return;
    spa_hook_remove(&rec.objectHook);
    pw_proxy_destroy(rec.proxy);
    rec.proxy = nullptr;
}

void PipeWireGraphMirror::addGlobal(std::uint32_t id, const char* type, const spa_dict* props) {
    auto map = toMap(props);
    // Only the six listed interface types are mirrored; any other global is ignored.
    if (std::strcmp(type, PW_TYPE_INTERFACE_Node) == 0) {
        addNode(id, map);
    } else if (std::strcmp(type, PW_TYPE_INTERFACE_Client) == 0) {
        auto c = bindPropsRec(id, PW_TYPE_INTERFACE_Client, PW_VERSION_CLIENT, map);
        if (c->proxy)
            pw_client_add_listener(reinterpret_cast<pw_client*>(c->proxy), &c->objectHook, &clientEvents_, c.get());
        clients_[id] = std::move(c);
    } else if (std::strcmp(type, PW_TYPE_INTERFACE_Device) == 0) {
        auto d = bindPropsRec(id, PW_TYPE_INTERFACE_Device, PW_VERSION_DEVICE, map);
        if (d->proxy)
            pw_device_add_listener(reinterpret_cast<pw_device*>(d->proxy), &d->objectHook, &deviceEvents_, d.get());
        devices_[id] = std::move(d);
    } else if (std::strcmp(type, PW_TYPE_INTERFACE_Port) == 0) {
        addPort(id, map);
    } else if (std::strcmp(type, PW_TYPE_INTERFACE_Link) == 0) {
        addLink(id, map);
    } else if (std::strcmp(type, PW_TYPE_INTERFACE_Metadata) == 0) {
        addMetadata(id, map);
    }
}

// The serial is taken from the global's properties when present, and onNodeInfo updates it later.
void PipeWireGraphMirror::addNode(std::uint32_t id, const Properties& props) {
    auto n = std::make_unique<NodeRec>();
    n->mirror = this;
    n->id = id;
    n->props = props;
    if (auto s = parseInt(lookup(props, "object.serial"))) n->serial = std::uint64_t(*s);
    n->proxy = static_cast<pw_proxy*>(pw_registry_bind(registry_, id, PW_TYPE_INTERFACE_Node, PW_VERSION_NODE, 0));
    if (n->proxy) {
        pw_proxy_add_listener(n->proxy, &n->proxyHook, &nodeProxyEvents_, n.get());
        pw_node_add_listener(reinterpret_cast<pw_node*>(n->proxy), &n->nodeHook, &nodeEvents_, n.get());
        std::string mc = lookup(props, "media.class");
        // Props and Format parameters are subscribed only for sinks and duplex nodes, the ones
        // that can be output devices, so only those get volumes and a format.
        if (mc == "Audio/Sink" || mc == "Audio/Duplex") {
            std::uint32_t ids[] = {SPA_PARAM_Props, SPA_PARAM_Format};
            pw_node_subscribe_params(reinterpret_cast<pw_node*>(n->proxy), ids, 2);
        }
    }
    // The record is stored even if binding failed; it then has no proxy and receives no events.
    graph_.addNode(std::move(n));
    refresh();
}

// Ports are not bound, so their record comes only from the announcement. A missing node.id or
// port.id becomes 0.
void PipeWireGraphMirror::addPort(std::uint32_t id, const Properties& props) {
    PortRec p;
    p.id = id;
    p.nodeId = std::uint32_t(parseInt(lookup(props, "node.id")).value_or(0));
    p.output = lookup(props, "port.direction") == "out";
    p.monitor = lookup(props, "port.monitor") == "true";
    p.channel = lookup(props, "audio.channel");
    p.name = lookup(props, "port.name");
    p.portIndex = std::uint32_t(parseInt(lookup(props, "port.id")).value_or(0));
    graph_.addPort(p);
    connection_.wake();
}

void PipeWireGraphMirror::addLink(std::uint32_t id, const Properties& props) {
    auto out = parseInt(lookup(props, "link.output.node"));
    auto in = parseInt(lookup(props, "link.input.node"));
    // A link that names no output or input node is never recorded, so its later removal matches
    // none of removeGlobal's cases.
    if (!out || !in) return;
    auto l = std::make_unique<LinkRec>();
    l->mirror = this;
    l->outputNode = std::uint32_t(*out);
    // A missing output port is recorded as SPA_ID_INVALID.
    l->outputPort = std::uint32_t(parseInt(lookup(props, "link.output.port")).value_or(SPA_ID_INVALID));
    l->inputNode = std::uint32_t(*in);
    l->proxy = static_cast<pw_proxy*>(pw_registry_bind(registry_, id, PW_TYPE_INTERFACE_Link, PW_VERSION_LINK, 0));
    if (l->proxy) pw_link_add_listener(reinterpret_cast<pw_link*>(l->proxy), &l->linkHook, &linkEvents_, l.get());
    graph_.addLink(id, std::move(l));
    observer_.linkAppeared();
    connection_.wake();
}

void PipeWireGraphMirror::addMetadata(std::uint32_t id, const Properties& props) {
    // Only the first metadata named "default" is followed; others are skipped while one is bound.
    if (lookup(props, "metadata.name") != "default" || metadata_) return;
    auto* proxy =
        static_cast<pw_metadata*>(pw_registry_bind(registry_, id, PW_TYPE_INTERFACE_Metadata, PW_VERSION_METADATA, 0));
    if (proxy) listenToMetadata(proxy, id);
}

void PipeWireGraphMirror::listenToMetadata(pw_metadata* proxy, std::uint32_t id) {
    metadata_ = proxy;
    metadataId_ = id;
    // Both hooks carry this mirror as their data; the proxy hook lets onMetadataProxyDestroy clear
    // the binding when the proxy goes.
    pw_proxy_add_listener(reinterpret_cast<pw_proxy*>(metadata_), &metadataProxyHook_, &metadataProxyEvents_, this);
    pw_metadata_add_listener(metadata_, &metadataHook_, &metadataEvents_, this);
}

bool PipeWireGraphMirror::defaultSinkMissing() const {
    // A default counts as missing only while the metadata is bound and visible sinks exist, yet no
    // visible sink matches defaultSinkName_.
    return metadata_ && defaultSinkSerial() == kAudioObjectUnknown && !sinkSerials().empty();
}

void PipeWireGraphMirror::recheckDefaultSoon() {
    // Once a default is known, or nothing is waited for, the delay goes back to 250 ms for the
    // next time one is missing.
    if (!defaultSinkMissing()) {
        defaultRecheckNanoseconds_ = kFirstDefaultRecheckNanoseconds;
        return;
    }
    if (defaultRecheckArmed_ || !defaultRecheck_) return;
    // The delay is split into whole seconds and nanoseconds, for example 250000000 gives {0,
    // 250000000}. The timer fires once after that delay, with no interval and not at an absolute
    // time.
    timespec due{defaultRecheckNanoseconds_ / 1000000000, defaultRecheckNanoseconds_ % 1000000000};
    pw_loop_update_timer(connection_.loop(), defaultRecheck_, &due, nullptr, false);
    defaultRecheckArmed_ = true;
}

void PipeWireGraphMirror::bindMetadataAgain() {
    auto* fresh = static_cast<pw_metadata*>(
        pw_registry_bind(registry_, metadataId_, PW_TYPE_INTERFACE_Metadata, PW_VERSION_METADATA, 0));
    if (!fresh) return;
    // The entries stay until the new binding's replay replaces them: a stream's target must not look
    // unset meanwhile.
    const std::uint32_t id = metadataId_;
    // The hooks are removed before the old proxy is destroyed so onMetadataProxyDestroy does not
    // run and clear metadata_ and metadataId_. The fresh proxy is bound first, so a failed bind
    // leaves the old one in place.
    spa_hook_remove(&metadataHook_);
    spa_hook_remove(&metadataProxyHook_);
    pw_proxy_destroy(reinterpret_cast<pw_proxy*>(metadata_));
    listenToMetadata(fresh, id);
}

void PipeWireGraphMirror::onDefaultRecheck(void* data, std::uint64_t) {
    auto* self = static_cast<PipeWireGraphMirror*>(data);
    // The flag is cleared first so the recheckDefaultSoon call at the end can arm the timer again.
    self->defaultRecheckArmed_ = false;
    if (!self->defaultSinkMissing()) return;
    self->bindMetadataAgain();
    // A session manager that has not chosen a default yet is asked less and less often: each bind
    // keeps changes from the other clients while it lasts.
    self->defaultRecheckNanoseconds_ = std::min(self->defaultRecheckNanoseconds_ * 2, kLongestDefaultRecheckNanoseconds);
    self->recheckDefaultSoon();
}

void PipeWireGraphMirror::removeGlobal(std::uint32_t id) {
    // Nodes, clients, devices, links, ports and metadata are tried in that order, and the first
    // match handles the id.
    if (NodeRec* n = graph_.node(id)) {
        if (n->proxy) pw_proxy_destroy(n->proxy);
        graph_.removeNode(id);
        observer_.nodeRemoved(id);
        refresh();
    } else if (auto c = clients_.find(id); c != clients_.end()) {
        unbind(*c->second);
        clients_.erase(c);
        // Losing a client that had output streams may end a process object kept only by it, so a
        // refresh follows then.
        if (outputClients_.erase(id)) refresh();
    } else if (auto d = devices_.find(id); d != devices_.end()) {
        unbind(*d->second);
        devices_.erase(d);
    } else if (auto l = graph_.links().find(id); l != graph_.links().end()) {
        unbindLink(*l->second);
        graph_.removeLink(id);
        // A stream that moves may lose its old link after its new one is active: the handover's
        // next step waits for that as well.
        observer_.linkChanged();
        connection_.wake();
    } else if (graph_.removePort(id)) {
        connection_.wake();
    } else if (id == metadataId_ && metadata_) {
        // The proxy hook is still attached, so this destroy resets metadata_ and metadataId_. The
        // entries and default name are then cleared because no binding remains to keep them.
        pw_proxy_destroy(reinterpret_cast<pw_proxy*>(metadata_));
        metadataEntries_.clear();
        defaultSinkName_.clear();
        refresh();
    }
}

}  // namespace tessaphone::platform
