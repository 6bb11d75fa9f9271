#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace tessaphone::app {

// Paces the waveform indicator: fed every display frame, it moves `time` (the time the bars are
// drawn for) at most 15 times a second.
//
//   FrameListener { onFrame: (time) => pacer.frame(time) }
class WaveformPacer : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double time READ time NOTIFY timeChanged)
    // How many times `time` moved (tests count redraws with it).
    Q_PROPERTY(int updates READ updates NOTIFY timeChanged)
    // The pace to ask of the frame ticker, in milliseconds, when nothing else needs its frames: a
    // little over the shortest interval between redraws, so that a tick that comes a little early
    // still redraws.
    Q_PROPERTY(int frameInterval READ frameInterval CONSTANT)

public:
    using QObject::QObject;

    double time() const { return time_; }
    int updates() const { return updates_; }
    static constexpr int frameInterval() { return 70; }
    // A display frame at `now` seconds.
    Q_INVOKABLE void frame(double now);

signals:
    void timeChanged();

private:
    double time_ = 0;
    std::optional<double> lastDrawn_;
    int updates_ = 0;
};

}  // namespace tessaphone::app
