// Runs the QML tests of the controller: each operation the windows use, called through the QML
// engine on the simulated audio system, its result read back from the list models.

#include "ControllerHarness.h"

#include <QQmlEngine>
#include <QtQuickTest/quicktest.h>

#include "control/AppListModel.h"
#include "control/OutputDevicesModel.h"
#include "control/ProfilesModel.h"

namespace {

class Setup : public QObject {
    Q_OBJECT

public slots:
    void qmlEngineAvailable(QQmlEngine*) {
        using namespace tessaphone::control;
        harness_ = std::make_unique<testing::ControllerHarness>();
        qmlRegisterSingletonInstance("Tessaphone.ControlTest", 1, 0, "Harness", harness_.get());
        qmlRegisterUncreatableType<AppListModel>("Tessaphone.Control", 1, 0, "AppListModel", "from the mixer");
        qmlRegisterUncreatableType<OutputDevicesModel>("Tessaphone.Control", 1, 0, "OutputDevicesModel", "from the mixer");
        qmlRegisterUncreatableType<ProfilesModel>("Tessaphone.Control", 1, 0, "ProfilesModel", "from the mixer");
    }
    void cleanupTestCase() { harness_.reset(); }

private:
    std::unique_ptr<tessaphone::control::testing::ControllerHarness> harness_;
};

}  // namespace

QUICK_TEST_MAIN_WITH_SETUP(controller, Setup)

#include "ControllerQmlTest.moc"
