// The shortcut actions as other programs call them: through the real adaptor on a private session
// bus, against a controller on the simulated audio system.

#include "platform/Log.h"

#include "control/support/MixerTestFixture.h"
#include "shell/SessionBusService.h"
#include "shell/TessaphoneIntentBridge.h"
#include "support/PrivateBus.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>

#include <gtest/gtest.h>

#include <climits>

namespace tessaphone::app {
namespace {

using control::testing::makeApp;
using control::testing::runEventsUntil;

// The interface the actions are called on; call() pairs it with SessionBusService's own name and
// path.
const QString kShortcuts = QStringLiteral("com.quillmere.tessaphone.Shortcuts");

// call() fills exactly one of the two: text on a normal reply, error on an error reply.
struct Reply {
    QString text;
    QString error;  // D-Bus error name; empty on success
};

class ShortcutServiceTest : public control::testing::MixerTest {
protected:
    // The bridge is reset first so that no controller is left from an earlier test. The service
    // must have taken the name as primary before the bridge is given the model, and it is given
    // the model only after make().
    void SetUp() override {
        if (bus.address().isEmpty()) GTEST_SKIP() << "dbus-daemon could not be started";
        TessaphoneIntentBridge::reset();
        addOutput("speakers");
        make();
        service = std::make_unique<SessionBusService>(bus.connect(QStringLiteral("tessaphone")));
        ASSERT_EQ(service->start(), SessionBusService::Start::primary);
        TessaphoneIntentBridge::init(model.get());
    }
    // The service goes before the bridge. Both named connections are dropped so that the next
    // test's connect() opens fresh ones rather than reusing these.
    void TearDown() override {
        service.reset();
        TessaphoneIntentBridge::reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("tessaphone"));
        QDBusConnection::disconnectFromBus(QStringLiteral("caller"));
    }

    // Calls a method the way another program would, from its own connection, by the bus name.
    Reply call(const QString& method, const QVariantList& arguments = {}) {
        auto message = QDBusMessage::createMethodCall(SessionBusService::serviceName, SessionBusService::objectPath,
                                                      kShortcuts, method);
        message.setArguments(arguments);
        // The call is asynchronous and events are run until it is finished, because the service
        // answering it runs in this same thread and can only reply while events turn.
        QDBusPendingCallWatcher pending(bus.connect(QStringLiteral("caller")).asyncCall(message));
        EXPECT_TRUE(runEventsUntil([&] { return pending.isFinished(); }));
        const QDBusMessage reply = pending.reply();
        // value(0) gives an empty QVariant when a reply carries no arguments, so such a reply
        // yields empty text and no error.
        if (reply.type() == QDBusMessage::ErrorMessage) return {{}, reply.errorName()};
        return {reply.arguments().value(0).toString(), {}};
    }

    // An empty address means no dbus-daemon, and SetUp then skips the test.
    testing::PrivateBus bus;
    std::unique_ptr<SessionBusService> service;
};

// Out-of-range values are clamped rather than refused. For example, -5 and INT_MIN give 0 and
// "0%", while 150, 250 and INT_MAX give 1.0 and "100%". The extremes show that no arithmetic wraps
// before the clamp.
TEST_F(ShortcutServiceTest, SetVolumeClampsAndAnswersWithTheVolumeTheMasterHas) {
    struct Case {
        int volume;
        float master;
        const char* dialog;
    };
    const Case cases[] = {
        {-5, 0.0f, "Volume set to 0%"},      {0, 0.0f, "Volume set to 0%"},         {75, 0.75f, "Volume set to 75%"},
        {100, 1.0f, "Volume set to 100%"},   {150, 1.0f, "Volume set to 100%"},     {250, 1.0f, "Volume set to 100%"},
        {INT_MIN, 0.0f, "Volume set to 0%"}, {INT_MAX, 1.0f, "Volume set to 100%"},
    };
    for (const auto& c : cases) {
        // Starting each case from 0.5 means an unchanged master cannot pass for a clamped one.
        model->setMasterVolume(0.5f);
        const Reply reply = call(QStringLiteral("SetVolume"), {c.volume});
        EXPECT_EQ(reply.error, QString()) << c.volume;
        EXPECT_EQ(reply.text, QString::fromLatin1(c.dialog)) << c.volume;
        EXPECT_FLOAT_EQ(model->masterVolume(), c.master) << c.volume;
    }
}

TEST_F(ShortcutServiceTest, ToggleMuteMutesEverythingThenRestoresIt) {
    listAndTap({makeApp(10, "Alpha")}, {10});
    model->setMasterVolume(0.6f);

    EXPECT_EQ(call(QStringLiteral("ToggleMute")).text, QStringLiteral("All audio muted"));
    EXPECT_TRUE(model->isMasterMuted());
    EXPECT_FLOAT_EQ(model->masterVolume(), 0.0f);
    EXPECT_TRUE(model->isMuted(10));

    EXPECT_EQ(call(QStringLiteral("ToggleMute")).text, QStringLiteral("Audio unmuted"));
    EXPECT_FALSE(model->isMasterMuted());
    EXPECT_FLOAT_EQ(model->masterVolume(), 0.6f);
    EXPECT_FALSE(model->isMuted(10));
}

TEST_F(ShortcutServiceTest, ListNamesTheTappedApplicationsInAlphabeticalOrder) {
    // Nothing has been tapped yet, so the list is empty.
    EXPECT_EQ(call(QStringLiteral("ListAudioApps")).text, QStringLiteral("No audio apps are currently playing."));

    listAndTap({makeApp(30, "Beta"), makeApp(40, "Gamma")}, {30});
    // Each name is wrapped in U+2068 and U+2069, a first strong isolate and its pop. Gamma plays
    // but is not tapped, so it is left out.
    EXPECT_EQ(call(QStringLiteral("ListAudioApps")).text, QStringLiteral("Playing: \u2068Beta\u2069"));

    // A silent tapped application is listed, a playing untapped one is not; case does not order.
    listAndTap({makeApp(30, "Beta"), makeApp(40, "Gamma"), makeApp(50, "alpha", std::nullopt, /*playing=*/false)}, {50});
    // Only 50 is tapped here, yet Beta from the earlier tap is still listed. "alpha" comes before
    // "Beta" even though its lower case would sort it after in plain code-point order.
    EXPECT_EQ(call(QStringLiteral("ListAudioApps")).text, QStringLiteral("Playing: \u2068alpha\u2069, \u2068Beta\u2069"));
}

TEST_F(ShortcutServiceTest, ListIsolatesEachNameSoThatAnOverrideInOneReversesNoOther) {
    // The first name begins with U+202E, a right-to-left override. It sorts after "Zeta", and its
    // isolate pair ends the override at the name's close.
    listAndTap({makeApp(30, "\u202Eevil.exe RTL"), makeApp(40, "Zeta")}, {30, 40});
    EXPECT_EQ(call(QStringLiteral("ListAudioApps")).text,
              QStringLiteral("Playing: \u2068Zeta\u2069, \u2068evil.exe RTL\u2069"));
}

TEST_F(ShortcutServiceTest, WithoutTheControllerEveryActionAnswersUnavailableAndChangesNothing) {
    model->setMasterVolume(0.4f);
    // The service keeps its bus name while the bridge has no controller, so calls still reach it.
    TessaphoneIntentBridge::reset();
    for (const auto& [method, arguments] :
         {std::pair{QStringLiteral("SetVolume"), QVariantList{80}}, std::pair{QStringLiteral("ToggleMute"), QVariantList{}},
          std::pair{QStringLiteral("ListAudioApps"), QVariantList{}}})
        EXPECT_EQ(call(method, arguments).error, SessionBusService::unavailableError) << method.toStdString();
    EXPECT_FLOAT_EQ(model->masterVolume(), 0.4f);
    EXPECT_FALSE(model->isMasterMuted());

    // The bridge outlives the controller it was given.
    TessaphoneIntentBridge::init(model.get());
    // The bridge still holds the pointer it was given when the model is destroyed, and each action
    // must then answer unavailable.
    model.reset();
    for (const auto& method : {QStringLiteral("ToggleMute"), QStringLiteral("ListAudioApps")})
        EXPECT_EQ(call(method).error, SessionBusService::unavailableError) << method.toStdString();
    EXPECT_EQ(call(QStringLiteral("SetVolume"), {50}).error, SessionBusService::unavailableError);
}

}  // namespace
}  // namespace tessaphone::app
