#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "shell/UpdateChecker.h"

class QJSEngine;
class QQmlEngine;

namespace tessaphone::app {

// Tessaphone is updated like every program, through the distribution's packages: this asks
// PackageKit (system bus) which installed package owns the running executable and, on request,
// whether an update of that package is available. It downloads and installs nothing. All state is
// written on the main thread, where the bus replies and signals are delivered. QML knows the shared
// one as the singleton SoftwareUpdater.
//
// The base is named in full: Qt 6.4's type registrar finds a base class only by its full name.
class SoftwareUpdater : public tessaphone::app::UpdateChecker {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    static const QString builtFromSource;
    static const QString noPackageService;

    // The process-wide updater on the system bus for this executable, made on first use.
    static SoftwareUpdater& shared();
    // The QML singleton: the shared updater.
    static SoftwareUpdater* create(QQmlEngine*, QJSEngine*);

    // Starts asking which package owns `executable`.
    SoftwareUpdater(QDBusConnection systemBus, QString executable, QObject* parent = nullptr);

    // True when a package owns the executable and no check runs; false before PackageKit has
    // answered, while a check runs, without PackageKit and for a program built from source.
    bool canCheckForUpdates() const override;
    // Why no check can be made at all: builtFromSource, noPackageService, or empty.
    QString unavailableReason() const override;
    QString resultText() const override { return resultText_; }

    // Refreshes the package cache, then asks for updates.
    Q_INVOKABLE void checkForUpdates() override;

private:
    enum class Ownership { asking, packaged, fromSource, noService, unknown };
    void setOwnership(Ownership ownership);
    void setChecking(bool checking);
    void finishCheck(const QString& text);
    void askForUpdates();

    QDBusConnection bus_;
    QString executable_;
    Ownership ownership_ = Ownership::asking;
    QString packageName_;
    QString packageArch_;
    bool checking_ = false;
    QString resultText_;
};

}  // namespace tessaphone::app
