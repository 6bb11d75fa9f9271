#pragma once

#include "control/MixerViewModel.h"
#include "platform/Log.h"
#include "platform/VirtualClock.h"
#include "platform/VirtualExecutor.h"
#include "platform/sim/SimulatedAudioSystem.h"
#include "settings/InMemoryKeyValueStore.h"

#include <QColor>
#include <QObject>
#include <QRectF>
#include <QString>
#include <QTemporaryDir>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>

#include <map>
#include <memory>

class QWindow;

namespace tessaphone::app::testing {

// What every view test stands on, known to QML as the singleton Fixture of Tessaphone.Testing:
// the one controller on the simulated audio system and virtual time, with no timers and no hot
// keys, settings in memory, animations at zero duration and the meters' ticker stepped by hand.
class ViewFixture final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString imageFolder READ imageFolder CONSTANT)
    // A folder of this test program's own for the files a test makes (recordings), removed when the
    // program ends, so that groups running side by side never write the same file.
    Q_PROPERTY(QUrl scratchFolder READ scratchFolder CONSTANT)

public:
    ViewFixture();
    ~ViewFixture() override;

    control::MixerViewModel& mixer() { return *mixer_; }
    QString imageFolder() const;
    QUrl scratchFolder() const;

    // Runs the controller's work that is due now (virtual time stands still).
    Q_INVOKABLE void settle();
    // Runs one tick of the controller's level loop.
    Q_INVOKABLE void levelTick();
    // Moves virtual time on by `seconds`, running what falls due.
    Q_INVOKABLE void advance(double seconds);
    // Lists applications as a discovery result would: each entry {pid, name, bundle, playing}.
    Q_INVOKABLE void listApps(const QVariantList& apps);
    // Adds an output device to the simulated system (the default output when `isDefault`).
    Q_INVOKABLE void addDevice(const QString& uid, const QString& name, const QString& manufacturer, bool isDefault);
    // Unplugs a device added before.
    Q_INVOKABLE void removeDevice(const QString& uid);
    // Plays `periods` periods of a steady `amplitude` through the tap of `pid` and runs one level
    // tick, so that the controller publishes that level. False when `pid` has no running tap.
    Q_INVOKABLE bool feedLevel(int pid, double amplitude, int periods = 1);
    // Every role of the row of `pid` in the controller's applications model, by role name; empty
    // when the application is not listed.
    Q_INVOKABLE QVariantMap appRow(int pid) const;
    // From now on notes the value of role `roleName` of the row of `pid` at each change of the
    // applications model that names that role; takeRoleChanges returns the values and stops.
    Q_INVOKABLE void watchRole(int pid, const QString& roleName);
    Q_INVOKABLE QVariantList takeRoleChanges();
    // The settings the controller keeps for `pid`, by name (volume, balance, eq, compressor,
    // limiterEnabled, normalizationEnabled, stereoWidth, crossfeedAmount, noiseGateEnabled,
    // noiseGateThreshold, outputDeviceUID); a setting it keeps none of is left out.
    Q_INVOKABLE QVariantMap storedSettings(int pid) const;
    // What the settings store holds under `key` (the saved JSON of "…appSettings", "…audioProfiles");
    // empty when nothing.
    Q_INVOKABLE QString storedText(const QString& key) const;
    // The main volume of the simulated output `uid`; -1 when it cannot be read.
    Q_INVOKABLE double deviceVolume(const QString& uid);
    // Forgets every stored setting (the theme choice included) for the next test.
    Q_INVOKABLE void resetSettings();
    // The settings of the views' test process, as the user's settings are the program's: the
    // controller, the theme and the introduction's flag keep theirs here.
    static std::shared_ptr<settings::InMemoryKeyValueStore> viewTestSettings();
    // Asks the window of `target` (a window or an item) for a frame and waits until a frame that
    // holds every change made before the call is on screen; false when none is within `timeout`
    // milliseconds. Unlike Qt Quick Test's waitForRendering, it does not wait out its whole
    // limit when nothing has changed since the last frame.
    Q_INVOKABLE bool render(QObject* target, int timeout = 30000);
    // Saves what `target` (a window or an item) shows as <imageFolder>/<name>.png and returns
    // the file's path; empty when nothing could be grabbed or saved.
    Q_INVOKABLE QString saveImage(QObject* target, const QString& name);
    // The colour of one pixel of `window`'s picture, at window coordinates.
    Q_INVOKABLE QColor pixel(QObject* window, int x, int y);
    // Every pixel's colour of what `item` shows, row by row, from one picture of its window; only
    // those inside `area` (in the picture's pixels from the item's top left) when given. Empty
    // when nothing could be grabbed.
    Q_INVOKABLE QVariantList pixels(QObject* item, const QRectF& area = {});
    // A digest of what `item` shows (from one picture of its window): two pictures are the same
    // when their digests are; empty when nothing could be grabbed.
    Q_INVOKABLE QString pictureDigest(QObject* item);
    // The rectangles (window coordinates) that Qt Quick's software renderer painted in the last
    // frame of the window of `target` (a window or an item); empty under any other renderer.
    Q_INVOKABLE QVariantList lastPainted(QObject* target) const;
    // The name a screen reader speaks for `item`, through the accessibility interface: without the
    // marks that isolate a name from outside (U+2068, U+2069), which are not spoken;
    // screenReaderView gives the name with them.
    Q_INVOKABLE QString accessibleName(QObject* item) const;
    // What a screen reader reads of `item` through the accessibility interface, with accessibility
    // turned on as a screen reader turns it on: { role (the QAccessible::Role name), name,
    // checkable, checked, disabled } and, where it has a value, { value, minimum, maximum, step }.
    Q_INVOKABLE QVariantMap screenReaderView(QObject* item) const;
    // Sets the value of `item` as a screen reader does; false when it has no value to set.
    Q_INVOKABLE bool setValueAsScreenReader(QObject* item, double value) const;
    // The title the X server holds for the window (_NET_WM_NAME): what the desktop shows.
    Q_INVOKABLE QString nativeTitle(QWindow* window) const;
    // Moves the window on the X server, from outside Qt, as a window manager does when the user
    // drags it.
    Q_INVOKABLE void moveNatively(QWindow* window, int x, int y) const;
    // Whether the window tells the window manager where it wants to be (a position in its
    // WM_NORMAL_HINTS, set by the program or the user): a window manager places a window without
    // one anew each time it is shown.
    Q_INVOKABLE bool asksForItsPlace(QWindow* window) const;

private:
    // Discovery over the simulated system, except that the next discovery after a listing finds
    // that listing.
    class ListedDiscovery;

    QTemporaryDir scratch_;
    platform::VirtualExecutor executor_;
    platform::VirtualClock clock_{executor_};
    platform::SimulatedAudioSystem audio_{executor_};
    std::shared_ptr<ListedDiscovery> discovery_;
    std::unique_ptr<control::MixerViewModel> mixer_;
    QMetaObject::Connection roleWatch_;
    QVariantList roleChanges_;
    // The simulated process object of each listed pid.
    std::map<int, platform::AudioObjectID> processes_;
};

}  // namespace tessaphone::app::testing
