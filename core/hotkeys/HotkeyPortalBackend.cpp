/*
 * Provides global shortcuts through the desktop's GlobalShortcuts portal over D-Bus. connect
 * checks that the portal answers for the interface, then builds the backend, which subscribes to
 * Activated and asks for a session whose handle arrives later in sessionCreated. registerHotKey
 * only records a shortcut and, once a session exists, schedules one zero-delay bind. That bind
 * sends every recorded shortcut in a single BindShortcuts call, whose result arrives in
 * shortcutsBound. Activated signals for this session are matched back to a recorded identity and
 * handed to the installed handler on the main queue.
 */
#include "hotkeys/HotkeyPortalBackend.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCall>
#include <QDBusReply>
#include <QDBusVariant>
#include <QList>
#include <QTimer>

#include "hotkeys/HotkeyManager.h"
#include "platform/Executor.h"
#include "platform/Log.h"

namespace {

// One entry of the portal's shortcut list: its id and its properties (description, trigger).
struct PortalShortcut {
    QString id;
    QVariantMap properties;
};

// Marshals the struct as (sa{sv}), the shape of one entry in the portal's shortcut list; the
// extraction operator reads the fields back in the same order.
QDBusArgument& operator<<(QDBusArgument& argument, const PortalShortcut& shortcut) {
    argument.beginStructure();
    argument << shortcut.id << shortcut.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, PortalShortcut& shortcut) {
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.properties;
    argument.endStructure();
    return argument;
}

}  // namespace

// Declaring the metatype lets QVariant hold PortalShortcut and lists of it, which bind puts into
// its call arguments.
Q_DECLARE_METATYPE(PortalShortcut)

namespace tessaphone::hotkeys {

namespace {

const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kShortcutsInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
const QString kRequestInterface = QStringLiteral("org.freedesktop.portal.Request");
const QString kSessionInterface = QStringLiteral("org.freedesktop.portal.Session");

// The portal sees only the numeric id, never the signature: id 3 becomes "hotkey-3", and activated
// compares the same text to find the key.
QString shortcutID(const HotkeyIdentity& identity) { return QStringLiteral("hotkey-%1").arg(identity.id); }

}  // namespace

// Unlisted key codes give absent, which registerHotKey reports as kHotkeyInvalidErr. Modifiers are
// written in the fixed order CTRL, ALT, SHIFT, LOGO; for example, up arrow (126) with cmdShift
// (768) gives "SHIFT+LOGO+Up", and key m gives lowercase "m".
std::optional<QString> HotkeyPortalBackend::triggerFor(std::uint32_t keyCode, std::uint32_t modifiers) {
    using K = HotkeyManager::KeyCode;
    auto key = HotkeyManager::keyCode(keyCode);
    if (!key) return std::nullopt;
    QString name;
    switch (*key) {
    case K::upArrow: name = QStringLiteral("Up"); break;
    case K::downArrow: name = QStringLiteral("Down"); break;
    case K::m: name = QStringLiteral("m"); break;
    case K::c: name = QStringLiteral("c"); break;
    case K::key1: name = QStringLiteral("1"); break;
    case K::key2: name = QStringLiteral("2"); break;
    case K::key3: name = QStringLiteral("3"); break;
    case K::key4: name = QStringLiteral("4"); break;
    case K::key5: name = QStringLiteral("5"); break;
    case K::key6: name = QStringLiteral("6"); break;
    case K::key7: name = QStringLiteral("7"); break;
    case K::key8: name = QStringLiteral("8"); break;
    case K::key9: name = QStringLiteral("9"); break;
    }
    constexpr std::uint32_t known =
        HotkeyManager::cmdKey | HotkeyManager::shiftKey | HotkeyManager::optionKey | HotkeyManager::controlKey;
    // ~known keeps every bit other than 256, 512, 2048 and 4096, so a mask such as 769 leaves bit
    // 1 and is refused.
    if (modifiers & ~known) return std::nullopt;
    QString trigger;
    if (modifiers & HotkeyManager::controlKey) trigger += QStringLiteral("CTRL+");
    if (modifiers & HotkeyManager::optionKey) trigger += QStringLiteral("ALT+");
    if (modifiers & HotkeyManager::shiftKey) trigger += QStringLiteral("SHIFT+");
    if (modifiers & HotkeyManager::cmdKey) trigger += QStringLiteral("LOGO+");
    return trigger + name;
}

std::unique_ptr<HotkeyPortalBackend> HotkeyPortalBackend::connect(platform::Queue& mainQueue, QDBusConnection bus) {
    if (!bus.isConnected()) return nullptr;
    // The portal answers for the interface only when the desktop implements it.
    QDBusMessage query = QDBusMessage::createMethodCall(
        kPortalService, kPortalPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    query << kShortcutsInterface << QStringLiteral("version");
    // Waits up to 3000 ms; an error reply or timeout counts as no portal, and the returned version
    // value itself is not read.
    QDBusMessage reply = bus.call(query, QDBus::Block, 3000);
    if (reply.type() != QDBusMessage::ReplyMessage) return nullptr;

    std::unique_ptr<HotkeyPortalBackend> backend(new HotkeyPortalBackend(mainQueue, bus));
    // createSession only checks that the CreateSession call was accepted; the session arrives
    // later, so a backend returned here can still be refused in sessionCreated.
    if (!backend->createSession()) return nullptr;
    return backend;
}

HotkeyPortalBackend::HotkeyPortalBackend(platform::Queue& mainQueue, QDBusConnection bus)
    : mainQueue_(mainQueue), bus_(std::move(bus)) {
    // Both types are registered with Qt D-Bus so that bind can marshal the shortcut list.
    qDBusRegisterMetaType<PortalShortcut>();
    qDBusRegisterMetaType<QList<PortalShortcut>>();
    // The subscription covers Activated for every session on the portal object; activated filters
    // by this backend's session path.
    bus_.connect(kPortalService, kPortalPath, kShortcutsInterface, QStringLiteral("Activated"), this,
                 SLOT(activated(QDBusMessage)));
}

HotkeyPortalBackend::~HotkeyPortalBackend() {
    // Close is sent without waiting for a reply, and only when a session handle was received.
    if (session_)
        bus_.asyncCall(
            QDBusMessage::createMethodCall(kPortalService, *session_, kSessionInterface, QStringLiteral("Close")));
}

// Yields "tessaphone1", "tessaphone2" and so on, one per request, so each request path is distinct
// within this backend.
QString HotkeyPortalBackend::nextToken() { return QStringLiteral("tessaphone%1").arg(++tokenCounter_); }

// Predicts the request object path from the unique bus name and the handle token. For example,
// ":1.42" and "tessaphone1" give ".../request/1_42/tessaphone1", which lets callWithRequest
// subscribe before calling.
QString HotkeyPortalBackend::requestPath(const QString& token) const {
    QString sender = bus_.baseService();
    if (sender.startsWith(QLatin1Char(':'))) sender.remove(0, 1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    return QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token);
}

std::optional<QString> HotkeyPortalBackend::callWithRequest(const QString& method, QVariantList arguments,
                                                            QVariantMap options, const char* responseSlot) {
    const QString token = nextToken();
    // The portal answers through a request object; listen to it before asking, so that an early
    // answer is not missed.
    bus_.connect(kPortalService, requestPath(token), kRequestInterface, QStringLiteral("Response"), this, responseSlot);
    // The handle_token is what makes the portal use the predicted path; the options map always
    // goes last in the argument list.
    options.insert(QStringLiteral("handle_token"), token);
    arguments << options;
    QDBusMessage call = QDBusMessage::createMethodCall(kPortalService, kPortalPath, kShortcutsInterface, method);
    call.setArguments(arguments);
    // The immediate reply only acknowledges the request, and the result arrives later in the
    // Response signal. An error reply or a timeout returns its message instead.
    QDBusMessage reply = bus_.call(call, QDBus::Block, 3000);
    if (reply.type() != QDBusMessage::ReplyMessage) return reply.errorMessage();
    return std::nullopt;
}

bool HotkeyPortalBackend::createSession() {
    QVariantMap options;
    options.insert(QStringLiteral("session_handle_token"), QStringLiteral("tessaphone"));
    if (auto error =
            callWithRequest(QStringLiteral("CreateSession"), {}, options, SLOT(sessionCreated(uint, QVariantMap)))) {
        HotkeyManager::log().error("The global shortcuts portal refused a session: %s", qPrintable(*error));
        return false;
    }
    return true;
}

void HotkeyPortalBackend::sessionCreated(uint response, const QVariantMap& results) {
    // Portals send the handle as a string; some as an object path.
    const QVariant value = results.value(QStringLiteral("session_handle"));
    const QString handle = value.metaType() == QMetaType::fromType<QDBusObjectPath>()
                               ? value.value<QDBusObjectPath>().path()
                               : value.toString();
    // A nonzero response or a missing handle marks the session failed. Later registrations then
    // return kHotkeyUnavailableErr, and keys already recorded are logged as failures.
    if (response != 0 || handle.isEmpty()) {
        HotkeyManager::log().error("The global shortcuts portal refused a session (response %u)", response);
        sessionFailed_ = true;
        reportFailure(/*onlyUnbound=*/true);
        return;
    }
    session_ = handle;
    // Keys registered before the session existed were only recorded; they are bound now.
    if (!shortcuts_.empty()) scheduleBind();
}

std::optional<HotkeyBackend::HandlerRef> HotkeyPortalBackend::installEventHandler(EventHandler handler) {
    // The handler is stored as given, and activated drops presses while it is null; the returned
    // ref is always 1.
    handler_ = handler;
    return HandlerRef{1};
}

HotkeyStatus HotkeyPortalBackend::registerHotKey(std::uint32_t keyCode, std::uint32_t modifiers, HotkeyIdentity identity,
                                                 HotkeyRef& ref) {
    // After a refused session nothing is recorded, even keys that triggerFor could express.
    if (sessionFailed_) return kHotkeyUnavailableErr;
    auto trigger = triggerFor(keyCode, modifiers);
    if (!trigger) return kHotkeyInvalidErr;
    // A second key with the same trigger is refused whatever its identity: a second registration
    // of 126 with cmdShift also yields "SHIFT+LOGO+Up" and gets kHotkeyExistsErr.
    for (const auto& [existing, shortcut] : shortcuts_)
        if (shortcut.trigger == *trigger) return kHotkeyExistsErr;
    ref = nextRef_++;
    shortcuts_[ref] = Shortcut{identity, keyCode, modifiers, *trigger};
    if (session_) scheduleBind();
    // Success is reported before the portal has seen the key; a later refusal is only logged
    // through reportFailure.
    return kHotkeyNoErr;
}

HotkeyStatus HotkeyPortalBackend::unregisterHotKey(HotkeyRef ref) {
    // Erasing the record is what stops presses, because activated then finds no matching id; an
    // unknown ref answers kHotkeyInvalidErr.
    return shortcuts_.erase(ref) ? kHotkeyNoErr : kHotkeyInvalidErr;
}

void HotkeyPortalBackend::scheduleBind() {
    // The flag folds every call made before the timer fires into one bind, and it is cleared
    // before bind runs, so a later registration schedules a new one.
    if (bindScheduled_) return;
    bindScheduled_ = true;
    // Keys registered in one go (the program's four at start) reach the desktop in one request.
    QTimer::singleShot(0, this, [this] {
        bindScheduled_ = false;
        bind();
    });
}

void HotkeyPortalBackend::bind() {
    QList<PortalShortcut> list;
    // Every recorded shortcut is sent each time, including ones already bound, so each request
    // lists the full set.
    for (const auto& [ref, shortcut] : shortcuts_) {
        QVariantMap properties;
        properties.insert(QStringLiteral("description"), QStringLiteral("Tessaphone %1").arg(shortcut.trigger));
        properties.insert(QStringLiteral("preferred_trigger"), shortcut.trigger);
        list.append(PortalShortcut{shortcutID(shortcut.identity), properties});
    }
    // With nothing recorded or no session, no request is sent.
    if (list.isEmpty() || !session_) return;
    // Passes the session path, the list and an empty parent-window string; callWithRequest appends
    // the options map after these.
    const QVariantList arguments = {QVariant::fromValue(QDBusObjectPath(*session_)), QVariant::fromValue(list), QString()};
    if (auto error =
            callWithRequest(QStringLiteral("BindShortcuts"), arguments, {}, SLOT(shortcutsBound(uint, QVariantMap)))) {
        HotkeyManager::log().error("The global shortcuts portal refused the shortcuts: %s", qPrintable(*error));
        reportFailure(/*onlyUnbound=*/true);
    }
}

void HotkeyPortalBackend::shortcutsBound(uint response, const QVariantMap&) {
    if (response != 0) {
        reportFailure(/*onlyUnbound=*/true);
        return;
    }
    // On success, every shortcut recorded at this moment is marked bound, which keeps later
    // refusals from logging it.
    for (auto& [ref, shortcut] : shortcuts_) shortcut.bound = true;
}

void HotkeyPortalBackend::reportFailure(bool onlyUnbound) {
    // With onlyUnbound, keys already marked bound are skipped; every caller in this file passes
    // true.
    for (const auto& [ref, shortcut] : shortcuts_)
        if (!onlyUnbound || !shortcut.bound)
            HotkeyManager::logFailure(shortcut.keyCode, shortcut.modifiers, kHotkeyUnavailableErr,
                                      "the global shortcuts portal refused it");
}

void HotkeyPortalBackend::activated(const QDBusMessage& message) {
    // Activated(o session_handle, s shortcut_id, t timestamp, a{sv} options)
    const QVariantList args = message.arguments();
    // Drops presses that arrive before the session or the handler exists, or that have fewer than
    // two arguments.
    if (args.size() < 2 || !session_ || !handler_) return;
    // Activated is received for all sessions on the portal object, so the first argument must
    // match this session's path.
    if (args.at(0).value<QDBusObjectPath>().path() != *session_) return;
    const QString id = args.at(1).toString();
    for (const auto& [ref, shortcut] : shortcuts_) {
        if (shortcutID(shortcut.identity) != id) continue;
        // The handler and identity are copied into the task, so the press is still delivered if
        // the key is unregistered before the task runs. The handler's status is discarded, and
        // only the first matching shortcut fires.
        mainQueue_.post([handler = handler_, identity = shortcut.identity] { handler(identity); });
        return;
    }
}

}  // namespace tessaphone::hotkeys
