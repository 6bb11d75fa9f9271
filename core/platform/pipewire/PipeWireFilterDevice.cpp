// The filter device: the aggregate device's filter in the graph, and its real-time callback that
// runs the render procedures in their slots.

#include "platform/pipewire/PipeWireAudioSystemImpl.h"

namespace tessaphone::platform {

namespace {

bool carriesSound(float* const* channels, std::uint32_t frames, int count = 2)
{
    return std::any_of(channels, channels + count, [&](const float* channel) {
        return channel && std::any_of(channel, channel + frames, [](float v) { return v != 0.0f; });
    });
}

// Whether `pair` carries sound on every channel that `source` does, and on one at least.
bool carriesSoundOf(float* const* pair, float* const* source, std::uint32_t frames)
{
    for (int c = 0; c < 2; ++c) {
        if (carriesSound(source + c, frames, 1) && !carriesSound(pair + c, frames, 1)) return false;
    }
    return carriesSound(pair, frames);
}

}  // namespace

// Leaves the bridge at the end of a tap's handover once the monitor carries what the bridge does:
// the handover that changed it in between (an untap) wins.
BridgeRead PipeWireAudioSystem::Impl::leaveBridge(AggregateRec& a, spa_io_position* position, float* const* monitor,
                                                  float* const* bridge, std::uint32_t frames)
{
    BridgeRead reads = a.readsBridge.load(std::memory_order_acquire);
    if (reads != BridgeRead::untilMonitorCarries) {
        a.monitorWaitFrames = 0;
        return reads;
    }
    a.monitorWaitFrames += frames;
    const bool carried = position->clock.nsec >= a.monitorFromNanoseconds.load(std::memory_order_acquire)
                         && carriesSoundOf(monitor, bridge, frames);
    if (!carried && double(a.monitorWaitFrames) < a.rate * kProbeSeconds) return reads;
    return a.readsBridge.compare_exchange_strong(reads, BridgeRead::no, std::memory_order_acq_rel) ? BridgeRead::no
                                                                                                    : reads;
}

void PipeWireAudioSystem::Impl::onFilterProcess(void* data, spa_io_position* position)
{
    auto* a = static_cast<AggregateRec*>(data);
    std::uint32_t frames = position ? std::uint32_t(position->clock.duration) : 0;
    if (frames == 0) return;
    ++a->cycle;
    float* in[2];
    float* out[2];
    float* monitor[2];
    float* bridge[2];
    float* probe[2];
    for (int c = 0; c < 2; ++c) {
        // Every input pair is taken every cycle, the unused ones too: a port left untaken holds
        // on to its buffer, and the stream that fed it was then silent after its next move for
        // as long as the port had been left.
        monitor[c] = static_cast<float*>(pw_filter_get_dsp_buffer(a->ports[std::size_t(c)], frames));
        bridge[c] = static_cast<float*>(pw_filter_get_dsp_buffer(a->ports[std::size_t(4 + c)], frames));
        out[c] = static_cast<float*>(pw_filter_get_dsp_buffer(a->ports[std::size_t(2 + c)], frames));
        probe[c] = static_cast<float*>(pw_filter_get_dsp_buffer(a->ports[std::size_t(6 + c)], frames));
    }
    const bool readsBridge = leaveBridge(*a, position, monitor, bridge, frames) != BridgeRead::no;
    for (int c = 0; c < 2; ++c) in[c] = readsBridge ? bridge[c] : monitor[c];
    if (!a->silentOnProbe.load(std::memory_order_acquire)) {
        a->probeWaitFrames = 0;
    } else {
        a->probeWaitFrames += frames;
        const bool probed = position->clock.nsec >= a->probeFromNanoseconds.load(std::memory_order_acquire)
                            && carriesSound(a->probesMonitor.load(std::memory_order_acquire) ? monitor : probe, frames);
        if (probed || double(a->probeWaitFrames) >= a->rate * kProbeSeconds) {
            a->heardFromCycle.store(kNeverHeard, std::memory_order_release);
            a->silentOnProbe.store(false, std::memory_order_release);
            pw_loop_signal_event(pw_thread_loop_get_loop(a->impl->loop), a->handoverEvent);
        }
    }
    // The server calls a link active before the application's side of it carries anything: the
    // streams move only once the bridge is heard to carry them, or a device that took over from a
    // bridge still empty would play a gap. Sound that never comes is left to the move's fallback,
    // and a gap in silence is not heard.
    if (a->handoverDue.load(std::memory_order_acquire) && readsBridge && carriesSound(in, frames)
        && a->handoverDue.exchange(false, std::memory_order_acq_rel)) {
        a->heardFromCycle.store(a->cycle + 1, std::memory_order_release);
        pw_loop_signal_event(pw_thread_loop_get_loop(a->impl->loop), a->handoverEvent);
    }
    const bool heard = a->cycle >= a->heardFromCycle.load(std::memory_order_acquire);
    for (int c = 0; c < 2; ++c) {
        if (!heard && out[c]) {
            std::fill(out[c], out[c] + frames, 0.0f);
            out[c] = nullptr;
        }
    }
    AudioTimeStamp now;
    now.mHostTime = monotonicNanoseconds();
    const ProcSlot* only = nullptr;
    int running = 0;
    for (const ProcSlot& s : a->slots) {
        if (!s.proc || !s.running) continue;
        only = &s;
        ++running;
    }

    // The render procedures get the port buffers themselves, one channel per buffer: no copy
    // between the ports and the procedure, unless several procedures play (then each one's output
    // is summed) or the device is not heard yet (its output goes to scratch space).
    const std::size_t scratch = kAudioMaxFramesPerCallback;
    float* zeros = a->silence.data();
    std::uint32_t done = 0;
    while (done < frames) {
        const std::uint32_t n = std::min(frames - done, kAudioMaxFramesPerCallback);
        const std::uint32_t bytes = std::uint32_t(n * sizeof(float));
        AudioBuffer inB[2];
        AudioBuffer outB[2];
        for (std::size_t c = 0; c < 2; ++c) {
            inB[c].mNumberChannels = 1;
            inB[c].mDataByteSize = bytes;
            inB[c].mData = in[c] ? in[c] + done : zeros;
            outB[c].mNumberChannels = 1;
            outB[c].mDataByteSize = bytes;
        }
        AudioBufferList inList;
        inList.mNumberBuffers = 2;
        inList.mBuffers = inB;
        AudioBufferList outList;
        outList.mNumberBuffers = 2;
        outList.mBuffers = outB;
        now.mSampleTime = a->sampleTime;
        if (running == 1) {
            for (std::size_t c = 0; c < 2; ++c) {
                outB[c].mData = out[c] ? out[c] + done : a->outBuffer.data() + c * scratch;
                std::fill(outB[c].mData, outB[c].mData + n, 0.0f);
            }
            only->proc(a->id, &now, &inList, &now, &outList, &now, only->clientData);
        } else {
            float* mix = a->mixBuffer.data();
            std::fill(mix, mix + 2 * scratch, 0.0f);
            for (const ProcSlot& s : a->slots) {
                if (!s.proc || !s.running) continue;
                for (std::size_t c = 0; c < 2; ++c) {
                    outB[c].mData = a->outBuffer.data() + c * scratch;
                    std::fill(outB[c].mData, outB[c].mData + n, 0.0f);
                }
                s.proc(a->id, &now, &inList, &now, &outList, &now, s.clientData);
                for (std::size_t c = 0; c < 2; ++c) {
                    for (std::uint32_t i = 0; i < n; ++i) mix[c * scratch + i] += outB[c].mData[i];
                }
            }
            for (std::size_t c = 0; c < 2; ++c) {
                if (out[c]) std::copy(mix + c * scratch, mix + c * scratch + n, out[c] + done);
            }
        }
        a->sampleTime += n;
        done += n;
    }
}

void PipeWireAudioSystem::Impl::stopAllProcs(AggregateRec& a)
{
    onDataThread([&] {
        for (ProcSlot& s : a.slots) s.running = false;
    });
}

void PipeWireAudioSystem::Impl::destroyAggregate(AggregateRec& a)
{
    stopAllProcs(a);
    dropAggregateGraph(a);
    if (a.handoverEvent) pw_loop_destroy_source(pw_thread_loop_get_loop(loop), a.handoverEvent);
    a.handoverEvent = nullptr;
}

const char* PipeWireAudioSystem::Impl::startAggregate(AggregateRec& a, TapRec* tap, NodeRec& output)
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
    const char* names[8] = {"input_FL",  "input_FR",  "output_FL", "output_FR",
                            "bridge_FL", "bridge_FR", "probe_FL",  "probe_FR"};
    const char* channels[8] = {"FL", "FR", "FL", "FR", "FL", "FR", "FL", "FR"};
    for (int p = 0; p < 8; ++p) {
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
            return portsOf(filterNode, false, false).size() == 6 && portsOf(filterNode, true, false).size() == 2;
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

void PipeWireAudioSystem::Impl::dropAggregateGraph(AggregateRec& a)
{
    for (pw_proxy* link : a.links) {
        if (link) pw_proxy_destroy(link);
    }
    a.links.clear();
    dropBridge(a);
    a.handingBack.clear();
    if (a.filter) {
        // The server answers the links' removal with new peers for the filter, each with a
        // descriptor that the filter closes when it lets go of the peer; a filter destroyed before
        // those answers arrive never sees them, and their descriptors stay open for good.
        roundTrip(options.timeoutSeconds);
        spa_hook_remove(&a.filterHook);
        pw_filter_destroy(a.filter);
        a.filter = nullptr;
    }
}

}  // namespace tessaphone::platform
