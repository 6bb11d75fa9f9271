#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <map>

class QJSEngine;
class QQmlEngine;

namespace tessaphone::app {

// The one display clock of the meters: about 60 frames a second while some active FrameListener
// wants every frame, 10 a second while every active listener is slow (idle meters), at the
// quickest pace an active listener asks for in between, stopped while none is active. Tests
// switch it to manual and step it by hand, so that meter ballistics are checked frame by frame
// without waiting.
//
// While the level loop runs it sends its pulses (60 a second while a window is shown): the ticker
// then makes its frames on those pulses, right after the new levels, and its own timer only
// stands by, so that the main thread wakes once for both.
class FrameTicker final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    Q_PROPERTY(bool manual READ manual WRITE setManual NOTIFY manualChanged)
    Q_PROPERTY(bool running READ running NOTIFY runningChanged)
    Q_PROPERTY(double time READ time NOTIFY frame)
    Q_PROPERTY(int interval READ interval NOTIFY runningChanged)

public:
    static constexpr int intervalMs = 16;
    static constexpr int slowIntervalMs = 100;

    static FrameTicker& shared();
    static FrameTicker* create(QQmlEngine*, QJSEngine*);

    // Manual: the timer never runs; step() makes the frames.
    bool manual() const { return manual_; }
    void setManual(bool manual);
    // Whether the timer runs (some listener is active and the ticker is not manual).
    bool running() const { return pace_ != 0; }
    // Seconds on the ticker's own monotonic clock at the last frame.
    double time() const { return time_; }
    // Seconds on that clock now (in manual mode: the time of the last step).
    Q_INVOKABLE double now() const;
    // The pace the listeners ask for in milliseconds: the shortest interval an active listener
    // asks for (intervalMs for every frame, slowIntervalMs when slow), 0 with none (also in
    // manual mode).
    int interval() const;

    // Advances the clock by `seconds` and sends one frame (manual mode, tests).
    Q_INVOKABLE void step(double seconds);

    // A pulse of the outside clock: a frame now when the pace is every frame or a pace has gone
    // by (less a millisecond of timer jitter), and the own timer waits two paces, so that it fires
    // only when the pulses stop. Nothing while the ticker does not run.
    void pulse();

    // Kept by FrameListener: an active listener and the interval it asks for, in milliseconds.
    void addListener(int intervalMs);
    void removeListener(int intervalMs);

signals:
    void frame(double time);
    void manualChanged();
    void runningChanged();

private:
    FrameTicker();
    void update();
    void tick();
    void ownTimerFired();

    QTimer timer_;
    QElapsedTimer clock_;
    double time_ = 0;
    // Interval in milliseconds → how many active listeners ask for it.
    std::map<int, int> listeners_;
    // The pace the timer runs at; 0 while it is stopped.
    int pace_ = 0;
    bool manual_ = false;
};

}  // namespace tessaphone::app
