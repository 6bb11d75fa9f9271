#include "LevelMeterBar.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include "VolumeLine.h"

namespace tessaphone::app {

namespace {

QColor withAlpha(QColor color, double opacity) {
    color.setAlphaF(static_cast<float>(color.alphaF() * opacity));
    return color;
}

QPainterPath capsule(const QRectF& rect) {
    QPainterPath path;
    const double radius = std::min(rect.width(), rect.height()) / 2;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

// A soft halo of `radius` around `rect`: concentric capsules, fainter outward.
void paintGlow(QPainter* painter, const QRectF& rect, const QColor& color, double radius) {
    const int rings = static_cast<int>(radius);
    for (int ring = rings; ring >= 1; --ring) {
        const double spread = ring;
        const double opacity = (1.0 - (spread - 0.5) / radius) / rings * 1.6;
        painter->fillPath(capsule(rect.adjusted(-spread, -spread, spread, spread)), withAlpha(color, opacity));
    }
}

}  // namespace

LevelMeterBar::LevelMeterBar(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    connect(this, &LevelMeterBar::appearanceChanged, this, [this] {
        emit levelChanged();
        update();
    });
}

void LevelMeterBar::setLevel(double level) {
    if (level == level_) return;
    level_ = level;
    emit levelChanged();
    update();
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

void LevelMeterBar::paint(QPainter* painter) {
    const double w = width() - 2 * bleed_;
    const double h = height() - 2 * bleed_;
    if (!(w > 0) || !(h > 0)) return;
    painter->setRenderHint(QPainter::Antialiasing);
    painter->translate(bleed_, bleed_);

    const QRectF track(0, 0, w, h);
    painter->fillPath(capsule(track), withAlpha(Qt::white, 0.04));
    painter->strokePath(capsule(track.adjusted(0.25, 0.25, -0.25, -0.25)), QPen(withAlpha(Qt::white, 0.06), 0.5));
    if (!showsFill()) return;

    const double f = w * level_;
    const QColor tip = tipColor();
    const QRectF fillRect(0, 0, f, h);
    paintGlow(painter, fillRect, withAlpha(tip, 0.3), 4);
    QLinearGradient gradient(0, 0, f, 0);  // spans the fill itself
    if (recording_) {
        gradient.setColorAt(0, withAlpha(recordingColor_, 0.7));
        gradient.setColorAt(0.5, withAlpha(recordingColor_, 0.9));
        gradient.setColorAt(1, recordingColor_);
    } else {
        gradient.setColorAt(0, lowColor_);
        gradient.setColorAt(0.5, middleColor_);
        gradient.setColorAt(1, highColor_);
    }
    painter->fillPath(capsule(fillRect), gradient);

    const QRectF gloss(0, h * 0.275, f, h * 0.45);
    QLinearGradient glossGradient(0, gloss.top(), 0, gloss.bottom());
    glossGradient.setColorAt(0, withAlpha(Qt::white, 0.2));
    glossGradient.setColorAt(1, withAlpha(Qt::white, 0));
    painter->fillPath(capsule(gloss), glossGradient);

    const QRectF tipRect(f - 3, 0, 6, h);
    paintGlow(painter, tipRect, withAlpha(tip, 0.6), 5);
    QLinearGradient tipGradient(0, 0, 0, h);
    tipGradient.setColorAt(0, withAlpha(tip, 0.8));
    tipGradient.setColorAt(0.5, withAlpha(Qt::white, 0.5));
    tipGradient.setColorAt(1, withAlpha(tip, 0.6));
    painter->fillPath(capsule(tipRect), tipGradient);
}

}  // namespace tessaphone::app
