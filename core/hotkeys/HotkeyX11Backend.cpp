/*
 * Turns virtual key codes and modifier bits into passive X key grabs on the root window, and
 * reports grabbed presses back through the installed handler. Construction connects and reads the
 * server's modifier mapping, which sets the Super, Alt and NumLock masks that modifiersFor,
 * lockVariants and keyPressed depend on; it then starts an event thread. registerHotKey grabs
 * every keycode of a keysym in all four lock variants and records the registration under mutex_.
 * The event thread strips lock modifiers from each press, finds the matching grab and posts the
 * handler with the registration's identity to the main queue. Destruction wakes and joins that
 * thread before ungrabbing everything and disconnecting.
 */
#include "hotkeys/HotkeyX11Backend.h"

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xproto.h>

#include <cstdlib>
#include <cstring>

#include "hotkeys/HotkeyManager.h"
#include "platform/Executor.h"
#include "platform/Log.h"

namespace tessaphone::hotkeys {

namespace {

// X keysyms of the keys the program knows.
constexpr std::uint32_t kKeysymUp = 0xff52;
constexpr std::uint32_t kKeysymDown = 0xff54;
constexpr std::uint32_t kKeysymNumLock = 0xff7f;
constexpr std::uint32_t kKeysymAltL = 0xffe9;
constexpr std::uint32_t kKeysymAltR = 0xffea;
constexpr std::uint32_t kKeysymSuperL = 0xffeb;
constexpr std::uint32_t kKeysymSuperR = 0xffec;

// The X error of a grab that another client holds already.
constexpr std::uint8_t kBadAccess = 10;

constexpr std::uint16_t kLockMask = XCB_MOD_MASK_LOCK;
// The modifiers a press is matched on, before the lock modifiers are taken out.
constexpr std::uint16_t kMatchedModifiers = XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_LOCK | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 |
                                            XCB_MOD_MASK_2 | XCB_MOD_MASK_3 | XCB_MOD_MASK_4 | XCB_MOD_MASK_5;

}  // namespace

// Letters and digits map to their own character values, since X keysyms for Latin-1 characters
// equal those codes; arrows use the constants above. A code HotkeyManager does not recognize gives
// no keysym.
std::optional<std::uint32_t> HotkeyX11Backend::keysymFor(std::uint32_t keyCode) {
    using K = HotkeyManager::KeyCode;
    auto key = HotkeyManager::keyCode(keyCode);
    if (!key) return std::nullopt;
    switch (*key) {
    case K::upArrow: return kKeysymUp;
    case K::downArrow: return kKeysymDown;
    case K::m: return std::uint32_t('m');
    case K::c: return std::uint32_t('c');
    case K::key1: return std::uint32_t('1');
    case K::key2: return std::uint32_t('2');
    case K::key3: return std::uint32_t('3');
    case K::key4: return std::uint32_t('4');
    case K::key5: return std::uint32_t('5');
    case K::key6: return std::uint32_t('6');
    case K::key7: return std::uint32_t('7');
    case K::key8: return std::uint32_t('8');
    case K::key9: return std::uint32_t('9');
    }
    // Reached only for a KeyCode value that none of the cases above handles.
    return std::nullopt;
}

std::unique_ptr<HotkeyX11Backend> HotkeyX11Backend::connect(platform::Queue& mainQueue, const std::string& display) {
    int screen = 0;
    // An empty name passes null, which makes xcb read the DISPLAY variable; `screen` receives that
    // display's default screen number.
    xcb_connection_t* connection = xcb_connect(display.empty() ? nullptr : display.c_str(), &screen);
    if (!connection) return nullptr;
    // xcb_connect hands back a connection object even when connecting fails, so the error flag
    // must be checked, and that object still has to be released with xcb_disconnect.
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return nullptr;
    }
    // The constructor is private, so make_unique cannot reach it.
    return std::unique_ptr<HotkeyX11Backend>(new HotkeyX11Backend(mainQueue, connection, screen));
}

HotkeyX11Backend::HotkeyX11Backend(platform::Queue& mainQueue, xcb_connection_t* connection, int screen)
    : mainQueue_(mainQueue), connection_(connection) {
    auto roots = xcb_setup_roots_iterator(xcb_get_setup(connection_));
    // Steps to the requested screen but stops at the last one, so a number out of range falls back
    // to the final screen instead of running off the list.
    for (int i = 0; i < screen && roots.rem > 1; ++i) xcb_screen_next(&roots);
    root_ = roots.data->root;
    // The keysym table must exist before readModifierMapping, which looks up keysyms through it.
    symbols_ = xcb_key_symbols_alloc(connection_);
    readModifierMapping();

    // The wake window exists only as the target of the destructor's shutdown message; the flush
    // sends its creation before the event thread starts waiting.
    wakeWindow_ = xcb_generate_id(connection_);
    xcb_create_window(connection_, 0, wakeWindow_, root_, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT,
                      0, nullptr);
    xcb_flush(connection_);
    // Started last, once every field that runEvents and keyPressed read has been set.
    eventThread_ = std::thread([this] { runEvents(); });
}

HotkeyX11Backend::~HotkeyX11Backend() {
    // A message to our own window wakes the event thread, which ends on it.
    xcb_client_message_event_t message;
    std::memset(&message, 0, sizeof message);
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = wakeWindow_;
    // With an empty event mask the server delivers the message to the client that created the
    // window, which is this connection, so xcb_wait_for_event in the event thread returns it.
    xcb_send_event(connection_, 0, wakeWindow_, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
    xcb_flush(connection_);
    // Joining before touching registrations_ means no press can be handled during teardown.
    if (eventThread_.joinable()) eventThread_.join();

    // The event thread has ended, so registrations_ is read here without the mutex.
    for (const auto& [ref, registration] : registrations_)
        for (const auto& grab : registration.grabs) ungrab(grab);
    xcb_destroy_window(connection_, wakeWindow_);
    // Waits until the server has carried out the ungrabs and the window destruction before the
    // connection closes.
    roundTrip();
    if (symbols_) xcb_key_symbols_free(symbols_);
    xcb_disconnect(connection_);
}

// Finds which of Mod1 to Mod5 carry Super, Alt and NumLock by checking the first four keysym
// columns of every keycode bound to each modifier; the first modifier found for each one wins.
// Example: NumLock bound to modifier index 4 gives numLockMask_ = 1 << 4, which is XCB_MOD_MASK_2.
void HotkeyX11Backend::readModifierMapping() {
    // Conventional places, used when the server's mapping does not say.
    superMask_ = XCB_MOD_MASK_4;
    altMask_ = XCB_MOD_MASK_1;
    numLockMask_ = XCB_MOD_MASK_2;
    auto* reply = xcb_get_modifier_mapping_reply(connection_, xcb_get_modifier_mapping(connection_), nullptr);
    // Without a reply, the conventional masks set above stay in place.
    if (!reply) return;
    const int perModifier = reply->keycodes_per_modifier;
    const xcb_keycode_t* keycodes = xcb_get_modifier_mapping_keycodes(reply);
    std::optional<std::uint16_t> super, alt, numLock;
    // Modifier 0 is Shift, 1 Lock, 2 Control, 3 to 7 Mod1 to Mod5; only Mod1 to Mod5 are looked up.
    for (int modifier = 3; modifier < 8; ++modifier) {
        const auto mask = static_cast<std::uint16_t>(1u << modifier);
        for (int k = 0; k < perModifier; ++k) {
            // The reply lists keycodes_per_modifier entries for each modifier, in modifier order;
            // 0 fills the unused slots.
            const xcb_keycode_t keycode = keycodes[modifier * perModifier + k];
            if (keycode == 0) continue;
            for (int column = 0; column < 4; ++column) {
                const xcb_keysym_t sym = xcb_key_symbols_get_keysym(symbols_, keycode, column);
                if (!super && (sym == kKeysymSuperL || sym == kKeysymSuperR)) super = mask;
                if (!alt && (sym == kKeysymAltL || sym == kKeysymAltR)) alt = mask;
                if (!numLock && sym == kKeysymNumLock) numLock = mask;
            }
        }
    }
    std::free(reply);
    // A mask that was not found keeps its conventional value.
    superMask_ = super.value_or(superMask_);
    altMask_ = alt.value_or(altMask_);
    numLockMask_ = numLock.value_or(numLockMask_);
}

// Rejects any bit outside the four known ones, and otherwise ORs together the X mask for each bit.
// Example: cmdKey|shiftKey with Super on Mod4 gives XCB_MOD_MASK_4|XCB_MOD_MASK_SHIFT. An empty
// mask yields 0, which is a grab with no modifiers.
std::optional<std::uint16_t> HotkeyX11Backend::modifiersFor(std::uint32_t mask) const {
    constexpr std::uint32_t known =
        HotkeyManager::cmdKey | HotkeyManager::shiftKey | HotkeyManager::optionKey | HotkeyManager::controlKey;
    if (mask & ~known) return std::nullopt;
    std::uint16_t modifiers = 0;
    if (mask & HotkeyManager::cmdKey) modifiers |= superMask_;
    if (mask & HotkeyManager::shiftKey) modifiers |= XCB_MOD_MASK_SHIFT;
    if (mask & HotkeyManager::optionKey) modifiers |= altMask_;
    if (mask & HotkeyManager::controlKey) modifiers |= XCB_MOD_MASK_CONTROL;
    return modifiers;
}

// Example: Control (4) with NumLock on Mod2 (16) and CapsLock (2) gives 4, 20, 6 and 22.
std::vector<std::uint16_t> HotkeyX11Backend::lockVariants(std::uint16_t modifiers) const {
    return {modifiers, static_cast<std::uint16_t>(modifiers | numLockMask_),
            static_cast<std::uint16_t>(modifiers | kLockMask),
            static_cast<std::uint16_t>(modifiers | numLockMask_ | kLockMask)};
}

// Only one handler is kept: a later call replaces it, and every call returns the same reference,
// 1.
std::optional<HotkeyBackend::HandlerRef> HotkeyX11Backend::installEventHandler(EventHandler handler) {
    std::lock_guard lock(mutex_);
    handler_ = handler;
    return HandlerRef{1};
}

HotkeyStatus HotkeyX11Backend::registerHotKey(std::uint32_t keyCode, std::uint32_t modifiers, HotkeyIdentity identity,
                                              HotkeyRef& ref) {
    const auto keysym = keysymFor(keyCode);
    const auto xModifiers = modifiersFor(modifiers);
    if (!keysym || !xModifiers) return kHotkeyInvalidErr;

    std::vector<Grab> wanted;
    // One keysym may sit on several keycodes, and each keycode becomes a grab. The returned array
    // ends with XCB_NO_SYMBOL and is freed here.
    if (xcb_keycode_t* keycodes = xcb_key_symbols_get_keycode(symbols_, *keysym)) {
        for (xcb_keycode_t* k = keycodes; *k != XCB_NO_SYMBOL; ++k) wanted.push_back(Grab{*k, *xModifiers});
        std::free(keycodes);
    }
    if (wanted.empty()) return kHotkeyInvalidErr;

    {
        std::lock_guard lock(mutex_);
        // Checked before asking the server, because X does not refuse a grab that this same client
        // already holds, so such a duplicate would go through and be recorded twice.
        for (const auto& [existingRef, registration] : registrations_)
            for (const auto& held : registration.grabs)
                for (const auto& grab : wanted)
                    if (held.keycode == grab.keycode && held.modifiers == grab.modifiers) return kHotkeyExistsErr;
    }

    std::vector<std::pair<std::uint8_t, std::uint16_t>> made;
    HotkeyStatus status = kHotkeyNoErr;
    for (const auto& grab : wanted) {
        for (std::uint16_t variant : lockVariants(grab.modifiers)) {
            // A checked request waits for the server's answer, so a refusal is known at the very
            // grab that caused it.
            xcb_void_cookie_t cookie = xcb_grab_key_checked(connection_, 1, root_, variant, grab.keycode,
                                                            XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
            if (xcb_generic_error_t* error = xcb_request_check(connection_, cookie)) {
                // A grab held by another client is reported as kHotkeyExistsErr; any other error
                // is reported as kHotkeyInvalidErr.
                status = error->error_code == kBadAccess ? kHotkeyExistsErr : kHotkeyInvalidErr;
                std::free(error);
                break;
            }
            made.emplace_back(grab.keycode, variant);
        }
        if (status != kHotkeyNoErr) break;
    }
    if (status != kHotkeyNoErr) {
        // Nothing half-grabbed stays behind.
        for (const auto& [keycode, variant] : made) xcb_ungrab_key(connection_, keycode, root_, variant);
        // The round trip makes the ungrabs take effect before the failure is returned.
        roundTrip();
        return status;
    }

    std::lock_guard lock(mutex_);
    // References start at 1 and only grow, so each successful registration gets a new one.
    ref = nextRef_++;
    registrations_[ref] = Registration{identity, std::move(wanted)};
    return kHotkeyNoErr;
}

HotkeyStatus HotkeyX11Backend::unregisterHotKey(HotkeyRef ref) {
    // The entry is taken out under the lock, so the event thread can no longer match it; the
    // ungrab requests are sent after the lock is released.
    Registration registration;
    {
        std::lock_guard lock(mutex_);
        auto entry = registrations_.find(ref);
        if (entry == registrations_.end()) return kHotkeyInvalidErr;
        registration = std::move(entry->second);
        registrations_.erase(entry);
    }
    for (const auto& grab : registration.grabs) ungrab(grab);
    roundTrip();
    return kHotkeyNoErr;
}

void HotkeyX11Backend::roundTrip() {
    // A reply comes only after the server has handled everything sent before the request, so
    // once it is here the keys are free for other clients.
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
}

// Ungrabs all four lock variants, matching what registerHotKey grabbed for this combination.
void HotkeyX11Backend::ungrab(const Grab& grab) {
    for (std::uint16_t variant : lockVariants(grab.modifiers)) xcb_ungrab_key(connection_, grab.keycode, root_, variant);
}

// xcb_wait_for_event returns null only when the connection fails, which ends the loop and is
// logged; the wake message ends it without a log entry.
void HotkeyX11Backend::runEvents() {
    while (xcb_generic_event_t* event = xcb_wait_for_event(connection_)) {
        // The top bit marks an event sent by a client through SendEvent, as the wake message is,
        // so it is masked off before the type is compared.
        const std::uint8_t type = event->response_type & 0x7f;
        if (type == XCB_CLIENT_MESSAGE && reinterpret_cast<xcb_client_message_event_t*>(event)->window == wakeWindow_) {
            std::free(event);
            return;
        }
        if (type == XCB_KEY_PRESS) {
            auto* press = reinterpret_cast<xcb_key_press_event_t*>(event);
            keyPressed(press->detail, press->state);
        }
        std::free(event);
    }
    HotkeyManager::log().error("Lost the connection to the X server: global hot keys no longer work");
}

void HotkeyX11Backend::keyPressed(std::uint8_t keycode, std::uint16_t state) {
    // Example: Control pressed with NumLock on Mod2 and CapsLock on gives a state of 4|16|2, which
    // becomes 4 and matches the grab registered for Control. Pointer-button bits of the state fall
    // outside kMatchedModifiers and are dropped.
    const auto modifiers = static_cast<std::uint16_t>(state & kMatchedModifiers & ~(kLockMask | numLockMask_));
    std::lock_guard lock(mutex_);
    if (!handler_) return;
    for (const auto& [ref, registration] : registrations_) {
        for (const auto& grab : registration.grabs) {
            if (grab.keycode != keycode || grab.modifiers != modifiers) continue;
            // The handler and identity are copied into the task, so it runs on the main queue
            // without the mutex, even if the registration is gone by then. Only the first matching
            // grab is posted.
            mainQueue_.post([handler = handler_, identity = registration.identity] { handler(identity); });
            return;
        }
    }
}

}  // namespace tessaphone::hotkeys
