#include "StripMeter.h"

#include "MeterBank.h"

#include "ui/MeterShapesNode.h"
#include "ui/ThemeManager.h"

#include <QPainter>
#include <QQuickWindow>
#include <QSGImageNode>

#include <cmath>

namespace tessaphone::app {

namespace {

// Targets of 0: nothing for the bars to rise toward.
bool silent(double level, bool muted) { return muted || !(level > 0); }

}  // namespace

StripMeter::StripMeter(QQuickItem* parent) : QQuickItem(parent) {
    setFlag(ItemHasContents, true);
    connect(&ThemeManager::shared(), &ThemeManager::choiceChanged, this, [this] {
        backdropStale_ = true;
        update();
    });
}

void StripMeter::setBank(MeterBank* bank) {
    if (bank == bank_) return;
    bank_ = bank;
    redrawIfMoved();
    updateResting();
    emit bankChanged();
    emit levelsChanged();
}

void StripMeter::setPid(int pid) {
    if (pid == pid_) return;
    pid_ = pid;
    redrawIfMoved();
    updateResting();
    emit pidChanged();
    emit levelsChanged();
}

void StripMeter::setPeak(double peak) {
    if (peak == peak_) return;
    peak_ = peak;
    updateResting();
    emit peakChanged();
}

void StripMeter::setRms(double rms) {
    if (rms == rms_) return;
    rms_ = rms;
    updateResting();
    emit rmsChanged();
}

void StripMeter::setMuted(bool muted) {
    if (muted == muted_) return;
    muted_ = muted;
    redrawIfMoved();
    updateResting();
    emit mutedChanged();
}

void StripMeter::setRecording(bool recording) {
    if (recording == recording_) return;
    recording_ = recording;
    redrawIfMoved();
    emit recordingChanged();
}

const MeterState* StripMeter::current() const {
    if (bank_ && bank_->holds(pid_)) return &const_cast<MeterBank*>(bank_.data())->state(pid_);
    if (bank_) return nullptr;
    return &ownState_;
}

bool StripMeter::slow() const {
    const MeterState* state = current();
    return state && state->slow();
}

double StripMeter::smoothLevel() const { return current() ? current()->smoothLevel : 0; }
double StripMeter::smoothRms() const { return current() ? current()->smoothRms : 0; }
double StripMeter::peakLevel() const { return current() ? current()->peakLevel : 0; }

MeterPicture StripMeter::picture() const {
    return MeterPicture{smoothLevel(), smoothRms(), peakLevel(), muted_, recording_};
}

qreal StripMeter::pixelRatio() const { return window() ? window()->effectiveDevicePixelRatio() : 1.0; }

void StripMeter::restart(double time) {
    MeterState& state = bank_ ? bank_->state(pid_) : ownState_;
    meter::restart(state, time);
}

void StripMeter::advance(double time) {
    MeterState& state = bank_ ? bank_->state(pid_) : ownState_;
    if (meter::tick(state, time, static_cast<float>(peak_), static_cast<float>(rms_), muted_)) {
        emit levelsChanged();
        redrawIfMoved();
    }
    if (state.slow() != wasSlow_) {
        wasSlow_ = state.slow();
        emit slowChanged();
    }
    updateResting();
}

void StripMeter::redrawIfMoved() {
    const MeterPixels pixels = meterPixels(size(), pixelRatio(), picture());
    if (pixels == drawn_) return;
    drawn_ = pixels;
    ++redraws_;
    update();
}

void StripMeter::updateResting() {
    // At rest when the targets are 0 and nothing is lit (muted or not): further frames could only
    // lower values that show nothing, so none are needed until an input changes.
    MeterPicture unmuted = picture();
    unmuted.muted = false;
    const bool resting = silent(peak_, muted_) && silent(rms_, muted_) && meterIsDark(size(), unmuted);
    if (resting == resting_) return;
    resting_ = resting;
    emit restingChanged();
}

void StripMeter::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() == oldGeometry.size()) return;
    backdropStale_ = true;
    update();
    updateResting();
}

MeterShapes StripMeter::levelShapes() const {
    MeterShapes shapes;
    meterLevelShapes(size(), picture(), ThemeManager::shared().palette(), shapes);
    return shapes;
}

QImage StripMeter::backdrop(qreal ratio) const {
    QImage image((size() * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    drawMeterBackdrop(painter, size(), ThemeManager::shared().palette());
    return image;
}

QSGNode* StripMeter::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
    if (width() <= 0 || height() <= 0 || !window()) {
        delete old;
        return nullptr;
    }
    // Two children: the backdrop picture, then the lit parts.
    QSGNode* root = old;
    if (!root) {
        root = new QSGNode;
        root->appendChildNode(window()->createImageNode());
        backdropStale_ = true;
    }
    auto* image = static_cast<QSGImageNode*>(root->firstChild());
    if (backdropStale_) {
        image->setTexture(window()->createTextureFromImage(backdrop(pixelRatio())));
        image->setOwnsTexture(true);
        image->setFiltering(QSGTexture::Linear);
        image->setRect(QRectF(QPointF(0, 0), size()));
        backdropStale_ = false;
    }
    QSGNode* levels = root->childCount() > 1 ? root->lastChild() : nullptr;
    QSGNode* updated = updateMeterShapesNode(levels, this, levelShapes());
    if (!levels && updated) root->appendChildNode(updated);
    return root;
}

}  // namespace tessaphone::app
