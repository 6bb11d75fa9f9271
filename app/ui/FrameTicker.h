#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

namespace tessaphone::app {

// The one display clock of the meters: about 60 frames a second while some active FrameListener
// wants every frame, 10 a second while every active listener is slow (idle meters), stopped while
// none is active. Tests switch it to manual and step it by hand, so that meter ballistics are
// checked frame by frame without waiting.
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
    bool running() const { return timer_.isActive(); }
    // Seconds on the ticker's own monotonic clock at the last frame.
    double time() const { return time_; }
    // Seconds on that clock now (in manual mode: the time of the last step).
    Q_INVOKABLE double now() const;
    // The pace the listeners ask for in milliseconds: intervalMs while any active listener is
    // fast, slowIntervalMs while all are slow, 0 with none (also in manual mode).
    int interval() const;

    // Advances the clock by `seconds` and sends one frame (manual mode, tests).
    Q_INVOKABLE void step(double seconds);

    // Kept by FrameListener: the number of active listeners, and how many of them are slow.
    void addListener(bool slow);
    void removeListener(bool slow);

signals:
    void frame(double time);
    void manualChanged();
    void runningChanged();

private:
    FrameTicker();
    void update();
    void tick();

    QTimer timer_;
    QElapsedTimer clock_;
    double time_ = 0;
    int listeners_ = 0;
    int slowListeners_ = 0;
    bool manual_ = false;
};

}  // namespace tessaphone::app
