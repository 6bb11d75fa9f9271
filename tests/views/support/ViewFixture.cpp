/*
 * Runs the mixer's controller for view tests on a virtual executor, a virtual clock and a
 * simulated audio system, after fixing the shared UI singletons (theme store, appearance, motion,
 * frame ticker, icons) so that frames come out the same each run. A test feeds the controller
 * through listApps, addDevice and feedLevel, moves time with settle or advance, then reads it back
 * through the applications model, the stored settings and the settings store. The rest grabs and
 * inspects rendered windows, asks the accessibility interfaces what a screen reader gets, and
 * talks to the X server through xcb. The settings store is one static shared by the controller and
 * the theme manager. The processes_ map links each pid to its simulated process object, so
 * feedLevel only works for a pid that listApps has listed.
 */
#include "support/ViewFixture.h"

#include "popover/PopoverAppList.h"
#include "shell/ApplicationIdentity.h"
#include "ui/DarkAppearance.h"
#include "ui/FrameTicker.h"
#include "ui/IconCatalog.h"
#include "control/MixerSingleton.h"
#include "ui/Motion.h"
#include "control/AppListModel.h"
#include "control/CompressorVariant.h"
#include "settings/KeyValueStore.h"
#include "engine/AudioProcessDiscovery.h"

#include "platform/AudioBufferList.h"
#include "ui/ThemeManager.h"

#include <QAccessible>
#include <QCryptographicHash>
#include <QDir>
#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>
#include <QMetaEnum>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <private/qquickwindow_p.h>
#include <private/qsgsoftwarerenderer_p.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <utility>
#include <cstdlib>
#include <xcb/xcb.h>
#include <chrono>

namespace tessaphone::app::testing {

// Delegates to discovery over the simulated system, except that one listing handed in by findNext
// is returned once.
class ViewFixture::ListedDiscovery final : public engine::AudioDiscovering {
public:
    explicit ListedDiscovery(platform::AudioSystem& audio) : system_(audio) {}

    void findNext(std::vector<engine::AudioApp> apps) { next_ = std::move(apps); }

    std::optional<std::vector<engine::AudioApp>> discoverAudioApps() override {
        // std::exchange empties next_, so only the first discovery after a listing sees it and
        // later ones ask the simulated system again.
        if (next_) return std::exchange(next_, std::nullopt);
        return system_.discoverAudioApps();
    }
    void setPlaybackStartNotice(platform::Queue& queue, std::function<void()> notice) override {
        system_.setPlaybackStartNotice(queue, std::move(notice));
    }

private:
    engine::AudioProcessDiscovery system_;
    std::optional<std::vector<engine::AudioApp>> next_;
};

ViewFixture::ViewFixture() {
    // The program's own names, as its start gives them: window titles depend on them.
    applyApplicationIdentity();
    ThemeManager::shared().useStore(viewTestSettings());
    useDarkAppearance();
    Motion::shared().setZero(true);
    FrameTicker::shared().setManual(true);
    IconCatalog::useFallbackTheme();
    // Built over the same simulated system as the mixer, and shared with it so that listApps can
    // set what the mixer's next discovery finds.
    discovery_ = std::make_shared<ListedDiscovery>(audio_);
    mixer_ = std::make_unique<control::MixerViewModel>(executor_, audio_, clock_, viewTestSettings(), nullptr, discovery_);
    // Runs the work the controller queued while being built before it becomes the singleton that
    // QML reaches.
    executor_.runUntilIdle();
    MixerSingleton::setInstance(*mixer_);
    // The mixer window's sections on virtual time, as the controller's activity times are.
    PopoverAppList::setWallClock(
        [this] { return std::chrono::duration<double>(clock_.wallNow().time_since_epoch()).count(); });
}

ViewFixture::~ViewFixture() {
    // Unset first: the clock lambda captures this, and the mixer, registered as the singleton, is
    // destroyed before the theme drops the store.
    PopoverAppList::setWallClock(nullptr);
    mixer_.reset();
    ThemeManager::shared().useStore(nullptr);
}

QString ViewFixture::imageFolder() const { return QStringLiteral(TESSAPHONE_VIEW_IMAGE_DIR); }

QUrl ViewFixture::scratchFolder() const { return QUrl::fromLocalFile(scratch_.path()); }

void ViewFixture::settle() { executor_.runUntilIdle(); }

void ViewFixture::levelTick() {
    // The level loop runs while an application is tapped: its timer fires once an interval has passed.
    if (const auto interval = mixer_->levelTimerInterval()) executor_.advance(*interval);
}

// Copies each role of the row into a map keyed by its role name; rowOf gives a negative row for an
// unlisted pid, which yields an empty map.
QVariantMap ViewFixture::appRow(int pid) const {
    const auto& apps = *mixer_->applicationsModel();
    const int row = apps.rowOf(pid);
    if (row < 0) return {};
    QVariantMap values;
    for (auto [role, name] : apps.roleNames().asKeyValueRange())
        values.insert(QString::fromUtf8(name), apps.data(apps.index(row), role));
    return values;
}

void ViewFixture::watchRole(int pid, const QString& roleName) {
    auto* apps = mixer_->applicationsModel();
    // An unknown role name becomes -1, which no change names, so nothing is noted for it.
    const int role = apps->roleNames().key(roleName.toUtf8(), -1);
    // Only one watch runs at a time: a new call drops the earlier connection and its noted values.
    QObject::disconnect(roleWatch_);
    roleChanges_.clear();
    roleWatch_ = connect(apps, &QAbstractItemModel::dataChanged, this,
                         [this, apps, pid, role](const QModelIndex& from, const QModelIndex& to, const QList<int>& roles) {
                             // The row is looked up again at each change, since rows can move
                             // between changes.
                             const int row = apps->rowOf(pid);
                             if (row >= from.row() && row <= to.row() && roles.contains(role))
                                 roleChanges_.append(apps->data(apps->index(row), role));
                         });
}

QVariantList ViewFixture::takeRoleChanges() {
    QObject::disconnect(roleWatch_);
    // Returns the noted values and leaves the list empty for the next watch.
    return std::exchange(roleChanges_, {});
}

QVariantMap ViewFixture::storedSettings(int pid) const {
    const control::AppMixerRecord* r = mixer_->record(pid);
    if (!r) return {};
    QVariantMap settings;
    // Inserts a setting only when its optional holds a value, storing the value itself rather than
    // the optional.
    auto keep = [&](const char* name, const auto& value) {
        if (value) settings.insert(QString::fromLatin1(name), QVariant::fromValue(*value));
    };
    keep("volume", r->volume);
    keep("balance", r->balance);
    if (r->eq) {
        QVariantList gains;
        // Each band's gain goes in as a number, in the record's band order.
        for (float gain : r->eq->gains) gains.append(gain);
        settings.insert(QStringLiteral("eq"), gains);
    }
    if (r->compressor) settings.insert(QStringLiteral("compressor"), control::compressorToVariant(*r->compressor));
    keep("limiterEnabled", r->limiterEnabled);
    keep("normalizationEnabled", r->normalizationEnabled);
    keep("stereoWidth", r->stereoWidth);
    keep("crossfeedAmount", r->crossfeedAmount);
    keep("noiseGateEnabled", r->noiseGateEnabled);
    keep("noiseGateThreshold", r->noiseGateThreshold);
    if (r->outputDeviceUID) settings.insert(QStringLiteral("outputDeviceUID"), QString::fromStdString(*r->outputDeviceUID));
    return settings;
}

QString ViewFixture::storedText(const QString& key) const {
    const auto bytes = viewTestSettings()->data(key.toStdString());
    return bytes ? QString::fromStdString(*bytes) : QString();
}

void ViewFixture::advance(double seconds) { executor_.advance(seconds); }

// Each entry's fields are read with defaults: for example {pid: 42, name: "Player"} gives an
// application with pid 42, no bundle identifier and playing true.
void ViewFixture::listApps(const QVariantList& apps) {
    std::vector<engine::AudioApp> listed;
    for (const QVariant& entry : apps) {
        const QVariantMap fields = entry.toMap();
        engine::AudioApp app;
        app.pid = fields.value("pid").toInt();
        app.name = fields.value("name").toString().toStdString();
        if (fields.contains("bundle")) app.bundleIdentifier = fields.value("bundle").toString().toStdString();
        app.isPlaying = fields.value("playing", true).toBool();
        // A process object in the simulated system, so that the application can be tapped.
        auto process = processes_.find(app.pid);
        // A pid gets its simulated process once; listing it again reuses the same object and only
        // updates whether it plays.
        if (process == processes_.end()) process = processes_.emplace(app.pid, audio_.addProcess(app.pid)).first;
        audio_.setProcessPlaying(process->second, app.isPlaying);
        app.audioObjectID = process->second;
        listed.push_back(std::move(app));
    }
    discovery_->findNext(std::move(listed));
    // The refresh takes the listing set just above; the idle run then delivers what the refresh
    // queued.
    mixer_->refreshAppsSync();
    executor_.runUntilIdle();
}

void ViewFixture::addDevice(const QString& uid, const QString& name, const QString& manufacturer, bool isDefault) {
    platform::SimulatedDevice device;
    device.uid = uid.toStdString();
    device.name = name.toStdString();
    device.manufacturer = manufacturer.toStdString();
    const platform::AudioObjectID id = audio_.addDevice(device);
    if (isDefault) audio_.setDefaultOutputDevice(id);
    // Runs the device-change work the simulated system queued, so that the controller has seen the
    // device before the test goes on.
    executor_.runUntilIdle();
}

void ViewFixture::removeDevice(const QString& uid) {
    // An unknown uid changes nothing, but queued work still runs.
    if (auto id = audio_.deviceWithUID(uid.toStdString())) audio_.removeDevice(*id);
    executor_.runUntilIdle();
}

bool ViewFixture::feedLevel(int pid, double amplitude, int periods) {
    const auto process = processes_.find(pid);
    if (process == processes_.end()) return false;
    // The tap of the process, then the aggregate device that plays it.
    std::string tapUUID;
    // Every tap is checked and no loop break is taken, so when several taps list the process the
    // last one found wins.
    for (platform::AudioObjectID tap : audio_.taps()) {
        const auto description = audio_.tapDescription(tap);
        if (!description) continue;
        const auto& listed = description->processes;
        if (std::find(listed.begin(), listed.end(), process->second) != listed.end()) tapUUID = description->uuid;
    }
    if (tapUUID.empty()) return false;
    int calls = 0;
    for (platform::AudioObjectID device : audio_.aggregateDevices()) {
        const auto description = audio_.aggregateDescription(device);
        if (!description) continue;
        const auto& taps = description->tapUIDs;
        // Only aggregate devices built on that tap are rendered; each gets the same input.
        if (std::find(taps.begin(), taps.end(), tapUUID) == taps.end()) continue;
        constexpr std::uint32_t frames = 512;
        platform::AudioBufferListStorage in(1, 2, frames);
        // The first buffer's 2 × 512 = 1024 samples all take the amplitude, so a level of 0.5
        // plays a steady 0.5 on both channels.
        std::fill(in.samples(0), in.samples(0) + 2 * frames, static_cast<float>(amplitude));
        platform::AudioBufferListStorage out(1, 2, frames);
        // Render's returns are summed over every period and device; a total of zero makes the call
        // return false even when a tap was found.
        for (int period = 0; period < periods; ++period) calls += audio_.render(device, in.list(), out.list());
    }
    // The tick comes after rendering so the level loop reads what was just played.
    levelTick();
    executor_.runUntilIdle();
    return calls > 0;
}

double ViewFixture::deviceVolume(const QString& uid) {
    const auto id = audio_.deviceWithUID(uid.toStdString());
    if (!id) return -1;
    // Reads element 0 of the device; a failed read, like an unknown uid, gives -1.
    const auto volume = audio_.volumeScalar(*id, 0);
    return volume ? volume.value : -1;
}

std::shared_ptr<settings::InMemoryKeyValueStore> ViewFixture::viewTestSettings() {
    // A function-local static: one store for the whole test process, shared by every fixture and
    // kept across tests until resetSettings clears it.
    static const auto settings = std::make_shared<settings::InMemoryKeyValueStore>();
    return settings;
}

void ViewFixture::resetSettings() {
    viewTestSettings()->clear();
    // The theme reads its choice again.
    ThemeManager::shared().useStore(viewTestSettings());
}

bool ViewFixture::render(QObject* target, int timeout) {
    auto* window = qobject_cast<QQuickWindow*>(target);
    // An item's window takes precedence; for a target that is neither a window nor an item the
    // window stays null.
    if (auto* item = qobject_cast<QQuickItem*>(target)) window = item->window();
    if (!window) return false;
    // Both signals come from the render thread, whose handler may still run after the wait: the
    // flags it sets live as long as it needs them. A frame already on its way when the call came
    // may have been synchronised before the latest changes: only one synchronised after it counts.
    struct Progress {
        std::atomic_bool synchronised = false;
        std::atomic_bool swapped = false;
    };
    // The flags are held through a shared pointer that each handler captures by value, so a
    // handler that fires after this method returns still writes to live memory.
    const auto progress = std::make_shared<Progress>();
    const auto sync = connect(
        window, &QQuickWindow::afterSynchronizing, window, [progress] { progress->synchronised = true; },
        Qt::DirectConnection);
    const auto swap = connect(
        window, &QQuickWindow::frameSwapped, window,
        [progress] {
            // A swap counts only once a synchronisation has been seen since the connections were
            // made, which rules out a frame already in flight.
            if (progress->synchronised) progress->swapped = true;
        },
        Qt::DirectConnection);
    window->update();
    // Processes events until the flag is set or `timeout` milliseconds pass; a new frame usually
    // arrives long before the limit.
    const bool drawn = QTest::qWaitFor([&progress] { return progress->swapped.load(); }, timeout);
    disconnect(sync);
    disconnect(swap);
    return drawn;
}

namespace {

// A window is grabbed whole; an item is cut from a grab of its whole window.
QImage grab(QObject* target) {
    if (auto* window = qobject_cast<QQuickWindow*>(target)) return window->grabWindow();
    auto* item = qobject_cast<QQuickItem*>(target);
    if (!item || !item->window()) return {};
    const QImage whole = item->window()->grabWindow();
    const qreal ratio = whole.devicePixelRatio();
    const QRectF area = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    // Scene coordinates are scaled to the picture's pixels: an item at (10, 20) of 30 × 40 in a
    // window with ratio 2 becomes the rectangle (20, 40) of 60 × 80; toAlignedRect rounds a
    // fractional edge outward.
    return whole.copy(QRectF(area.topLeft() * ratio, area.size() * ratio).toAlignedRect());
}

}  // namespace

QString ViewFixture::saveImage(QObject* target, const QString& name) {
    const QImage image = grab(target);
    if (image.isNull()) return {};
    // Creates the image folder if missing; the .png suffix makes QImage save as PNG.
    QDir().mkpath(imageFolder());
    const QString path = QDir(imageFolder()).filePath(name + ".png");
    return image.save(path) ? path : QString();
}

QColor ViewFixture::pixel(QObject* window, int x, int y) {
    auto* quickWindow = qobject_cast<QQuickWindow*>(window);
    if (!quickWindow) return {};
    const QImage image = quickWindow->grabWindow();
    const qreal ratio = image.devicePixelRatio();
    // Window coordinates are scaled by the device pixel ratio: (5, 7) at ratio 2 reads the
    // picture's pixel (10, 14).
    return image.pixelColor(static_cast<int>(x * ratio), static_cast<int>(y * ratio));
}

QVariantList ViewFixture::pixels(QObject* item, const QRectF& area) {
    const QImage image = grab(item);
    // Each colour becomes an object of the test's script: a test that looks at a few lines of a
    // large item asks for those only.
    const QRect part = area.isNull() ? image.rect() : area.toRect().intersected(image.rect());
    QVariantList colours;
    colours.reserve(part.width() * part.height());
    for (int y = part.top(); y <= part.bottom(); ++y)
        for (int x = part.left(); x <= part.right(); ++x) colours.append(image.pixelColor(x, y));
    return colours;
}

QString ViewFixture::pictureDigest(QObject* item) {
    // Converting to one format makes equal pixels hash alike whatever format the grab came in; a
    // null grab stays null.
    const QImage image = grab(item).convertToFormat(QImage::Format_ARGB32);
    if (image.isNull()) return {};
    QCryptographicHash hash(QCryptographicHash::Sha1);
    for (int y = 0; y < image.height(); ++y)
        hash.addData(QByteArrayView(reinterpret_cast<const char*>(image.constScanLine(y)), image.width() * 4));
    return QString::fromLatin1(hash.result().toHex());
}

QVariantList ViewFixture::lastPainted(QObject* target) const {
    auto* window = qobject_cast<QQuickWindow*>(target);
    if (auto* item = qobject_cast<QQuickItem*>(target)) window = item->window();
    if (!window) return {};
    // Reaches the window's private renderer; the cast fails, and the list stays empty, under any
    // renderer other than the software one.
    const auto* renderer = dynamic_cast<const QSGSoftwareRenderer*>(QQuickWindowPrivate::get(window)->renderer);
    if (!renderer) return {};
    QVariantList rects;
    for (const QRect& rect : renderer->flushRegion()) rects.append(QRectF(rect));
    return rects;
}

QString ViewFixture::accessibleName(QObject* item) const {
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(item);
    // Strips the directional isolate marks U+2068 and U+2069 from the name; no interface gives an
    // empty string.
    return face ? face->text(QAccessible::Name).remove(QChar(0x2068)).remove(QChar(0x2069)) : QString();
}

QVariantMap ViewFixture::screenReaderView(QObject* item) const {
    // A screen reader's bridge turns accessibility on; controls then answer for themselves.
    QAccessible::setActive(true);
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(item);
    if (!face) return {};
    const QAccessible::State state = face->state();
    QVariantMap view{
        {QStringLiteral("role"), QString::fromLatin1(QMetaEnum::fromType<QAccessible::Role>().valueToKey(face->role()))},
        {QStringLiteral("name"), face->text(QAccessible::Name)},
        {QStringLiteral("checkable"), bool(state.checkable)},
        {QStringLiteral("checked"), bool(state.checked)},
        {QStringLiteral("disabled"), bool(state.disabled)},
    };
    // Only controls with a value expose this interface; others have no value fields.
    if (QAccessibleValueInterface* value = face->valueInterface()) {
        view.insert(QStringLiteral("value"), value->currentValue());
        view.insert(QStringLiteral("minimum"), value->minimumValue());
        view.insert(QStringLiteral("maximum"), value->maximumValue());
        view.insert(QStringLiteral("step"), value->minimumStepSize());
    }
    return view;
}

bool ViewFixture::setValueAsScreenReader(QObject* item, double value) const {
    QAccessible::setActive(true);
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(item);
    QAccessibleValueInterface* values = face ? face->valueInterface() : nullptr;
    if (!values) return false;
    // Goes through the accessibility interface, as a screen reader's request would, not through
    // the item's own property.
    values->setCurrentValue(value);
    return true;
}

QString ViewFixture::nativeTitle(QWindow* window) const {
    // The interface is null outside X11, so on other platforms these methods return empty or false
    // and do nothing.
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!window || !x11) return {};
    xcb_connection_t* connection = x11->connection();
    const char name[] = "_NET_WM_NAME";
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, sizeof name - 1, name), nullptr);
    if (!atom) return {};
    const auto id = static_cast<xcb_window_t>(window->winId());
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, id, atom->atom, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024), nullptr);
    std::free(atom);
    if (!reply) return {};
    const QString title =
        QString::fromUtf8(static_cast<const char*>(xcb_get_property_value(reply)), xcb_get_property_value_length(reply));
    std::free(reply);
    return title;
}

void ViewFixture::moveNatively(QWindow* window, int x, int y) const {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!window || !x11) return;
    const uint32_t place[] = {static_cast<uint32_t>(x), static_cast<uint32_t>(y)};
    xcb_configure_window(x11->connection(), static_cast<xcb_window_t>(window->winId()),
                         XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, place);
    // Flushes so the request reaches the server before returning; the call does not wait for the
    // window to move.
    xcb_flush(x11->connection());
}

bool ViewFixture::asksForItsPlace(QWindow* window) const {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!window || !x11) return false;
    xcb_connection_t* connection = x11->connection();
    const auto id = static_cast<xcb_window_t>(window->winId());
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, id, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 0, 18), nullptr);
    if (!reply) return false;
    // The hints' first word holds their flags: USPosition (1) and PPosition (4) say a place is given.
    const bool placed = xcb_get_property_value_length(reply) >= 4 &&
                        (*static_cast<const uint32_t*>(xcb_get_property_value(reply)) & (1u | 4u)) != 0;
    std::free(reply);
    return placed;
}

}  // namespace tessaphone::app::testing
