/*
 * Paints the program's icon, cut to a rounded square, above a soft shadow, working in device
 * pixels. paint fills the shape, shifted down, into a mask the size of the item. It blurs that
 * mask's alpha with blurredAlpha (three boxPass rounds over the rows, then the columns) and uses
 * the result to cut a black fill of the chosen opacity. It then draws the icon clipped to the
 * unshifted shape.
 */
#include "ShadowedAppIcon.h"

#include "ui/IconCatalog.h"

#include <QPainter>
#include <QPainterPath>
#include <QQuickWindow>

#include <algorithm>
#include <vector>

namespace tessaphone::app {

namespace {

// One box pass over a line of `count` alpha values `stride` apart.
void boxPass(uchar* line, int count, int stride, int radius, std::vector<int>& scratch) {
    scratch.assign(count, 0);
    // The line is copied out first because results are written back into it while later sums still
    // need the old values.
    for (int i = 0; i < count; ++i) scratch[i] = line[i * stride];
    const int window = 2 * radius + 1;
    int sum = 0;
    // Primes the sum for position 0, clamping indices so the edge value repeats: values 0, 30, 60
    // with radius 1 sum to 0+0+30 = 30, so the first output is 10.
    for (int i = -radius; i <= radius; ++i) sum += scratch[std::clamp(i, 0, count - 1)];
    for (int i = 0; i < count; ++i) {
        line[i * stride] = static_cast<uchar>(sum / window);
        // Slides the window by one place, so the next outputs are (0+30+60)/3 = 30 and
        // (30+60+60)/3 = 50.
        sum += scratch[std::min(i + radius + 1, count - 1)] - scratch[std::max(i - radius, 0)];
    }
}

}  // namespace

ShadowedAppIcon::ShadowedAppIcon(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    connect(this, &ShadowedAppIcon::styleChanged, this, [this] { update(); });
}

QImage ShadowedAppIcon::blurredAlpha(const QImage& image, int radius) {
    QImage alpha = image.convertToFormat(QImage::Format_Alpha8);
    if (radius <= 0 || alpha.isNull()) return alpha;
    // Each pass spreads boxRadius further, so three passes reach about `radius`: 12 gives 4 per
    // pass.
    const int boxRadius = std::max(1, radius / 3);
    std::vector<int> scratch;
    for (int pass = 0; pass < 3; ++pass) {
        for (int y = 0; y < alpha.height(); ++y) boxPass(alpha.scanLine(y), alpha.width(), 1, boxRadius, scratch);
        for (int x = 0; x < alpha.width(); ++x)
            boxPass(alpha.bits() + x, alpha.height(), static_cast<int>(alpha.bytesPerLine()), boxRadius, scratch);
    }
    return alpha;
}

void ShadowedAppIcon::paint(QPainter* painter) {
    const qreal scale = window() ? window()->effectiveDevicePixelRatio() : 1;
    const QRectF icon = boundingRect().adjusted(margin_, margin_, -margin_, -margin_);
    if (icon.isEmpty()) return;
    QPainterPath shape;
    shape.addRoundedRect(icon, cornerRadius_, cornerRadius_);

    // The shadow: the rounded square's shape, blurred, in black at the chosen opacity.
    const QSize pixels = (boundingRect().size() * scale).toSize();
    QImage mask(pixels, QImage::Format_ARGB32_Premultiplied);
    mask.fill(Qt::transparent);
    {
        QPainter shapePainter(&mask);
        shapePainter.setRenderHint(QPainter::Antialiasing);
        shapePainter.scale(scale, scale);
        shapePainter.fillPath(shape.translated(0, shadowOffset_), Qt::black);
    }
    // The blur radius is in device pixels: shadowRadius 12 at a ratio of 2 gives 24.
    const QImage blurred = blurredAlpha(mask, qRound(shadowRadius_ * scale));
    QImage shadow(pixels, QImage::Format_ARGB32_Premultiplied);
    shadow.fill(QColor::fromRgbF(0, 0, 0, shadowOpacity_));
    {
        QPainter shadowPainter(&shadow);
        // DestinationIn keeps the black fill only where the blurred mask has alpha, scaled by that
        // alpha.
        shadowPainter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        shadowPainter.drawImage(0, 0, blurred);
    }
    painter->drawImage(boundingRect(), shadow);

    // The icon, clipped to the rounded square.
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->setClipPath(shape);
    const QPixmap image = IconCatalog::appIcon().pixmap((icon.size() * scale).toSize());
    painter->drawPixmap(icon, image, QRectF(image.rect()));
}

}  // namespace tessaphone::app
