// The view tests: every tst_*.qml of this folder, each test function its own ctest entry, under
// Qt Quick Test with real mouse and key events in a real window (a private Xvfb, see with-display).
// The windows draw with the renderer the program itself would choose on this machine.
#include "shell/QuickBackendChoice.h"
#include "support/ViewFixture.h"
#include "ui/DisabledControlsAccessible.h"

#include <QQmlEngine>
#include <QtQuickTest>

#include <cstring>
#include <memory>

using tessaphone::app::QuickBackendChoice;

namespace {

class Setup : public QObject {
    Q_OBJECT

public slots:
    void applicationAvailable() {
        QuickBackendChoice().apply();
        tessaphone::app::reportDisabledControls();
        fixture_ = std::make_unique<tessaphone::app::testing::ViewFixture>();
        qmlRegisterSingletonInstance("Tessaphone.Testing", 1, 0, "Fixture", fixture_.get());
    }
    void qmlEngineAvailable(QQmlEngine* engine) { engine->addImportPath(QStringLiteral("qrc:/qt/qml")); }
    void cleanupTestCase() { fixture_.reset(); }

private:
    std::unique_ptr<tessaphone::app::testing::ViewFixture> fixture_;
};

}  // namespace

int main(int argc, char** argv) {
    // The renderer choice asks OpenGL in a child: this program started with the probe argument.
    if (argc > 1 && std::strcmp(argv[1], QuickBackendChoice::probeArgument) == 0)
        return QuickBackendChoice::runProbe(argc, argv);
    QTEST_SET_MAIN_SOURCE_PATH
    Setup setup;
    return quick_test_main_with_setup(argc, argv, "views", QUICK_TEST_SOURCE_DIR, &setup);
}

#include "ViewTestMain.moc"
