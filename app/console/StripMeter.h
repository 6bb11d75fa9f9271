#pragma once

#include "MeterDrawing.h"
#include "ui/FrameClient.h"
#include "ui/MeterBallistics.h"
#include "ui/MeterShape.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace tessaphone::app {

class MeterBank;

// The level meter of one mixer strip: a dB scale, a wide peak bar, a narrow RMS bar and a
// peak-hold line. Each frame of the shared ticker (advance) runs the ballistics toward `peak` and
// `rms` on the state the bank keeps for `pid`, and redraws only when a bar or the hold line moved
// by a device pixel or changed colour. The scale and the empty tracks are a picture drawn once per
// size and theme; the lit parts are scene-graph shapes (in software over an opaque picture of what
// lies beneath them, see `beneath`). While the meter is idle it asks for slow
// frames (`slow`); once nothing it shows could move without a new level it rests (`resting`) and
// needs no frames at all until its inputs change. A FrameListener drives it (its `target`).
class StripMeter : public QQuickItem, public FrameClient {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(tessaphone::app::MeterBank* bank READ bank WRITE setBank NOTIFY bankChanged)
    Q_PROPERTY(int pid READ pid WRITE setPid NOTIFY pidChanged)
    Q_PROPERTY(double peak READ peak WRITE setPeak NOTIFY peakChanged)
    Q_PROPERTY(double rms READ rms WRITE setRms NOTIFY rmsChanged)
    Q_PROPERTY(bool muted READ muted WRITE setMuted NOTIFY mutedChanged)
    Q_PROPERTY(bool recording READ recording WRITE setRecording NOTIFY recordingChanged)
    // The colours painted beneath the meter where its bars are, bottom first, the first of them
    // opaque (the window's, then a strip's). Given them, a meter drawn in software paints them
    // itself under its bars, and the renderer leaves the nodes beneath unpainted there at every
    // frame the bars move. Without them (or not beginning with an opaque colour) it does not.
    Q_PROPERTY(QVariantList beneath READ beneath WRITE setBeneath NOTIFY beneathChanged)
    // The meter paints what lies beneath its bars (see `beneath`) as it is drawn now.
    Q_PROPERTY(bool coversBeneath READ coversBeneath)
    Q_PROPERTY(bool slow READ slow NOTIFY slowChanged)
    Q_PROPERTY(bool resting READ resting NOTIFY restingChanged)
    Q_PROPERTY(double smoothLevel READ smoothLevel NOTIFY levelsChanged)
    Q_PROPERTY(double smoothRms READ smoothRms NOTIFY levelsChanged)
    Q_PROPERTY(double peakLevel READ peakLevel NOTIFY levelsChanged)
    // How many redraws the meter asked for (tests count the frames it skipped).
    Q_PROPERTY(int redraws READ redraws NOTIFY levelsChanged)

public:
    explicit StripMeter(QQuickItem* parent = nullptr);

    MeterBank* bank() const { return bank_; }
    void setBank(MeterBank* bank);
    int pid() const { return pid_; }
    void setPid(int pid);
    double peak() const { return peak_; }
    void setPeak(double peak);
    double rms() const { return rms_; }
    void setRms(double rms);
    bool muted() const { return muted_; }
    void setMuted(bool muted);
    bool recording() const { return recording_; }
    void setRecording(bool recording);
    QVariantList beneath() const;
    void setBeneath(const QVariantList& colours);
    bool coversBeneath() const;
    bool slow() const;
    bool resting() const { return resting_; }
    double smoothLevel() const;
    double smoothRms() const;
    double peakLevel() const;
    int redraws() const { return redraws_; }

    // The meter is shown (again) at monotonic time `time`: timing starts afresh, values stay.
    void restart(double time);
    // One frame at monotonic time `time`.
    void advance(double time);
    void restartFrames(double time) override { restart(time); }
    void advanceFrame(double time) override { advance(time); }

    // The lit parts as they are now (what the next redraw shows).
    MeterShapes levelShapes() const;

signals:
    void bankChanged();
    void pidChanged();
    void peakChanged();
    void rmsChanged();
    void mutedChanged();
    void recordingChanged();
    void beneathChanged();
    void slowChanged();
    void restingChanged();
    void levelsChanged();

protected:
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData*) override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

private:
    const MeterState* current() const;
    MeterPicture picture() const;
    qreal pixelRatio() const;
    void redrawIfMoved();
    void updateResting();
    QImage backdrop(qreal pixelRatio) const;
    QRectF coverArea() const;
    QImage coverPicture(const QRectF& area, qreal pixelRatio) const;

    QPointer<MeterBank> bank_;
    // Used until a bank is set.
    MeterState ownState_;
    int pid_ = -1;
    double peak_ = 0;
    double rms_ = 0;
    bool muted_ = false;
    bool recording_ = false;
    bool wasSlow_ = false;
    bool resting_ = true;
    int redraws_ = 0;
    // The scale and empty tracks are drawn again only when the size, the pixel ratio or the theme
    // changes.
    bool backdropStale_ = true;
    QImage backdrop_;
    QList<QColor> beneath_;
    bool coverStale_ = true;
    // What the last redraw asked for showed, in device pixels and colour bands.
    MeterPixels drawn_;
};

}  // namespace tessaphone::app
