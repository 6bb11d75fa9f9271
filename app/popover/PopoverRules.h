#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace tessaphone::app {

// Where an application is listed in the mixer window.
enum class AppSection { playing = 0, recentlyActive = 1, idle = 2 };

// Seconds after its last audible level during which an application that no longer plays is
// listed as recently active (strictly less: exactly this long ago is idle).
inline constexpr double recentActivitySeconds = 60.0;

// A playing application is Playing whatever its activity; one active less than 60 s before
// `now` is Recently Active; any other (also one never active) is Idle. Times in seconds since
// the epoch.
AppSection appSection(bool isPlaying, std::optional<double> lastActive, double now);
// "Playing", "Recently Active", "Idle".
QString sectionTitle(AppSection section);

// The waveform indicator's bars (index 0…3): |sin(i × 1.5 + t × speed[i])| × 8 + 3 points, with
// the speeds 2.5, 3.2, 2.8 and 3.5 rad/s.
double waveformBarHeight(int index, double time);
// The indicator redraws at most 15 times a second: a frame at `now` is drawn when none was drawn
// yet or when 1/15 s has passed since the last one drawn.
inline constexpr double waveformMinimumInterval = 1.0 / 15.0;
bool waveformFrameDue(std::optional<double> lastDrawn, double now);

// The master row's speaker symbol for the controller's master volume, decided on the stored
// single-precision value: 0 muted, below 0.33 one wave, below 0.66 two, else three.
QString masterSpeakerSymbol(float volume);
// "0 apps", "1 app", "2 apps".
QString appCountText(long long count);

// The mixer window's rules for QML (singleton PopoverRules).
class PopoverRules final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    Q_INVOKABLE QString masterSpeakerSymbol(float volume) const { return app::masterSpeakerSymbol(volume); }
    Q_INVOKABLE QString appCountText(double count) const { return app::appCountText(static_cast<long long>(count)); }
    Q_INVOKABLE double waveformBarHeight(int index, double time) const { return app::waveformBarHeight(index, time); }
};

}  // namespace tessaphone::app
