#pragma once

#include "ui/MeterBallistics.h"
#include "MeterDrawing.h"

#include <QImage>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace tessaphone::control {
class MixerViewModel;
}

namespace tessaphone::app {

class MeterBank;

// The level meter of one mixer strip: a dB scale, a wide peak bar, a narrow RMS bar and a
// peak-hold line. Each frame of the shared ticker (advance) reads the controller's levels of
// `pid`, runs the ballistics on the state the bank keeps for it and repaints only when something
// shown changed. While the meter is idle it asks for slow frames (`slow`).
class StripMeter : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QObject* mixer READ mixer WRITE setMixer NOTIFY mixerChanged)
    Q_PROPERTY(tessaphone::app::MeterBank* bank READ bank WRITE setBank NOTIFY bankChanged)
    Q_PROPERTY(int pid READ pid WRITE setPid NOTIFY pidChanged)
    Q_PROPERTY(bool muted READ muted WRITE setMuted NOTIFY mutedChanged)
    Q_PROPERTY(bool recording READ recording WRITE setRecording NOTIFY recordingChanged)
    Q_PROPERTY(bool slow READ slow NOTIFY slowChanged)
    Q_PROPERTY(double smoothLevel READ smoothLevel NOTIFY levelsChanged)
    Q_PROPERTY(double smoothRms READ smoothRms NOTIFY levelsChanged)
    Q_PROPERTY(double peakLevel READ peakLevel NOTIFY levelsChanged)

public:
    explicit StripMeter(QQuickItem* parent = nullptr);

    QObject* mixer() const;
    void setMixer(QObject* mixer);
    MeterBank* bank() const { return bank_; }
    void setBank(MeterBank* bank);
    int pid() const { return pid_; }
    void setPid(int pid);
    bool muted() const { return muted_; }
    void setMuted(bool muted);
    bool recording() const { return recording_; }
    void setRecording(bool recording);
    bool slow() const;
    double smoothLevel() const;
    double smoothRms() const;
    double peakLevel() const;

    // The meter is shown (again) at monotonic time `time`: timing starts afresh, values stay.
    Q_INVOKABLE void restart(double time);
    // One frame at monotonic time `time`.
    Q_INVOKABLE void advance(double time);

    void paint(QPainter* painter) override;

signals:
    void mixerChanged();
    void bankChanged();
    void pidChanged();
    void mutedChanged();
    void recordingChanged();
    void slowChanged();
    void levelsChanged();

private:
    const MeterState* current() const;
    const QImage& backdrop(qreal pixelRatio);

    QPointer<control::MixerViewModel> mixer_;
    QPointer<MeterBank> bank_;
    // Used until a bank is set.
    MeterState ownState_;
    int pid_ = -1;
    bool muted_ = false;
    bool recording_ = false;
    bool wasSlow_ = false;
    // The scale and empty tracks, drawn again only when the size, the pixel ratio or the theme
    // changes.
    QImage backdrop_;
    bool backdropStale_ = true;
    // The values of the last repaint: a change smaller than a quarter pixel is not drawn.
    MeterPicture painted_;
};

}  // namespace tessaphone::app
