/*
 * Asks PackageKit over the system bus which package owns the executable and, on request, whether
 * that package has an update. Ownership is settled by the SearchFiles call made in the
 * constructor. A check chains RefreshCache and GetUpdates, and each outcome of GetUpdates ends in
 * finishCheck. Each change to ownership or to the running flag emits canCheckForUpdatesChanged,
 * which notifies both canCheckForUpdates and unavailableReason.
 */
#include "shell/SoftwareUpdater.h"

#include "platform/Log.h"
#include "shell/PackageKitTransaction.h"

#include <QCoreApplication>
#include <QQmlEngine>

namespace tessaphone::app {

namespace {

// PackageKit filter bit fields: 1 << the filter's number.
constexpr qulonglong kFilterNone = 1ull << 1;
constexpr qulonglong kFilterInstalled = 1ull << 2;

const platform::Log& updaterLog() {
    static const platform::Log logger("appSetup");
    return logger;
}

// PackageKit ids read as name;version;arch;data, so field 0 is the name, field 1 the version and
// field 2 the architecture.
QStringList fields(const QString& packageID) { return packageID.split(QLatin1Char(';')); }

}  // namespace

const QString SoftwareUpdater::builtFromSource = QStringLiteral("Built from source: update the source and build again");
const QString SoftwareUpdater::noPackageService = QStringLiteral("No package service (PackageKit) found");

SoftwareUpdater& SoftwareUpdater::shared() {
    // The updater is made with new and never deleted, so it stays for the life of the process.
    static auto* updater = new SoftwareUpdater(QDBusConnection::systemBus(), QCoreApplication::applicationFilePath());
    return *updater;
}

SoftwareUpdater* SoftwareUpdater::create(QQmlEngine*, QJSEngine*) {
    // Keeps the QML engine from taking ownership of the shared updater and deleting it.
    QQmlEngine::setObjectOwnership(&shared(), QQmlEngine::CppOwnership);
    return &shared();
}

SoftwareUpdater::SoftwareUpdater(QDBusConnection systemBus, QString executable, QObject* parent)
    : UpdateChecker(parent), bus_(std::move(systemBus)), executable_(std::move(executable)) {
    PackageKitTransaction::run(
        bus_, QStringLiteral("SearchFiles"), {QVariant::fromValue(kFilterInstalled), QStringList{executable_}},
        [this](const PackageKitTransaction::Result& result) {
            if (result.serviceMissing) return setOwnership(Ownership::noService);
            if (result.error) {
                updaterLog().error("PackageKit could not say which package owns %s: %s", qPrintable(executable_),
                                   qPrintable(*result.error));
                return setOwnership(Ownership::unknown);
            }
            // No installed package lists the executable, so it counts as built from source.
            if (result.packageIDs.isEmpty()) return setOwnership(Ownership::fromSource);
            const QStringList id = fields(result.packageIDs.first());
            packageName_ = id.value(0);
            packageArch_ = id.value(2);
            setOwnership(Ownership::packaged);
        },
        this);
}

bool SoftwareUpdater::canCheckForUpdates() const { return ownership_ == Ownership::packaged && !checking_; }

QString SoftwareUpdater::unavailableReason() const {
    switch (ownership_) {
    case Ownership::fromSource: return builtFromSource;
    case Ownership::noService: return noPackageService;
    // asking, packaged and unknown give no reason; after unknown no check can start, yet the
    // reason stays empty.
    default: return {};
    }
}

void SoftwareUpdater::setOwnership(Ownership ownership) {
    ownership_ = ownership;
    emit canCheckForUpdatesChanged();
}

void SoftwareUpdater::setChecking(bool checking) {
    checking_ = checking;
    emit canCheckForUpdatesChanged();
}

void SoftwareUpdater::checkForUpdates() {
    // Ignores calls while a check runs or before a package owns the executable.
    if (!canCheckForUpdates()) return;
    setChecking(true);
    PackageKitTransaction::run(
        bus_, QStringLiteral("RefreshCache"), {false},
        [this](const PackageKitTransaction::Result& result) {
            // A failed refresh ends the check with its error and skips GetUpdates.
            if (result.error) return finishCheck(QStringLiteral("Could not check for updates: ") + *result.error);
            askForUpdates();
        },
        this);
}

void SoftwareUpdater::askForUpdates() {
    PackageKitTransaction::run(
        bus_, QStringLiteral("GetUpdates"), {QVariant::fromValue(kFilterNone)},
        [this](const PackageKitTransaction::Result& result) {
            if (result.error) return finishCheck(QStringLiteral("Could not check for updates: ") + *result.error);
            for (const QString& packageID : result.packageIDs) {
                const QStringList id = fields(packageID);
                // An update counts only for the same name and architecture; a matching id such as
                // tessaphone;2.1-1;x86_64;updates yields version 2.1-1 in the message.
                if (id.value(0) == packageName_ && id.value(2) == packageArch_)
                    return finishCheck(
                        QStringLiteral("Tessaphone %1 is available. Install it with your system's software updater.")
                            .arg(id.value(1)));
            }
            finishCheck(QStringLiteral("Tessaphone is up to date."));
        },
        this);
}

void SoftwareUpdater::finishCheck(const QString& text) {
    // The text is set before the running flag clears and checkFinished fires, so listeners of
    // either signal already read the new answer.
    resultText_ = text;
    emit resultTextChanged();
    setChecking(false);
    emit checkFinished();
}

}  // namespace tessaphone::app
