/*
 * Backs the about window. It builds the version line once and decides whether the crash report
 * button is offered by asking the reporter. Sending goes through the injected URL opener. The most
 * recently constructed instance is handed to QML as the About singleton.
 */
#include "shell/AboutModel.h"

#include <utility>

#include <QDesktopServices>
#include <QQmlEngine>

namespace tessaphone::app {

namespace {
// The instance the QML singleton factory returns; null until one is constructed.
AboutModel* currentAboutModel = nullptr;
}

AboutModel::AboutModel(crash::CrashReporter& reporter, BuildInfo build, UrlOpener openURL, QObject* parent)
    : QObject(parent), reporter_(&reporter), openURL_(std::move(openURL)), versionLine_(versionLine(build)) {
    currentAboutModel = this;
}

AboutModel::~AboutModel() {
    // Clears only if this is still the current one, so destroying an older instance leaves a newer
    // one in place.
    if (currentAboutModel == this) currentAboutModel = nullptr;
}

AboutModel* AboutModel::create(QQmlEngine*, QJSEngine*) {
    // C++ ownership keeps the QML engine from deleting an object the shell made and owns.
    if (currentAboutModel) QQmlEngine::setObjectOwnership(currentAboutModel, QQmlEngine::CppOwnership);
    return currentAboutModel;
}

bool AboutModel::openWithDesktop(const QUrl& url) { return QDesktopServices::openUrl(url); }

QString AboutModel::versionLine(const BuildInfo& build) {
    auto shown = [](const std::string& value) {
        // For example, version "1.2" with an empty build gives "Version 1.2 (?)".
        return value.empty() ? QStringLiteral("?") : QString::fromStdString(value);
    };
    return QStringLiteral("Version %1 (%2)").arg(shown(build.version), shown(build.build));
}

void AboutModel::refresh() {
    // Without a support address there is no mail to compose, and a button that does
    // nothing would only mislead.
    const bool offered = reporter_->hasUnsentReports() && reporter_->composeReportURL().has_value();
    // Notifies only on a change, so repeated openings with the same state emit nothing.
    if (offered == canSendCrashReport_) return;
    canSendCrashReport_ = offered;
    emit canSendCrashReportChanged();
}

// Returns the reporter's result; canSendCrashReport is left untouched until refresh.
bool AboutModel::sendCrashReport() { return reporter_->sendReport(openURL_); }

}  // namespace tessaphone::app
