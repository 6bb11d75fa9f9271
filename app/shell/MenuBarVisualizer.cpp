/*
 * Turns audio levels into tray images, one per frame. nextFrame holds the level with a decay,
 * moves each of the five bar heights toward its weighted share of that level, and draws them.
 * Silence or a disabled visualizer goes through idleFrame instead, which lets the bars sink and
 * switches to the symbol image once none is visible. The bar heights and the held level carry
 * state between calls, and reset clears both.
 */
#include "shell/MenuBarVisualizer.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <QIcon>
#include <QPainter>

#include "ui/IconCatalog.h"
#include "ui/MeterBallistics.h"

namespace tessaphone::app {

namespace {

// Levels at or below this count as silence and take the idle path.
constexpr float silenceLevel = 0.001f;
// The held level loses 15% per frame. From 0.5, a frame with level 0.3 holds 0.425, since 0.425 is
// still above 0.3.
constexpr float levelHold = 0.85f;
// The bars are stepped once per frame: they jump up, keep 0.8 of their fall a frame toward a lower
// level and 0.9 a frame toward nothing in silence.
constexpr double fallKeep = 0.8;
constexpr double idleDecay = 0.9;
const meter::Ballistics barsWithLevel{0, meter::stepsKeeping(fallKeep)};
const meter::Ballistics barsInSilence{0, meter::stepsKeeping(idleDecay)};
// Each call advances the ballistics by exactly one step, whatever the real interval between
// frames.
constexpr double oneFrame = 1;
// Bars at or below this height count as gone, so the symbol does not wait for the decay to reach
// exactly zero.
constexpr double visibleHeight = 0.01;

constexpr qreal barWidth = 2.0;
constexpr qreal barPitch = 3.5;
constexpr qreal barBottom = 2.0;
constexpr qreal minimumBarHeight = 2.0;
constexpr qreal cornerRadius = 1.0;

QImage blankImage(qreal devicePixelRatio) {
    // At a ratio of 2, the 18-point icon becomes a 36 by 36 pixel image that still measures 18
    // points.
    const QSize pixels = (MenuBarVisualizer::iconSize * devicePixelRatio).toSize();
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(Qt::transparent);
    return image;
}

}  // namespace

MenuBarVisualizer::MenuBarVisualizer(qreal devicePixelRatio, QColor labelColor)
    : MenuBarVisualizer(devicePixelRatio, labelColor, traySymbol(labelColor)) {}

MenuBarVisualizer::MenuBarVisualizer(qreal devicePixelRatio, QColor labelColor, SymbolImage symbol)
    : devicePixelRatio_(devicePixelRatio), labelColor_(labelColor), symbol_(std::move(symbol)) {}

MenuBarVisualizer::SymbolImage MenuBarVisualizer::traySymbol(QColor color) {
    return [color](QSizeF size, qreal devicePixelRatio) {
        const QIcon icon = IconCatalog::icon(QStringLiteral("speaker.wave.2.fill"));
        if (icon.isNull()) return QImage();
        QImage image = IconCatalog::tinted(icon, (size * devicePixelRatio).toSize(), color);
        image.setDevicePixelRatio(devicePixelRatio);
        return image;
    };
}

QImage MenuBarVisualizer::nextFrame(float level) {
    // NaN would poison every height for good and infinity would pin the bars full.
    if (!std::isfinite(level)) level = 0.0f;
    if (!isEnabled_ || level <= silenceLevel) return idleFrame();

    const float decayed = previousLevel_ * levelHold;
    previousLevel_ = decayed >= level ? decayed : level;
    // The held level is capped at 1, so no bar's target can exceed its weight.
    const double held = std::min(previousLevel_, 1.0f);

    for (int i = 0; i < barCount; ++i) {
        barHeights_[i] = meter::approach(barHeights_[i], weights[i] * held, barsWithLevel, oneFrame);
    }
    return drawBars();
}

void MenuBarVisualizer::reset() {
    barHeights_.fill(0.0);
    previousLevel_ = 0.0f;
}

QImage MenuBarVisualizer::idleFrame() {
    for (double& height : barHeights_) height = meter::approach(height, 0, barsInSilence, oneFrame);
    const bool anyVisible =
        std::any_of(barHeights_.begin(), barHeights_.end(), [](double height) { return height > visibleHeight; });
    return anyVisible ? drawBars() : symbolFrame();
}

QImage MenuBarVisualizer::drawBars() const {
    QImage image = blankImage(devicePixelRatio_);
    const qreal width = iconSize.width();
    const qreal height = iconSize.height();
    // Five 2-point bars with 1.5-point gaps make a group 16 points wide. On the 18-point icon the
    // group starts at 1, so the bars sit at x = 1, 4.5, 8, 11.5 and 15.
    const qreal groupWidth = barWidth * barCount + (barPitch - barWidth) * (barCount - 1);
    const qreal left = (width - groupWidth) / 2.0;

    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(labelColor_);
    for (int i = 0; i < barCount; ++i) {
        // A full bar is 14 points tall, with 4 points of the icon's height left free. Even a zero
        // height draws as a 2-point stub.
        const qreal barHeight = std::max((height - 4.0) * barHeights_[i], minimumBarHeight);
        // Bars stand on a line 2 points above the bottom edge and grow upwards.
        const QRectF bar(left + barPitch * i, height - barBottom - barHeight, barWidth, barHeight);
        painter.drawRoundedRect(bar, cornerRadius, cornerRadius);
    }
    return image;
}

QImage MenuBarVisualizer::symbolFrame() const {
    // If there is no symbol source, or it returns a null image, the frame is transparent.
    QImage image = symbol_ ? symbol_(iconSize, devicePixelRatio_) : QImage();
    if (image.isNull()) return blankImage(devicePixelRatio_);
    image.setText(QStringLiteral("Description"), QStringLiteral("Tessaphone"));
    return image;
}

}  // namespace tessaphone::app
