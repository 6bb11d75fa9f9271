/*
 * Makes the test program's one offscreen QGuiApplication on first call. The platform variable is
 * set before construction, and argc and argv are static because the application keeps referring to
 * them.
 */
#include "support/GuiTestApp.h"

#include "ui/IconCatalog.h"

namespace tessaphone::app::testing {

QGuiApplication& guiTestApp() {
    static int argc = 1;
    static char name[] = "tessaphone-ui-tests";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        auto* made = new QGuiApplication(argc, argv);
        IconCatalog::useFallbackTheme();
        return made;
    }();
    return *app;
}

}  // namespace tessaphone::app::testing
