#pragma once

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include "PopoverAppList.h"

#include "ui/FrameClient.h"
#include "ui/MeterBallistics.h"

namespace tessaphone::app {

// The row meter's smoothing for QML: the view starts it when the meter comes on screen and ticks
// it from the shared frame ticker with the ticker's monotonic time, toward `peak` (0 while
// `muted`). The ticker's time is that of its last frame, which may be long past when this meter
// is the one that starts it; so the meter starts at its first frame, one frame interval before
// it. Once the level is 0 with nothing to rise toward the meter rests: it needs no frames until
// `peak` or `muted` changes. With `levels` and `pid` set, the peak is that process's in the list,
// handed over by the list at each level tick with no script in between.
class LevelMeterSmoother : public QObject, public FrameClient {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double peak READ peak WRITE setPeak NOTIFY peakChanged)
    Q_PROPERTY(bool muted READ muted WRITE setMuted NOTIFY mutedChanged)
    Q_PROPERTY(double smoothLevel READ smoothLevel NOTIFY smoothLevelChanged)
    Q_PROPERTY(bool resting READ resting NOTIFY restingChanged)
    Q_PROPERTY(tessaphone::app::PopoverAppList* levels READ levels WRITE setLevels NOTIFY levelsChanged)
    Q_PROPERTY(int pid READ pid WRITE setPID NOTIFY pidChanged)

public:
    using QObject::QObject;
    ~LevelMeterSmoother() override;

    double peak() const { return peak_; }
    void setPeak(double peak);
    bool muted() const { return muted_; }
    void setMuted(bool muted);
    double smoothLevel() const { return ballistics_.smoothLevel(); }
    bool resting() const { return resting_; }
    PopoverAppList* levels() const { return levels_.data(); }
    void setLevels(PopoverAppList* levels);
    int pid() const { return pid_; }
    void setPID(int pid);

    void start() { ballistics_.startAtNextFrame(); }
    // `now` in seconds on the ticker's monotonic clock.
    void tick(double now);
    // Driven by a FrameListener (its `target`).
    void restartFrames(double) override { start(); }
    void advanceFrame(double time) override { tick(time); }

signals:
    void peakChanged();
    void mutedChanged();
    void smoothLevelChanged();
    void restingChanged();
    void levelsChanged();
    void pidChanged();

private:
    void updateResting();
    // Watches the peak of pid in levels, once both are set.
    void watch();

    LevelMeterBallistics ballistics_;
    double peak_ = 0;
    bool muted_ = false;
    bool resting_ = true;
    QPointer<PopoverAppList> levels_;
    int pid_ = 0;
};

}  // namespace tessaphone::app
