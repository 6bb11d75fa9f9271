#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <QString>

#include <optional>

namespace tessaphone::app {

// Tessaphone on the session bus: the object "/com/quillmere/tessaphone" with the shortcut actions
// (com.quillmere.tessaphone.Shortcuts) and org.freedesktop.Application, under the name
// "com.quillmere.tessaphone". Owning the name makes this the one running Tessaphone. Main thread.
class SessionBusService final : public QObject, protected QDBusContext {
    Q_OBJECT
public:
    static const QString serviceName;
    static const QString objectPath;
    static const QString unavailableError;
    // How long a second start waits for the running one to answer.
    static constexpr int activationTimeoutMs = 2000;

    enum class Start {
        primary,       // the name is ours: this process is the one Tessaphone
        handedOver,    // another Tessaphone holds the name and was asked to show itself: exit
        notAnswering,  // another Tessaphone holds the name but did not answer in time: exit, failed
        withoutBus,    // no session bus, or the name could not be requested: run without it
    };

    explicit SessionBusService(QDBusConnection bus, QObject* parent = nullptr);
    ~SessionBusService() override;

    // Registers the object and requests the name (never queued, never replacing its holder). When
    // another process holds it, calls that one's Activate and answers handedOver, or notAnswering
    // when no answer comes within activationTimeoutMs (that process is stopped or hung).
    Start start();

    // The reply of a shortcut call: the dialog, or the error "Unavailable" sent back when absent.
    QString answer(const std::optional<QString>& dialog);
    // Called by the Application interface: another start asked this one to show itself.
    void requestActivation();

signals:
    void activationRequested();

private:
    QDBusConnection bus_;
    bool registered_ = false;
};

}  // namespace tessaphone::app
