#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>

#include "hotkeys/HotkeyBackend.h"

namespace tessaphone::platform {
class Queue;
}

namespace tessaphone::hotkeys {

// Global shortcuts on Wayland through the desktop's org.freedesktop.portal.GlobalShortcuts
// portal. One portal session holds every registered key; registrations made in one turn of the
// event loop are bound together, and the desktop may ask the user to confirm them. Because the
// portal answers later, a registration succeeds when the portal answers at all, and a binding the
// desktop refuses afterwards is logged per key as a registration failure. Needs the Qt event loop
// on the main thread; presses are handed to the main queue.
class HotkeyPortalBackend final : public QObject, public HotkeyBackend {
    Q_OBJECT
public:
    // Absent when no GlobalShortcuts portal answers on `bus`.
    static std::unique_ptr<HotkeyPortalBackend> connect(platform::Queue& mainQueue,
                                                        QDBusConnection bus = QDBusConnection::sessionBus());
    ~HotkeyPortalBackend() override;

    std::optional<HandlerRef> installEventHandler(EventHandler handler) override;
    HotkeyStatus registerHotKey(std::uint32_t keyCode, std::uint32_t modifiers, HotkeyIdentity identity,
                                HotkeyRef& ref) override;
    // The portal cannot take a shortcut back: presses of an unregistered key are ignored.
    HotkeyStatus unregisterHotKey(HotkeyRef ref) override;

    // The portal's trigger text for a key and modifier mask ("LOGO+SHIFT+Up"); absent when the
    // key or a modifier has no equivalent.
    static std::optional<QString> triggerFor(std::uint32_t keyCode, std::uint32_t modifiers);

private slots:
    void sessionCreated(uint response, const QVariantMap& results);
    void shortcutsBound(uint response, const QVariantMap& results);
    void activated(const QDBusMessage& message);

private:
    struct Shortcut {
        HotkeyIdentity identity;
        std::uint32_t keyCode = 0;
        std::uint32_t modifiers = 0;
        QString trigger;
        bool bound = false;
    };

    HotkeyPortalBackend(platform::Queue& mainQueue, QDBusConnection bus);
    // Calls a portal method that answers on a request object, whose Response goes to
    // `responseSlot`; the error text when the call itself fails.
    std::optional<QString> callWithRequest(const QString& method, QVariantList arguments, QVariantMap options,
                                           const char* responseSlot);
    bool createSession();
    void scheduleBind();
    void bind();
    // The object path of the portal's request for a handle token we chose.
    QString requestPath(const QString& token) const;
    QString nextToken();
    void reportFailure(bool onlyUnbound);

    platform::Queue& mainQueue_;
    QDBusConnection bus_;
    EventHandler handler_ = nullptr;
    std::map<HotkeyRef, Shortcut> shortcuts_;
    HotkeyRef nextRef_ = 1;
    std::optional<QString> session_;
    bool sessionFailed_ = false;
    bool bindScheduled_ = false;
    int tokenCounter_ = 0;
};

}  // namespace tessaphone::hotkeys
