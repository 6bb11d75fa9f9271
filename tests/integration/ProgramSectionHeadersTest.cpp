// The mixer window's section headers in the real program (MixerProgram, as main() runs it) on the
// real sound server: with the window shown, the first of four playing applications stops after a
// moment of sound, and the headers read from the top of the list to its end are then "PLAYING 3"
// and "RECENTLY ACTIVE 1", each header its own section with its count, and each row still shows
// its own application's name.
#include "platform/Log.h"

#include "platform/pipewire/PipeWireAudioSystem.h"
#include "shell/MixerProgram.h"
#include "shell/PopoverHost.h"
#include "support/AudioHarness.h"
#include "support/ProgramChild.h"

#include <QCoreApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <QtCore/qtestsupport_core.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

using namespace tessaphone;
using namespace tessaphone::testing;

constexpr int kPlayers = 4;
constexpr int kWaitMs = int(kGraphSeconds * 1000);

QString textOf(const QQuickItem* header, const char* name) {
    const auto* text = header->findChild<QObject*>(QString::fromLatin1(name));
    return text ? text->property("text").toString() : QStringLiteral("?");
}

qreal number(const QObject* object, const char* name) { return object->property(name).toReal(); }

qreal endOf(const QQuickItem* list) {
    return number(list, "originY") + number(list, "contentHeight") + number(list, "bottomMargin") - list->height();
}

// The section headers in view ("TITLE count" by their place in the list). A header kept aside for
// later use stays in the list's content, out of view.
std::map<int, QString> headersInView(QQuickItem* list) {
    QMetaObject::invokeMethod(list, "forceLayout");
    const qreal top = number(list, "contentY");
    std::map<int, QString> byPlace;
    for (const QQuickItem* item : list->property("contentItem").value<QQuickItem*>()->childItems()) {
        if (item->objectName() != QLatin1String("sectionHeader") || !item->isVisible()) continue;
        if (item->y() + item->height() <= top || item->y() >= top + list->height()) continue;
        byPlace[qRound(item->y())] = textOf(item, "sectionTitle") + ' ' + textOf(item, "sectionCount");
    }
    return byPlace;
}

// The section headers a user reads scrolling the list from its top to its end, in their order.
std::string readHeaders(QQuickItem* list) {
    const qreal start = number(list, "contentY");
    std::map<int, QString> byPlace;  // one header read at two scroll positions counts once
    QMetaObject::invokeMethod(list, "positionViewAtBeginning");
    for (int step = 0; step < 100; ++step) {
        byPlace.merge(headersInView(list));
        const qreal top = number(list, "contentY");
        if (top >= endOf(list)) break;
        list->setProperty("contentY", std::min(top + list->height() / 2, endOf(list)));
    }
    list->setProperty("contentY", start);
    QStringList headers;
    for (const auto& [place, header] : byPlace) headers << header;
    return headers.join(QStringLiteral(" | ")).toStdString();
}

// The names the list's rows show, in name order, joined with ", " (without the marks that set a
// name apart from the text around it).
std::string namesShown(QQuickItem* list) {
    QStringList names;
    for (const QQuickItem* item : list->property("contentItem").value<QQuickItem*>()->childItems()) {
        if (!item->isVisible() || !item->property("rowIdentity").isValid()) continue;
        const auto* name = item->findChild<QObject*>(QStringLiteral("appName"));
        if (name) names << name->property("text").toString().remove(QChar(0x2068)).remove(QChar(0x2069));
    }
    names.sort();
    return names.join(QStringLiteral(", ")).toStdString();
}

// Child mode: TESSAPHONE_SECTIONS_CHILD=<pid of the player to stop>:<folder>. Shows the mixer
// window, waits for every player's row, taps the one to stop until it is heard, stops that player's
// stream and writes to <folder>/headers the headers read before and after, one line each. A wait
// that times out writes what it waited for there and exits with status 3.
[[noreturn]] void runProgram(const std::string& request) {
    const auto colon = request.find(':');
    const pid_t stopping = pid_t(std::atoi(request.substr(0, colon).c_str()));
    const std::string folder = request.substr(colon + 1);

    runProgramInChild([stopping, folder](app::MixerProgram& program) {
        program.start();
        auto& mixer = program.mixer();
        auto& popover = program.shell().popover();
        popover.show();
        std::ofstream out(folder + "/headers");
        auto await = [&out](const char* what, const auto& condition) {
            if (QTest::qWaitFor(condition, kWaitMs)) return;
            out << "timed out waiting for " << what << std::endl;
            std::_Exit(3);
        };
        QQuickItem* list = nullptr;
        await("the list", [&] {
            list = popover.window() ? popover.window()->findChild<QQuickItem*>(QStringLiteral("appSections")) : nullptr;
            return list != nullptr;
        });
        const QObject* appList = list->property("model").value<QObject*>();
        await("every player's row, playing", [&] { return appList->property("playingCount").toInt() == kPlayers; });
        std::string shown;
        // The list is laid out once the window has its size.
        await("the list laid out", [&] { return !(shown = readHeaders(list)).empty(); });
        out << shown << std::endl;

        // Only a tapped application's sound is measured, and only one heard lately is Recently Active.
        if (!mixer.isTapped(stopping)) mixer.toggleTapForPID(stopping);
        await("the tapped player to be heard",
              [&] { return mixer.lastActiveTimeOf(stopping).typeId() == QMetaType::Double; });
        ::kill(stopping, SIGUSR1);  // closes its stream; the application stays connected
        await("the stopped player in Recently Active", [&] {
            return appList->property("recentlyActiveCount").toInt() == 1 &&
                   appList->property("playingCount").toInt() == kPlayers - 1;
        });
        out << readHeaders(list) << std::endl;
        out << namesShown(list) << std::endl;
        QTimer::singleShot(0, [] { QCoreApplication::quit(); });
    });
}

class ProgramChild : public ::testing::Environment {
public:
    void SetUp() override {
        if (const char* request = std::getenv("TESSAPHONE_SECTIONS_CHILD")) runProgram(request);
    }
};

[[maybe_unused]] const auto* const programChild = ::testing::AddGlobalTestEnvironment(new ProgramChild);

TEST(ProgramSectionHeadersTest, aSectionThatAppearsWhileTheWindowIsShownHasItsOwnHeader) {
    lockSoundServer();
    TESSAPHONE_NEED_SOUND_SERVER(platform::PipeWireAudioSystem::connect());
    TempDir dir;
    const std::string folder = dir.path();
    std::filesystem::create_directories(folder + "/bin");
    std::filesystem::create_directories(folder + "/data/applications");
    // Each player is this executable under a name of its own, which its desktop entry's Exec names:
    // one application per player, listed under the entry's name.
    std::vector<std::unique_ptr<ChildProcess>> players;
    for (int i = 1; i <= kPlayers; ++i) {
        const std::string binary = "player-" + std::to_string(i);
        std::filesystem::create_symlink(selfExecutable(), folder + "/bin/" + binary);
        std::ofstream(folder + "/data/applications/org.example.Player" + std::to_string(i) + ".desktop")
            << "[Desktop Entry]\nType=Application\nName=Player " << i << "\nExec=" << binary << "\n";
        players.push_back(std::make_unique<ChildProcess>(
            std::vector<std::string>{"env", "TESSAPHONE_STREAM_CLIENT=440", folder + "/bin/" + binary}));
    }
    // The first, whose row moves to the new section at the end with the header it had over the
    // first section: the list gives that header its new section, as it does a header it uses again.
    const pid_t stopping = players.front()->pid();

    ChildProcess program({"env", "TESSAPHONE_SECTIONS_CHILD=" + std::to_string(stopping) + ":" + folder,
                          "XDG_CONFIG_HOME=" + folder + "/config", "XDG_STATE_HOME=" + folder + "/state",
                          "XDG_DATA_HOME=" + folder + "/data", selfExecutable()});
    // The program's start alone can take half a minute on a loaded machine, and each step as long.
    const int status = program.wait(6 * kGraphSeconds);
    std::ifstream in(folder + "/headers");
    std::string shown, afterTheStop, names;
    std::getline(in, shown);
    std::getline(in, afterTheStop);
    std::getline(in, names);
    ASSERT_TRUE(WIFEXITED(status)) << "wait status " << status << "; read: " << shown << " / " << afterTheStop;
    ASSERT_EQ(WEXITSTATUS(status), 0) << shown << " / " << afterTheStop;
    EXPECT_EQ(shown, "PLAYING " + std::to_string(kPlayers));
    EXPECT_EQ(afterTheStop, "PLAYING " + std::to_string(kPlayers - 1) + " | RECENTLY ACTIVE 1");
    // The stopped player's row moved to the end of the list, the others each up a row: every row
    // still shows its own application.
    EXPECT_EQ(names, "Player 1, Player 2, Player 3, Player 4");
}

}  // namespace
