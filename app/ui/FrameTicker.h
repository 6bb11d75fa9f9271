#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

namespace tessaphone::app {

// The one display clock of the meters: about 60 frames a second, running only while some
// FrameListener is active. Tests switch it to manual and step it by hand, so that meter
// ballistics are checked frame by frame without waiting.
class FrameTicker final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    Q_PROPERTY(bool manual READ manual WRITE setManual NOTIFY manualChanged)
    Q_PROPERTY(bool running READ running NOTIFY runningChanged)
    Q_PROPERTY(double time READ time NOTIFY frame)

public:
    static constexpr int intervalMs = 16;

    static FrameTicker& shared();
    static FrameTicker* create(QQmlEngine*, QJSEngine*);

    // Manual: the timer never runs; step() makes the frames.
    bool manual() const { return manual_; }
    void setManual(bool manual);
    // Whether the timer runs (some listener is active and the ticker is not manual).
    bool running() const { return timer_.isActive(); }
    // Seconds on the ticker's own monotonic clock at the last frame.
    double time() const { return time_; }

    // Advances the clock by `seconds` and sends one frame (manual mode, tests).
    Q_INVOKABLE void step(double seconds);

    // Kept by FrameListener: the number of active listeners.
    void addListener();
    void removeListener();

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
    bool manual_ = false;
};

}  // namespace tessaphone::app
