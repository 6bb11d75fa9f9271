/*
 * Builds the shell's about model and onboarding trigger over parts the tests control, and offers
 * them to QML as one shared singleton registered at application startup. The about model's URL
 * opener records each URL and answers with openerSucceeds_. The onboarding callback counts
 * requests and opens onboarding through the window manager and mixer that attach() found.
 * resetCrashFolder swaps in a fresh temporary folder and reporter.
 */
#include "support/ShellFixture.h"

#include "shell/PopoverHost.h"
#include "support/ViewFixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QWindow>

namespace tessaphone::app::testing {

namespace {

crash::CrashReporter::Options crashOptions(const QString& folder, const QString& supportAddress) {
    crash::CrashReporter::Options options;
    options.stateDir = folder.toStdString();
    options.shortVersion = "0.1.0";
    options.osVersion = "Linux";
    options.supportEmail = supportAddress.toStdString();
    return options;
}

int crashFilesIn(const QString& folder) {
    return static_cast<int>(QDir(folder).entryList({QStringLiteral("crash-*.log")}, QDir::Files).size());
}

}  // namespace

ShellFixture::ShellFixture() {
    // Runs before about_ exists, so reporter_ is ready for AboutModel's constructor. The about_
    // check inside skips re-pointing on this first call.
    resetCrashFolder(false, {});
    about_ = std::make_unique<AboutModel>(*reporter_, BuildInfo{"0.1.0", ""}, [this](const QUrl& url) {
        openedURLs_.append(url.toString(QUrl::FullyEncoded));
        emit openedURLsChanged();
        return openerSucceeds_;
    });
    onboarding_ = std::make_unique<OnboardingTrigger>(executor_.main(), ViewFixture::viewTestSettings(), [this] {
        ++onboardingRequests_;
        if (windows_ && mixer_) windows_->openOnboarding(*mixer_);
        emit onboardingRequested();
    });
}

ShellFixture::~ShellFixture() = default;

ShellFixture& ShellFixture::shared() {
    // Created on the first call and kept for the life of the process, so QML engines can hold it.
    static ShellFixture* fixture = new ShellFixture();
    return *fixture;
}

void ShellFixture::resetCrashFolder(bool withReport, const QString& supportAddress) {
    auto folder = std::make_unique<QTemporaryDir>();
    auto reporter = std::make_unique<crash::CrashReporter>(crashOptions(folder->path(), supportAddress));
    if (withReport) {
        QFile report(QString::fromStdString(reporter->logDir()) + "/crash-2026-01-05T10-20-30Z.log");
        if (report.open(QIODevice::WriteOnly)) report.write("Type: EXCEPTION\nReason: test\n");
    }
    // The about model is moved to the new reporter before reporter_ is replaced. That replacement
    // destroys the old reporter, and only then does replacing folder_ remove the old temporary
    // folder.
    if (about_) about_->setReporter(*reporter);
    reporter_ = std::move(reporter);
    folder_ = std::move(folder);
    openedURLs_.clear();
    emit openedURLsChanged();
}

int ShellFixture::waitingReports() const { return crashFilesIn(QString::fromStdString(reporter_->logDir())); }

int ShellFixture::sentReports() const { return crashFilesIn(QString::fromStdString(reporter_->logDir()) + "/sent"); }

void ShellFixture::attach(QObject* qmlObject) {
    QQmlEngine* engine = qmlEngine(qmlObject);
    if (!engine) return;
    windows_ = WindowManager::of(*engine);
    mixer_ = PopoverHost::of(*engine);
    QQuickWindow* mixerWindow = PopoverHost::of(*engine)->window();
    // Follows only a mixer window it is not already following, so repeated attach calls from one
    // engine do not follow the same window again.
    if (mixerWindow && mixerWindow != followed_) {
        onboarding_->follow(*mixerWindow);
        followed_ = mixerWindow;
    }
}

int ShellFixture::visibleWindowsTitled(const QString& title) const {
    int count = 0;
    for (QWindow* window : QGuiApplication::topLevelWindows())
        if (window->isVisible() && window->title() == title) ++count;
    return count;
}

void ShellFixture::advance(double seconds) { executor_.advance(seconds); }

void ShellFixture::resetOnboarding() {
    // Moves virtual time on by an hour so any timed work still pending on the executor runs, then
    // zeroes the request count.
    executor_.advance(3600);
    onboardingRequests_ = 0;
}

namespace {

void registerShellFixture() {
    // The singletons must exist before any QML asks for About or Onboarding.
    ShellFixture& fixture = ShellFixture::shared();
    qmlRegisterSingletonType<ShellFixture>("Tessaphone.Testing", 1, 0, "ShellFixture",
                                           [&fixture](QQmlEngine*, QJSEngine*) -> ShellFixture* {
                                               // Keeps ownership in C++, so no QML engine deletes
                                               // the shared fixture.
                                               QQmlEngine::setObjectOwnership(&fixture, QQmlEngine::CppOwnership);
                                               return &fixture;
                                           });
}

Q_COREAPP_STARTUP_FUNCTION(registerShellFixture)

}  // namespace

}  // namespace tessaphone::app::testing
