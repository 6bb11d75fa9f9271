#pragma once

#include <QDBusConnection>
#include <QDBusError>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>
#include <optional>

namespace tessaphone::app {

// One PackageKit transaction on the system bus: creates it, listens to its signals, calls one
// method on it and reports once, when it finishes or fails. Signals and replies arrive on the
// thread that owns the object (the main thread); it deletes itself after reporting.
class PackageKitTransaction final : public QObject {
    Q_OBJECT
public:
    static const QString service;

    struct Result {
        QStringList packageIDs;        // "name;version;arch;data" of every Package signal
        std::optional<QString> error;  // PackageKit's message when the transaction failed
        bool serviceMissing = false;   // nobody answers as PackageKit
    };
    using Done = std::function<void(const Result&)>;

    // Runs `method` with `arguments` on a new transaction; `done` is called on the calling thread.
    static void run(QDBusConnection bus, const QString& method, const QVariantList& arguments, Done done, QObject* parent);

private slots:
    void onPackage(uint info, const QString& packageID, const QString& summary);
    void onErrorCode(uint code, const QString& details);
    void onFinished(uint exit, uint runtime);

private:
    PackageKitTransaction(QDBusConnection bus, QString method, QVariantList arguments, Done done, QObject* parent);
    void begin();
    void call(const QString& path);
    void finish(const QDBusError& error = {});
    void subscribe(const QString& path, bool on);

    QDBusConnection bus_;
    QString method_;
    QVariantList arguments_;
    Done done_;
    QString path_;
    Result result_;
    bool finished_ = false;
};

}  // namespace tessaphone::app
