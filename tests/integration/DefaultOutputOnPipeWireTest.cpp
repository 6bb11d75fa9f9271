// The default output as the audio system reads it from the session manager's "default" metadata,
// when the server does not pass a change of it on.
#include "platform/pipewire/PipeWireAudioSystem.h"
#include "support/AudioHarness.h"

#include <pipewire/extensions/metadata.h>
#include <pipewire/pipewire.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace tessaphone;
using namespace tessaphone::platform;
using namespace tessaphone::testing;

namespace {

constexpr const char* kDefaultSink = R"({"name":"fake_speaker"})";

// Runs pw-metadata on the "default" metadata with `arguments`; whether it succeeded.
bool defaultMetadata(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {"pw-metadata", "-n", "default"});
    ChildProcess tool(std::move(arguments));
    return tool.wait(kGraphSeconds) == 0;
}

// The default sink as the server has it; empty when unset.
std::string serversDefaultSink() {
    auto values = defaultMetadataValues("default.audio.sink");
    return values.empty() ? std::string() : values.front();
}

// Sets the default sink again when dropped, whatever the test left.
struct DefaultSinkRestored {
    ~DefaultSinkRestored() { defaultMetadata({"0", "default.audio.sink", kDefaultSink, "Spa:String:JSON"}); }
};

// A client of the "default" metadata on a loop that turns only when the test turns it, so that
// what it asks for reaches the server in one piece.
class HandTurnedMetadataClient {
public:
    HandTurnedMetadataClient() {
        pw_init(nullptr, nullptr);
        loop_ = pw_loop_new(nullptr);
        context_ = pw_context_new(loop_, nullptr, 0);
        core_ = context_ ? pw_context_connect(context_, nullptr, 0) : nullptr;
        if (!core_) return;
        coreEvents_.version = PW_VERSION_CORE_EVENTS;
        coreEvents_.done = [](void* data, std::uint32_t id, int seq) {
            if (id == PW_ID_CORE) static_cast<HandTurnedMetadataClient*>(data)->doneSeq_ = seq;
        };
        pw_core_add_listener(core_, &coreHook_, &coreEvents_, this);
        registry_ = pw_core_get_registry(core_, PW_VERSION_REGISTRY, 0);
        registryEvents_.version = PW_VERSION_REGISTRY_EVENTS;
        registryEvents_.global = [](void* data, std::uint32_t id, std::uint32_t, const char* type, std::uint32_t,
                                    const spa_dict* props) {
            const char* name = props ? spa_dict_lookup(props, PW_KEY_METADATA_NAME) : nullptr;
            if (std::strcmp(type, PW_TYPE_INTERFACE_Metadata) == 0 && name && std::strcmp(name, "default") == 0)
                static_cast<HandTurnedMetadataClient*>(data)->metadataId_ = id;
        };
        pw_registry_add_listener(registry_, &registryHook_, &registryEvents_, this);
    }

    ~HandTurnedMetadataClient() {
        for (auto& binding : bindings_) {
            spa_hook_remove(&binding->hook);
            pw_proxy_destroy(reinterpret_cast<pw_proxy*>(binding->proxy));
        }
        if (registry_) {
            spa_hook_remove(&registryHook_);
            pw_proxy_destroy(reinterpret_cast<pw_proxy*>(registry_));
        }
        if (core_) {
            spa_hook_remove(&coreHook_);
            pw_core_disconnect(core_);
        }
        if (context_) pw_context_destroy(context_);
        if (loop_) pw_loop_destroy(loop_);
    }

    HandTurnedMetadataClient(const HandTurnedMetadataClient&) = delete;
    HandTurnedMetadataClient& operator=(const HandTurnedMetadataClient&) = delete;

    // Sends what is queued and turns the loop until the server has answered it; false after `seconds`.
    bool roundTrip(double seconds) {
        if (!core_) return false;
        const int seq = pw_core_sync(core_, PW_ID_CORE, 0);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (doneSeq_ != seq) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            turn(50);
        }
        return true;
    }

    // Binds the metadata found in the registry (once more when bound already); the binding's
    // number, or -1. The bind completes at the next round trip.
    int bind() {
        if (metadataId_ == SPA_ID_INVALID) return -1;
        auto* proxy = static_cast<pw_metadata*>(
            pw_registry_bind(registry_, metadataId_, PW_TYPE_INTERFACE_Metadata, PW_VERSION_METADATA, 0));
        if (!proxy) return -1;
        auto& binding = *bindings_.emplace_back(std::make_unique<Binding>());
        binding.proxy = proxy;
        binding.events.version = PW_VERSION_METADATA_EVENTS;
        binding.events.property = [](void* data, std::uint32_t subject, const char* key, const char*, const char* value) {
            if (subject == PW_ID_CORE && key && std::strcmp(key, "default.audio.sink") == 0)
                static_cast<Binding*>(data)->defaultSink = value ? value : "";
            return 0;
        };
        pw_metadata_add_listener(proxy, &binding.hook, &binding.events, &binding);
        return int(bindings_.size()) - 1;
    }

    // Queues a change of the default sink through the first binding.
    void setDefaultSink(const char* value) {
        pw_metadata_set_property(bindings_.front()->proxy, PW_ID_CORE, "default.audio.sink", "Spa:String:JSON", value);
    }

    // The default sink as `binding` has been told of it; empty when unset.
    const std::string& defaultSink(int binding) const { return bindings_.at(std::size_t(binding))->defaultSink; }

private:
    struct Binding {
        pw_metadata* proxy = nullptr;
        pw_metadata_events events{};
        spa_hook hook{};
        std::string defaultSink;
    };

    void turn(int milliseconds) {
        pw_loop_enter(loop_);
        pw_loop_iterate(loop_, milliseconds);
        pw_loop_leave(loop_);
    }

    pw_loop* loop_ = nullptr;
    pw_context* context_ = nullptr;
    pw_core* core_ = nullptr;
    pw_core_events coreEvents_{};
    spa_hook coreHook_{};
    int doneSeq_ = -1;
    pw_registry* registry_ = nullptr;
    pw_registry_events registryEvents_{};
    spa_hook registryHook_{};
    std::uint32_t metadataId_ = SPA_ID_INVALID;
    std::vector<std::unique_ptr<Binding>> bindings_;
};

// The server asks the session manager, which keeps the metadata, to confirm each new bind of it; a
// change the session manager passes on before it confirms goes to the clients whose bind waits for
// that confirmation alone. After a restart of the server the session manager sets its first
// default while other clients bind. Here one client sends a change and a bind of its own in one
// piece: the session manager gets the change before the bind's confirmation request and answers
// them in that order, so the change always comes back while the bind waits.
TEST(DefaultOutputOnPipeWireTest, aDefaultThatTheServerDidNotPassOnIsFoundAfterAll) {
    lockSoundServer();
    TESSAPHONE_NEED_SOUND_SERVER(PipeWireAudioSystem::connect());
    DefaultSinkRestored restored;
    ASSERT_TRUE(defaultMetadata({"-d", "0", "default.audio.sink"}));
    ASSERT_TRUE(waitUntil([&] { return serversDefaultSink().empty(); }, kGraphSeconds)) << "the default is unset";

    auto system = PipeWireAudioSystem::connect();
    TESSAPHONE_NEED_SOUND_SERVER(system);
    auto defaultOutput = [&] { return system->defaultOutputDevice().value; };
    ASSERT_EQ(defaultOutput(), kAudioObjectUnknown) << "connected while the server has no default";

    HandTurnedMetadataClient client;
    ASSERT_TRUE(client.roundTrip(kGraphSeconds));
    const int boundBefore = client.bind();
    ASSERT_GE(boundBefore, 0) << "the \"default\" metadata is there";
    ASSERT_TRUE(client.roundTrip(kGraphSeconds));
    client.setDefaultSink(kDefaultSink);
    const int bindingUnderWay = client.bind();
    ASSERT_TRUE(client.roundTrip(kGraphSeconds));

    ASSERT_EQ(serversDefaultSink(), kDefaultSink) << "the server has the default";
    ASSERT_EQ(client.defaultSink(bindingUnderWay), kDefaultSink) << "the bind under way was told of the change";
    ASSERT_EQ(client.defaultSink(boundBefore), "") << "a client bound before was not";
    EXPECT_TRUE(waitUntil(
        [&] {
            auto uid = system->deviceUID(defaultOutput());
            return uid.ok() && uid.value == "fake_speaker";
        },
        kGraphSeconds))
        << "the audio system finds the default output";
}

}  // namespace
