#include "support/XrunCounter.h"

#include "support/RegistryConnection.h"

#include <pipewire/extensions/profiler.h>
#include <pipewire/impl-module.h>
#include <pipewire/pipewire.h>
#include <spa/param/profiler.h>
#include <spa/pod/iter.h>
#include <spa/pod/parser.h>

#include <cstring>
#include <map>

namespace tessaphone::testing {

namespace {

constexpr double kReportWaitSeconds = 10;
// The activation state of a node that has done its part of a cycle.
constexpr std::int32_t kFinished = 3;

}  // namespace

struct XrunCounter::Impl {
    pw_proxy* profiler = nullptr;
    spa_hook profilerHook{};
    pw_profiler_events profilerEvents = [] {
        pw_profiler_events e{};
        e.version = PW_VERSION_PROFILER_EVENTS;
        e.profile = &Impl::onProfile;
        return e;
    }();
    // Each driver's cumulative xrun count: the first report's and the latest.
    std::map<std::int32_t, std::int32_t> first, latest;
    std::uint64_t lateCycles = 0;
    // When set, only the cycles in which a node it accepts was late are counted.
    std::function<bool(std::string_view)> counted;
    std::uint64_t reports = 0;
    // The profiler's protocol comes in a module of its own, on the client's side too.
    RegistryConnection connection{"xruns", &Impl::onGlobal, this, PW_EXTENSION_MODULE_PROFILER};

    static void onGlobal(void* data, std::uint32_t id, std::uint32_t, const char* type, std::uint32_t, const spa_dict*) {
        auto* self = static_cast<Impl*>(data);
        if (self->profiler || std::strcmp(type, PW_TYPE_INTERFACE_Profiler) != 0) return;
        self->profiler = static_cast<pw_proxy*>(
            pw_registry_bind(self->connection.registry(), id, PW_TYPE_INTERFACE_Profiler, PW_VERSION_PROFILER, 0));
        if (self->profiler) {
            pw_proxy_add_object_listener(self->profiler, &self->profilerHook, &self->profilerEvents, self);
        }
    }

    // A report holds one object per cycle of a driver: the driver's cumulative xrun count, and
    // the state each node of the graph was in when the cycle ended. A node that had not
    // finished its part by then made the cycle late, as the driver being late does.
    static void onProfile(void* data, const spa_pod* pod) {
        auto* self = static_cast<Impl*>(data);
        if (!spa_pod_is_struct(pod)) return;
        const void* body = SPA_POD_BODY_CONST(pod);
        for (auto* object = static_cast<const spa_pod*>(body); spa_pod_is_inside(body, SPA_POD_BODY_SIZE(pod), object);
             object = static_cast<const spa_pod*>(spa_pod_next(object))) {
            if (!spa_pod_is_object_type(object, SPA_TYPE_OBJECT_Profiler)) continue;
            std::int32_t xruns = -1, driver = -1;
            bool unfinished = false;
            const auto* cycle = reinterpret_cast<const spa_pod_object*>(object);
            for (const spa_pod_prop* prop = spa_pod_prop_first(&cycle->body);
                 spa_pod_prop_is_inside(&cycle->body, SPA_POD_BODY_SIZE(cycle), prop); prop = spa_pod_prop_next(prop)) {
                spa_pod_parser parser;
                spa_pod_frame frame;
                spa_pod_parser_pod(&parser, &prop->value);
                if (spa_pod_parser_push_struct(&parser, &frame) < 0) continue;
                if (prop->key == SPA_PROFILER_info) {
                    std::int64_t counter = 0;
                    float fast = 0, medium = 0, slow = 0;
                    spa_pod_parser_get(&parser, SPA_POD_Long(&counter), SPA_POD_Float(&fast), SPA_POD_Float(&medium),
                                       SPA_POD_Float(&slow), SPA_POD_Int(&xruns), nullptr);
                } else if (prop->key == SPA_PROFILER_driverBlock || prop->key == SPA_PROFILER_followerBlock) {
                    std::int32_t id = -1, status = kFinished;
                    const char* name = nullptr;
                    std::int64_t previous = 0, signal = 0, awake = 0, finish = 0;
                    if (spa_pod_parser_get(&parser, SPA_POD_Int(&id), SPA_POD_String(&name), SPA_POD_Long(&previous),
                                           SPA_POD_Long(&signal), SPA_POD_Long(&awake), SPA_POD_Long(&finish),
                                           SPA_POD_Int(&status), nullptr) < 0) {
                        continue;
                    }
                    if (prop->key == SPA_PROFILER_driverBlock) driver = id;
                    const bool countedNode = !self->counted || (name && self->counted(name));
                    unfinished = unfinished || (status != kFinished && countedNode);
                }
            }
            if (unfinished) ++self->lateCycles;
            if (xruns < 0) continue;
            self->first.emplace(driver, xruns);
            self->latest[driver] = xruns;
        }
        ++self->reports;
        self->connection.signal();
    }
};

XrunCounter::XrunCounter() : impl_(std::make_unique<Impl>()) {}

XrunCounter::XrunCounter(std::function<bool(std::string_view node)> counted) : XrunCounter() {
    impl_->connection.lock();
    impl_->counted = std::move(counted);
    impl_->connection.unlock();
}

XrunCounter::~XrunCounter() {
    Impl& i = *impl_;
    i.connection.stop();
    if (i.profiler) {
        spa_hook_remove(&i.profilerHook);
        pw_proxy_destroy(i.profiler);
    }
}

bool XrunCounter::ok() {
    count();
    impl_->connection.lock();
    const bool reported = !impl_->latest.empty();
    impl_->connection.unlock();
    return reported;
}

std::uint64_t XrunCounter::count() {
    Impl& i = *impl_;
    i.connection.lock();
    // The report under way may have been cut before this call: wait for the one after it. A server
    // without a profiler sends none.
    const std::uint64_t wanted = i.reports + 2;
    i.connection.wait([&] { return i.reports >= wanted; }, kReportWaitSeconds);
    std::uint64_t total = i.lateCycles;
    if (!i.counted) {
        for (auto& [driver, xruns] : i.latest) total += std::uint64_t(xruns - i.first[driver]);
    }
    i.connection.unlock();
    return total;
}

}  // namespace tessaphone::testing
