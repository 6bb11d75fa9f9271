// The default output as the audio system reads it from the session manager's "default" metadata,
// when the server does not pass a change of it on.
#include "platform/pipewire/PipeWireAudioSystem.h"
#include "support/AudioHarness.h"

#include <gtest/gtest.h>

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

// The server hands a change of the metadata that reaches it while a client's bind of the metadata is
// under way to that client alone; pw-metadata binds and changes at once, as a session manager that
// starts beside other clients after a restart of the server can set the default while they bind.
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

    ASSERT_TRUE(defaultMetadata({"0", "default.audio.sink", kDefaultSink, "Spa:String:JSON"}));
    ASSERT_TRUE(waitUntil([&] { return serversDefaultSink() == kDefaultSink; }, kGraphSeconds))
        << "the server has the default";
    EXPECT_TRUE(waitUntil(
        [&] {
            auto uid = system->deviceUID(defaultOutput());
            return uid.ok() && uid.value == "fake_speaker";
        },
        kGraphSeconds))
        << "the audio system finds the default output";
}

}  // namespace
