/*
 * A single-node item drawing four bars whose heights come from waveformBarHeight at the pacer's
 * time. While active, the frame listener feeds the pacer, and each accepted frame schedules a
 * scene-graph update. Each update rebuilds the four rounded shapes into one node.
 */
#include "WaveformBars.h"

#include "PopoverRules.h"

#include "ui/MeterShape.h"
#include "ui/MeterShapesNode.h"

namespace tessaphone::app {

WaveformBars::WaveformBars(QQuickItem* parent) : QQuickItem(parent) {
    setFlag(ItemHasContents, true);
    // Asks the ticker for frames no faster than the pacer can use.
    listener_.setInterval(WaveformPacer::frameInterval());
    connect(&listener_, &FrameListener::frame, &pacer_, &WaveformPacer::frame);
    // Only the pacer's accepted frames trigger updatePaintNode; skipped ticks draw nothing.
    connect(&pacer_, &WaveformPacer::timeChanged, this, &QQuickItem::update);
}

void WaveformBars::setActive(bool active) {
    if (active == listener_.active()) return;
    listener_.setActive(active);
    emit activeChanged();
}

void WaveformBars::setColor(const QColor& color) {
    if (color == color_) return;
    color_ = color;
    update();
    emit colorChanged();
}

QRectF WaveformBars::barRect(int index) const {
    const double height = waveformBarHeight(index, pacer_.time());
    // The row is 4×2 + 3×1.5 = 14 wide. In a 20-wide item, left = 3.
    const double left = (width() - 4 * barWidth - 3 * spacing) / 2;
    // Vertically centred, so bars grow equally up and down.
    return {left + index * (barWidth + spacing), (this->height() - height) / 2, barWidth, height};
}

QSGNode* WaveformBars::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
    MeterShapes bars;
    bars.reserve(4);
    for (int i = 0; i < 4; ++i) bars.push_back(MeterShape::rounded(barRect(i), cornerRadius, cornerRadius, color_));
    return updateMeterShapesNode(old, this, bars);
}

}  // namespace tessaphone::app
