// A restart of the sound server is no application quitting: the taps wait for their processes and
// come back with them (or with a new process of the same application), and no saved record is
// switched off.

#include "support/RefreshLoopTest.h"

namespace tessaphone::control {
namespace {

using platform::ServiceState;
using testing::makeApp;

AppSettings savedRecord(float volume) {
    AppSettings s;
    s.volume = volume;
    s.isTapped = true;
    s.eqPreset = dsp::EQPreset(std::vector<float>{0, 0, 3.0f});
    s.limiterEnabled = true;
    s.stereoWidth = 1.5f;
    return s;
}

class ServerRestartTest : public testing::RefreshLoopTest {};

TEST_F(ServerRestartTest, TapsWaitForTheServerAndComeBackWithTheSameProcessOrANewOneOfTheApplication) {
    store->records["org.alpha"] = savedRecord(0.5f);
    store->records["org.beta"] = savedRecord(0.3f);
    const auto alpha = makeApp(10, "Alpha", std::string("org.alpha"));
    const auto beta = makeApp(20, "Beta", std::string("org.beta"));
    auto& m = start({alpha, beta});
    ASSERT_TRUE(m.isTapped(10));
    ASSERT_TRUE(m.isTapped(20));
    taps->clearCalls();
    store->saves.clear();

    // The server goes: the streams of its clients first, then the connection; the refresh loop
    // goes on meanwhile.
    discovery->setResult(std::vector<engine::AudioApp>{});
    audio.setServiceState(ServiceState::lost);
    executor.advance(6.0);
    // Back, before its clients have connected again.
    audio.setServiceState(ServiceState::recovering);
    executor.advance(6.0);
    EXPECT_TRUE(m.isTapped(10));
    EXPECT_TRUE(m.isTapped(20));
    EXPECT_TRUE(taps->calls.empty()) << "no tap is removed or rebuilt while the server is away or coming back";
    EXPECT_TRUE(store->saves.empty()) << "nothing is saved as untapped";

    // Alpha's process connects again; Beta's ended with the server and a new one starts.
    discovery->setResult(std::vector{alpha, makeApp(21, "Beta", std::string("org.beta"), true, audio.addProcess(21))});
    executor.advance(0.1);
    EXPECT_TRUE(m.isTapped(10));
    EXPECT_TRUE(callsNamed("createTap").size() == 1 && taps->callsFor(10).empty()) << "Alpha's tap never went";
    ASSERT_TRUE(m.isTapped(21)) << "a new process of a waiting application takes its tap at once";
    EXPECT_FALSE(m.isTapped(20));
    EXPECT_EQ(callsNamed("removeTap"), std::vector<std::string>{"removeTap 20"});
    // With its whole record.
    EXPECT_FLOAT_EQ(m.volume(21), 0.3f);
    EXPECT_EQ(m.eqPreset(21).gains[2], 3.0f);
    EXPECT_EQ(m.record(21)->limiterEnabled, true);
    EXPECT_EQ(m.record(21)->stereoWidth, 1.5f);

    audio.setServiceState(ServiceState::running);
    executor.advance(4.0);
    EXPECT_TRUE(m.isTapped(10));
    EXPECT_TRUE(m.isTapped(21));
    EXPECT_TRUE(savedAsTapped("org.alpha"));
    EXPECT_TRUE(savedAsTapped("org.beta"));
    for (const auto& [key, saved] : store->saves) EXPECT_TRUE(saved.isTapped) << key;
}

TEST_F(ServerRestartTest, ATapThatDoesNotComeBackEndsAndItsApplicationIsTappedWhenItRunsAgain) {
    store->records["org.alpha"] = savedRecord(0.5f);
    auto& m = start({makeApp(10, "Alpha", std::string("org.alpha"))});
    ASSERT_TRUE(m.isTapped(10));
    discovery->setResult(std::vector<engine::AudioApp>{});
    audio.setServiceState(ServiceState::lost);
    executor.advance(1.0);
    audio.setServiceState(ServiceState::recovering);
    executor.advance(10.0);
    ASSERT_TRUE(m.isTapped(10)) << "waits while the server's clients may still come back";

    audio.setServiceState(ServiceState::running);
    executor.advance(0.1);
    EXPECT_FALSE(m.isTapped(10));
    EXPECT_EQ(callsNamed("removeTap"), std::vector<std::string>{"removeTap 10"});
    EXPECT_TRUE(savedAsTapped("org.alpha")) << "gone with the server, not quit";

    discovery->setResult(std::vector{makeApp(11, "Alpha", std::string("org.alpha"), true, audio.addProcess(11))});
    executor.advance(0.1);
    ASSERT_TRUE(m.isTapped(11));
    EXPECT_FLOAT_EQ(m.volume(11), 0.5f);

    // The server runs as before: a quit is a quit again.
    discovery->setResult(std::vector<engine::AudioApp>{});
    executor.advance(2.0);
    EXPECT_FALSE(m.isTapped(11));
    EXPECT_FALSE(savedAsTapped("org.alpha"));
}

TEST_F(ServerRestartTest, QuitsNoticedJustBeforeTheServerWentAreTakenBack) {
    store->records["org.alpha"] = savedRecord(0.5f);
    store->records["org.beta"] = savedRecord(0.3f);
    const auto alpha = makeApp(10, "Alpha", std::string("org.alpha"));
    const auto beta = makeApp(20, "Beta", std::string("org.beta"));
    auto& m = start({alpha, beta});
    ASSERT_TRUE(m.isTapped(10) && m.isTapped(20));

    // Beta quits while the server runs; seconds later the server's relay drops Alpha's streams,
    // a refresh sees it gone, and only then is the connection lost.
    discovery->setResult(std::vector{alpha});
    executor.advance(2.0);
    ASSERT_FALSE(savedAsTapped("org.beta"));
    executor.advance(8.0);
    discovery->setResult(std::vector<engine::AudioApp>{});
    m.refreshAppsSync();
    ASSERT_FALSE(m.isTapped(10));
    ASSERT_FALSE(savedAsTapped("org.alpha"));
    executor.advance(0.5);
    audio.setServiceState(ServiceState::lost);
    executor.advance(0.1);
    EXPECT_TRUE(savedAsTapped("org.alpha")) << "it went with the server";
    EXPECT_FALSE(savedAsTapped("org.beta")) << "a quit well before the loss stays a quit";

    audio.setServiceState(ServiceState::recovering);
    discovery->setResult(std::vector{alpha});
    executor.advance(0.1);
    EXPECT_TRUE(m.isTapped(10));
    EXPECT_FLOAT_EQ(m.volume(10), 0.5f);
}

}  // namespace
}  // namespace tessaphone::control
