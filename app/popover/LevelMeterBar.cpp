/*
 * The meter bar as a scene-graph item. Its level comes either from setLevel or, once a smoother is
 * set, from the smoother's smoothLevelChanged signal. setLevel always emits levelChanged, for the
 * QML bindings on showsFill and tipColor. It calls redraw only when drawnPixels (the fill's end in
 * device pixels plus the tip's tint band) differs from drawn_, the value recorded at the last
 * redraw. updatePaintNode then rebuilds the full shape list through shapes().
 */
#include "LevelMeterBar.h"

#include <QQuickWindow>

#include "VolumeLine.h"
#include "ui/MeterShapesNode.h"
#include "ui/ThemePalette.h"

#include <cmath>

namespace tessaphone::app {

namespace {

QColor white(double opacity) { return withAlpha(Qt::white, opacity); }

// A soft halo of `radius` around `rect`: concentric capsules, fainter outward.
void glow(MeterShapes& shapes, const QRectF& rect, const QColor& color, double radius) {
    const int rings = static_cast<int>(radius);
    for (int ring = rings; ring >= 1; --ring) {
        const double spread = ring;
        // With radius 4 the rings get opacities from (1 − 0.5/4)/4 × 1.6 = 0.35 for the innermost
        // down to (1 − 3.5/4)/4 × 1.6 = 0.05 for the outermost.
        const double opacity = (1.0 - (spread - 0.5) / radius) / rings * 1.6;
        shapes.push_back(MeterShape::capsule(rect.adjusted(-spread, -spread, spread, spread), withAlpha(color, opacity)));
    }
}

}  // namespace

LevelMeterBar::LevelMeterBar(QQuickItem* parent) : QQuickItem(parent) {
    setFlag(ItemHasContents, true);
    // Any appearance change can alter showsFill or tipColor, so it also emits levelChanged, and it
    // redraws without the pixel check.
    connect(this, &LevelMeterBar::appearanceChanged, this, [this] {
        emit levelChanged();
        redraw();
    });
}

void LevelMeterBar::setLevel(double level) {
    if (level == level_) return;
    level_ = level;
    emit levelChanged();
    // Example: with an 100-wide bar at ratio 2, level 0.500 gives 100 px and 0.502 gives 100.4 →
    // 100, so no redraw; 0.503 gives 100.6 → 101, so a redraw.
    if (drawnPixels() != drawn_) redraw();
}

void LevelMeterBar::setSmoother(LevelMeterSmoother* smoother) {
    if (smoother == smoother_) return;
    // Disconnecting an empty connection does nothing, so the first smoother needs no special case.
    disconnect(following_);
    smoother_ = smoother;
    if (smoother_) {
        following_ = connect(smoother_, &LevelMeterSmoother::smoothLevelChanged, this,
                             [this] { setLevel(smoother_->smoothLevel()); });
        // The bar takes the smoother's current level at once, instead of waiting for its next
        // change.
        setLevel(smoother_->smoothLevel());
    }
    emit smootherChanged();
}

void LevelMeterBar::redraw() {
    // The recorded pixel pair becomes the baseline that later setLevel calls compare against.
    drawn_ = drawnPixels();
    ++redraws_;
    update();
}

void LevelMeterBar::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // A move alone changes no shape; a size change alters the bar's width, so it redraws.
    if (newGeometry.size() != oldGeometry.size()) redraw();
}

bool LevelMeterBar::showsFill() const { return meterShowsFill(level_, muted_); }

QColor LevelMeterBar::tipColor() const {
    if (recording_) return recordingColor_;
    switch (meterTipTint(level_)) {
    case RowTint::red: return highColor_;
    case RowTint::boostAmber: return amberColor_;
    default: return lowColor_;
    }
}

std::pair<int, int> LevelMeterBar::drawnPixels() const {
    if (!showsFill()) return {-1, 0};
    // Before the item is in a window, the ratio is taken as 1.
    const double ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    const double w = width() - 2 * bleed_;
    // The tint is part of the pair, so crossing 0.6 or 0.85 forces a redraw even when the fill's
    // end stays on the same pixel.
    return {static_cast<int>(std::lround(w * level_ * ratio)), static_cast<int>(meterTipTint(level_))};
}

MeterShapes LevelMeterBar::shapes() const {
    MeterShapes shapes;
    const double w = width() - 2 * bleed_;
    const double h = height() - 2 * bleed_;
    // The negated comparisons also reject NaN sizes, and they return an empty list when the bleed
    // leaves no room.
    if (!(w > 0) || !(h > 0)) return shapes;
    const QPointF origin(bleed_, bleed_);

    const QRectF track(origin, QSizeF(w, h));
    shapes.push_back(MeterShape::capsule(track, white(0.04)));
    shapes.push_back(MeterShape::capsuleOutline(track.adjusted(0.25, 0.25, -0.25, -0.25), white(0.06), 0.5));
    // The track is drawn even without a fill, for example while muted or silent.
    if (!showsFill()) return shapes;

    const double f = w * level_;
    const QColor tip = tipColor();
    const QRectF fillRect(origin, QSizeF(f, h));
    glow(shapes, fillRect, withAlpha(tip, 0.3), 4);
    if (recording_) {
        shapes.push_back(MeterShape::capsule(
            fillRect, true,
            {{0.0, withAlpha(recordingColor_, 0.7)}, {0.5, withAlpha(recordingColor_, 0.9)}, {1.0, recordingColor_}}));
    } else {
        shapes.push_back(MeterShape::capsule(fillRect, true, {{0.0, lowColor_}, {0.5, middleColor_}, {1.0, highColor_}}));
    }

    // The gloss is a band 45% of the bar's height, starting 27.5% down, so it sits centred
    // vertically.
    const QRectF gloss(origin + QPointF(0, h * 0.275), QSizeF(f, h * 0.45));
    shapes.push_back(MeterShape::capsule(gloss, false, {{0.0, white(0.2)}, {1.0, white(0)}}));

    // The tip is 6 wide and centred on the fill's end, so it reaches 3 past that end.
    const QRectF tipRect(origin + QPointF(f - 3, 0), QSizeF(6, h));
    glow(shapes, tipRect, withAlpha(tip, 0.6), 5);
    shapes.push_back(
        MeterShape::capsule(tipRect, false, {{0.0, withAlpha(tip, 0.8)}, {0.5, white(0.5)}, {1.0, withAlpha(tip, 0.6)}}));
    return shapes;
}

QSGNode* LevelMeterBar::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
    return updateMeterShapesNode(old, this, shapes());
}

}  // namespace tessaphone::app
