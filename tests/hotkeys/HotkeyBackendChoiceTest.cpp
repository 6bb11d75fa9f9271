// Which desktop service the hot keys use, for each kind of session and each service that answers.

#include "platform/Log.h"

#include "hotkeys/HotkeyBackend.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace tessaphone::hotkeys {
namespace {

// A backend that only says which service it stands for.
class NamedBackend final : public HotkeyBackend {
public:
    // Accepts every call; the tests only need to know which service it names.
    explicit NamedBackend(std::string name) : name(std::move(name)) {}
    std::optional<HandlerRef> installEventHandler(EventHandler) override { return 1; }
    HotkeyStatus registerHotKey(std::uint32_t, std::uint32_t, HotkeyIdentity, HotkeyRef&) override { return kHotkeyNoErr; }
    HotkeyStatus unregisterHotKey(HotkeyRef) override { return kHotkeyNoErr; }
    const std::string name;
};

// One kind of session: its environment, whether each service answers, the connectors expected to
// be tried in order, and the backend expected to be chosen.
struct Case {
    const char* session;
    std::map<std::string, std::string> environment;
    bool x11Answers;
    bool portalAnswers;
    std::vector<std::string> tried;  // in order
    const char* chosen;              // "x11", "portal" or "none"
};

TEST(HotkeyBackendChoice, WaylandSessionsTryThePortalBeforeXAndOthersUseXOnly) {
    // Wayland, marked by WAYLAND_DISPLAY or by XDG_SESSION_TYPE, tries the portal first and falls
    // back to X only when DISPLAY is set; other sessions try only X; empty values count as unset,
    // so nothing is tried.
    const Case cases[] = {
        {"X session", {{"DISPLAY", ":0"}}, true, true, {"x11"}, "x11"},
        {"X session, X gone", {{"DISPLAY", ":0"}}, false, true, {"x11"}, "none"},
        {"Wayland with XWayland", {{"DISPLAY", ":0"}, {"WAYLAND_DISPLAY", "wayland-0"}}, true, true, {"portal"}, "portal"},
        {"Wayland with XWayland, no portal",
         {{"DISPLAY", ":0"}, {"WAYLAND_DISPLAY", "wayland-0"}},
         true,
         false,
         {"portal", "x11"},
         "x11"},
        {"Wayland named by the session type",
         {{"DISPLAY", ":0"}, {"XDG_SESSION_TYPE", "wayland"}},
         true,
         true,
         {"portal"},
         "portal"},
        {"X session type", {{"DISPLAY", ":0"}, {"XDG_SESSION_TYPE", "x11"}}, true, true, {"x11"}, "x11"},
        {"Wayland without X", {{"WAYLAND_DISPLAY", "wayland-0"}}, true, true, {"portal"}, "portal"},
        {"Wayland without X or portal", {{"WAYLAND_DISPLAY", "wayland-0"}}, true, false, {"portal"}, "none"},
        {"empty variables", {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}}, true, true, {}, "none"},
        {"no desktop", {}, true, true, {}, "none"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.session);
        platform::ScopedLogCapture logs;
        std::vector<std::string> tried;
        // Each connector logs its name in `tried` when it is called and yields null when its
        // service does not answer.
        const auto connector = [&tried](const char* name, bool answers) {
            return [&tried, name, answers]() -> std::unique_ptr<HotkeyBackend> {
                tried.push_back(name);
                if (!answers) return nullptr;
                return std::make_unique<NamedBackend>(name);
            };
        };
        const HotkeyBackendConnectors connectors{connector("x11", c.x11Answers), connector("portal", c.portalAnswers)};
        // Variables absent from the case's table read as unset.
        const auto environment = [&c](const char* name) -> std::optional<std::string> {
            auto it = c.environment.find(name);
            if (it == c.environment.end()) return std::nullopt;
            return it->second;
        };

        auto backend = chooseHotkeyBackend(environment, connectors);
        // Never null: even when nothing answers, the chooser hands back a backend.
        ASSERT_TRUE(backend);
        EXPECT_EQ(tried, c.tried);
        const auto* named = dynamic_cast<const NamedBackend*>(backend.get());
        EXPECT_EQ(named ? named->name : "none", c.chosen);
        // When no service was chosen, the backend handed back must refuse registration with
        // kHotkeyUnavailableErr.
        if (!named) {
            HotkeyBackend::HotkeyRef ref = 0;
            EXPECT_EQ(backend->registerHotKey(126, 0, {}, ref), kHotkeyUnavailableErr);
        }
    }
}

}  // namespace
}  // namespace tessaphone::hotkeys
