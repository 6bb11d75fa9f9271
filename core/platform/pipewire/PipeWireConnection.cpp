#include "platform/pipewire/PipeWireConnection.h"

#include <cerrno>
#include <mutex>
#include <string>

namespace tessaphone::platform {

PipeWireConnection::PipeWireConnection(const PipeWireOptions& options) : options_(options) {
    coreEvents_.version = PW_VERSION_CORE_EVENTS;
    coreEvents_.done = &PipeWireConnection::onCoreDone;
    coreEvents_.error = &PipeWireConnection::onCoreError;
}

std::unique_ptr<PipeWireConnection> PipeWireConnection::start(const PipeWireOptions& options) {
    static std::once_flag initOnce;
    std::call_once(initOnce, [] { pw_init(nullptr, nullptr); });

    std::unique_ptr<PipeWireConnection> c(new PipeWireConnection(options));
    c->threadLoop_ = pw_thread_loop_new("tessaphone-pw", nullptr);
    if (!c->threadLoop_) return nullptr;
    // The configuration of PipeWire's own audio clients: it schedules the filters' real-time
    // thread as real-time, where the system allows it, so the taps do not crackle under load.
    c->context_ = pw_context_new(c->loop(), pw_properties_new(PW_KEY_CONFIG_NAME, "client-rt.conf", nullptr), 0);
    if (!c->context_ || pw_thread_loop_start(c->threadLoop_) < 0) return nullptr;
    return c;
}

PipeWireConnection::~PipeWireConnection() {
    stop();
    disconnect();
    if (context_) pw_context_destroy(context_);
    if (threadLoop_) pw_thread_loop_destroy(threadLoop_);
}

bool PipeWireConnection::connect() {
    pw_properties* props = pw_properties_new(PW_KEY_APP_NAME, options_.clientName.c_str(), nullptr);
    core_ = pw_context_connect(context_, props, 0);
    if (!core_) return false;
    lost_ = false;
    // A new connection numbers its round trips from the start again: a done seen on the one before
    // would end every round trip on this one at once, before the server has answered.
    lastDoneSeq_ = -1;
    pw_core_add_listener(core_, &coreHook_, &coreEvents_, this);
    return true;
}

void PipeWireConnection::disconnect() {
    if (!core_) return;
    spa_hook_remove(&coreHook_);
    pw_core_disconnect(core_);
    core_ = nullptr;
}

void PipeWireConnection::stop() {
    if (threadLoop_) pw_thread_loop_stop(threadLoop_);
}

bool PipeWireConnection::roundTrip(double seconds) {
    if (!core_ || lost_) return false;
    int seq = pw_core_sync(core_, PW_ID_CORE, 0);
    return waitFor([&] { return lastDoneSeq_ >= seq; }, seconds);
}

pw_proxy* PipeWireConnection::link(std::uint32_t outNode, std::uint32_t outPort, std::uint32_t inNode,
                                   std::uint32_t inPort) {
    auto text = [](std::uint32_t v) { return std::to_string(v); };
    pw_properties* props =
        pw_properties_new(PW_KEY_LINK_OUTPUT_NODE, text(outNode).c_str(), PW_KEY_LINK_OUTPUT_PORT, text(outPort).c_str(),
                          PW_KEY_LINK_INPUT_NODE, text(inNode).c_str(), PW_KEY_LINK_INPUT_PORT, text(inPort).c_str(),
                          PW_KEY_OBJECT_LINGER, "false", nullptr);
    auto* proxy = static_cast<pw_proxy*>(
        pw_core_create_object(core_, "link-factory", PW_TYPE_INTERFACE_Link, PW_VERSION_LINK, &props->dict, 0));
    pw_properties_free(props);
    return proxy;
}

void PipeWireConnection::onCoreDone(void* data, std::uint32_t id, int seq) {
    auto* self = static_cast<PipeWireConnection*>(data);
    if (id == PW_ID_CORE) {
        self->lastDoneSeq_ = seq;
        self->wake();
    }
}

void PipeWireConnection::onCoreError(void* data, std::uint32_t id, int, int res, const char* message) {
    auto* self = static_cast<PipeWireConnection*>(data);
    if (id == PW_ID_CORE && res == -EPIPE) {
        // The reconnecting thread logs the loss.
        if (!self->lost_) {
            self->lost_ = true;
            if (self->onLost_) self->onLost_();
        }
    } else if (id == PW_ID_CORE && res != -ENOENT) {
        pipewireLog().error("Sound server error: %s (%d)", message ? message : "", res);
    } else {
        // Errors on single objects (a parameter a node does not have yet) are expected.
        pipewireLog().debug("Sound server error on object %u: %s (%d)", id, message ? message : "", res);
    }
    self->wake();
}

}  // namespace tessaphone::platform
