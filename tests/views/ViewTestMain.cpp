// The view tests: every tst_*.qml of this folder, each test function its own ctest entry, under
// Qt Quick Test with real mouse and key events in a real window (a private Xvfb, see with-display).
#include "support/ViewFixture.h"

#include <QQmlEngine>
#include <QtQuickTest>

#include <memory>

namespace {

class Setup : public QObject {
    Q_OBJECT

public slots:
    void applicationAvailable() {
        fixture_ = std::make_unique<tessaphone::app::testing::ViewFixture>();
        qmlRegisterSingletonInstance("Tessaphone.Testing", 1, 0, "Fixture", fixture_.get());
    }
    void qmlEngineAvailable(QQmlEngine* engine) { engine->addImportPath(QStringLiteral("qrc:/qt/qml")); }
    void cleanupTestCase() { fixture_.reset(); }

private:
    std::unique_ptr<tessaphone::app::testing::ViewFixture> fixture_;
};

}  // namespace

QUICK_TEST_MAIN_WITH_SETUP(views, Setup)

#include "ViewTestMain.moc"
