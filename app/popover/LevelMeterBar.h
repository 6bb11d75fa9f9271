#pragma once

#include "LevelMeterSmoother.h"
#include "ui/MeterShape.h"

#include <QColor>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace tessaphone::app {

// The row meter's bar: track, and above the silence level a gradient fill with its glow, a gloss
// and a glowing tip, drawn as scene-graph shapes. A new level redraws only when the fill's end
// moved by a device pixel or the tip changed colour. The bar is barWidth × barHeight; the item
// reaches `bleed` further on every side so that the glows are not cut off.
class LevelMeterBar : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double level READ level WRITE setLevel NOTIFY levelChanged)
    // Where the level comes from at each frame, in place of writes of `level`: a call, no binding.
    Q_PROPERTY(tessaphone::app::LevelMeterSmoother* smoother READ smoother WRITE setSmoother NOTIFY smootherChanged)
    Q_PROPERTY(bool muted MEMBER muted_ NOTIFY appearanceChanged)
    Q_PROPERTY(bool recording MEMBER recording_ NOTIFY appearanceChanged)
    Q_PROPERTY(double bleed MEMBER bleed_ NOTIFY appearanceChanged)
    Q_PROPERTY(QColor lowColor MEMBER lowColor_ NOTIFY appearanceChanged)
    Q_PROPERTY(QColor middleColor MEMBER middleColor_ NOTIFY appearanceChanged)
    Q_PROPERTY(QColor highColor MEMBER highColor_ NOTIFY appearanceChanged)
    Q_PROPERTY(QColor amberColor MEMBER amberColor_ NOTIFY appearanceChanged)
    Q_PROPERTY(QColor recordingColor MEMBER recordingColor_ NOTIFY appearanceChanged)
    Q_PROPERTY(bool showsFill READ showsFill NOTIFY levelChanged)
    Q_PROPERTY(QColor tipColor READ tipColor NOTIFY levelChanged)
    // How many redraws the bar asked for (tests count the frames it skipped).
    Q_PROPERTY(int redraws READ redraws NOTIFY levelChanged)

public:
    explicit LevelMeterBar(QQuickItem* parent = nullptr);

    double level() const { return level_; }
    void setLevel(double level);
    LevelMeterSmoother* smoother() const { return smoother_.data(); }
    void setSmoother(LevelMeterSmoother* smoother);
    bool showsFill() const;
    QColor tipColor() const;
    int redraws() const { return redraws_; }

    // The bar as it is now.
    MeterShapes shapes() const;

signals:
    void levelChanged();
    void appearanceChanged();
    void smootherChanged();

protected:
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData*) override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

private:
    // The fill's end in device pixels (−1 without a fill) and the tip's colour band: as asked for
    // at the last redraw (drawn_), or as the level is now.
    std::pair<int, int> drawnPixels() const;
    void redraw();

    double level_ = 0;
    bool muted_ = false;
    bool recording_ = false;
    double bleed_ = 0;
    QColor lowColor_;
    QColor middleColor_;
    QColor highColor_;
    QColor amberColor_;
    QColor recordingColor_;
    int redraws_ = 0;
    std::pair<int, int> drawn_{-1, 0};
    QPointer<LevelMeterSmoother> smoother_;
    QMetaObject::Connection following_;
};

}  // namespace tessaphone::app
