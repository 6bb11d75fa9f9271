#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QString>
#include <QStringList>
#include <QThread>

#include <condition_variable>
#include <mutex>
#include <optional>

namespace tessaphone::app::testing {

// What the fake package service answers.
struct PackageKitScript {
    QStringList owners;                   // Package ids SearchFiles reports (installed packages)
    QStringList updates;                  // Package ids GetUpdates reports
    std::optional<QString> refreshError;  // ErrorCode details RefreshCache fails with
    std::optional<QString> updatesError;  // … GetUpdates fails with
    bool holdRefresh = false;             // RefreshCache finishes only on releaseRefresh()
};

// A PackageKit daemon on a bus of its own thread: creates transactions and answers SearchFiles,
// RefreshCache and GetUpdates with Package, ErrorCode and Finished signals as scripted.
class FakePackageKit final : public QThread {
public:
    FakePackageKit(QString address, PackageKitScript script);
    ~FakePackageKit() override;

    // Starts the thread and takes the name; false when the name could not be taken.
    bool begin();
    // Finishes a held RefreshCache.
    void releaseRefresh();
    // The arguments SearchFiles was called with (filter, paths); empty before the call.
    QVariantList searchArguments() const;
    QStringList methodsCalled() const;

protected:
    void run() override;

private:
    class Daemon;
    QString address_;
    PackageKitScript script_;
    mutable std::mutex mutex_;
    std::condition_variable started_;
    std::optional<bool> ready_;
    Daemon* daemon_ = nullptr;
    QVariantList searchArguments_;
    QStringList methods_;
};

}  // namespace tessaphone::app::testing
