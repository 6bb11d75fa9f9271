/*
 * Draws one strip meter in the scene graph and runs its ballistics. Its levels live in the
 * MeterBank entry for pid when a bank is set, and in ownState_ otherwise. A caller's advance(time)
 * ticks them, and redrawIfMoved asks for a new frame only when meterPixels differs from what was
 * last drawn. resting and slow tell the caller when ticks can stop or slow down. The node tree
 * holds the backdrop texture, an opaque cover of the bars' area under the software renderer, and
 * the lit shapes.
 */
#include "StripMeter.h"

#include "MeterBank.h"

#include "ui/MeterShapesNode.h"
#include "ui/OpaqueBackdropNode.h"
#include "ui/ThemeManager.h"

#include <QPainter>
#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGRendererInterface>

#include <cmath>

namespace tessaphone::app {

namespace {

// Targets of 0: nothing for the bars to rise toward.
bool silent(double level, bool muted) { return muted || !(level > 0); }

}  // namespace

StripMeter::StripMeter(QQuickItem* parent) : QQuickItem(parent) {
    // Without this flag updatePaintNode is never called. A theme switch changes the backdrop's
    // colours.
    setFlag(ItemHasContents, true);
    connect(&ThemeManager::shared(), &ThemeManager::choiceChanged, this, [this] {
        backdropStale_ = true;
        update();
    });
}

QVariantList StripMeter::beneath() const {
    QVariantList colours;
    for (const QColor& colour : beneath_) colours.append(colour);
    return colours;
}

void StripMeter::setBeneath(const QVariantList& colours) {
    QList<QColor> beneath;
    for (const QVariant& colour : colours) beneath.append(colour.value<QColor>());
    // With the same colours, the cover need not be redrawn.
    if (beneath == beneath_) return;
    beneath_ = beneath;
    coverStale_ = true;
    update();
    emit beneathChanged();
}

void StripMeter::setBank(MeterBank* bank) {
    if (bank == bank_) return;
    bank_ = bank;
    // Another bank or pid means other levels are read, so what is drawn and whether the meter
    // rests are checked again.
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
    // A new raw level moves the bars only at the next advance; here only the rest state can
    // change.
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
    // holds() is checked first because state() would create an entry. A bank without an entry for
    // pid returns nullptr, which reads as all zero.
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
    // Unlike current(), this creates the bank's entry for pid on first use.
    MeterState& state = bank_ ? bank_->state(pid_) : ownState_;
    meter::restart(state, time);
}

void StripMeter::advance(double time) {
    MeterState& state = bank_ ? bank_->state(pid_) : ownState_;
    if (meter::tick(state, time, static_cast<float>(peak_), static_cast<float>(rms_), muted_)) {
        emit levelsChanged();
        redrawIfMoved();
    }
    // wasSlow_ limits slowChanged to real changes of pace.
    if (state.slow() != wasSlow_) {
        wasSlow_ = state.slow();
        emit slowChanged();
    }
    updateResting();
}

void StripMeter::redrawIfMoved() {
    // Comparing device pixels and colour bands skips updates a viewer could not see; redraws_
    // counts the ones that pass.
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
    // A muted meter draws no lit parts, so meterIsDark would report dark at once. Judging it
    // unmuted keeps it ticking until the values it holds have decayed, so unmuting then shows
    // nothing stale.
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

bool StripMeter::coversBeneath() const {
    // Only the software renderer, with an opaque first colour beneath and a non-empty area, gets a
    // cover.
    const qreal ratio = pixelRatio();
    // At a fractional pixel ratio the picture's pixels would not meet the window's.
    return window() && window()->rendererInterface()->graphicsApi() == QSGRendererInterface::Software &&
           !beneath_.isEmpty() && beneath_.front().isValid() && beneath_.front().alpha() == 255 &&
           ratio == std::floor(ratio) && !coverArea().isEmpty();
}

QRectF StripMeter::coverArea() const {
    // Across, as far as the lit parts of a full meter reach, in whole units so that the area
    // meets whole pixels: the renderer spares the nodes beneath only in pixels the area covers
    // entirely. Down, the meter's height: the lit parts' glow beyond it (a few rows) is drawn
    // over the nodes beneath as before.
    MeterShapes full;
    // A full, unmuted meter gives the widest reach any picture can have.
    meterLevelShapes(size(), MeterPicture{1, 1, 1, false, false}, ThemeManager::shared().palette(), full);
    const QRectF reach = meterShapesArea(full);
    const QRectF area(QPointF(std::floor(reach.left()), 0), QPointF(std::ceil(reach.right()), height()));
    return area.intersected(QRectF(QPointF(0, 0), size()));
}

// What the window shows beneath the bars' area: the colours beneath the meter, then its backdrop,
// drawn as the renderer draws those nodes.
QImage StripMeter::coverPicture(const QRectF& area, qreal ratio) const {
    // RGB32 has no alpha. The Source fill then sets every pixel from the opaque first colour
    // before the other colours blend over it.
    QImage picture((area.size() * ratio).toSize(), QImage::Format_RGB32);
    if (picture.isNull()) return {};
    picture.setDevicePixelRatio(ratio);
    {
        QPainter painter(&picture);
        const QRectF whole(QPointF(0, 0), area.size());
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(whole, beneath_.front());
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        for (qsizetype i = 1; i < beneath_.size(); ++i) painter.fillRect(whole, beneath_[i]);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // Shifted by the area's top-left, so the backdrop's pixels land where they do in the
        // window.
        painter.drawImage(QRectF(-area.topLeft(), size()), backdrop_);
    }
    picture.setDevicePixelRatio(1);
    return picture;
}

QImage StripMeter::backdrop(qreal ratio) const {
    // Transparent and at the window's pixel ratio, so the texture matches the screen's pixels.
    QImage image((size() * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    drawMeterBackdrop(painter, size(), ThemeManager::shared().palette());
    return image;
}

QSGNode* StripMeter::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
    // An empty or windowless item keeps no nodes.
    if (width() <= 0 || height() <= 0 || !window()) {
        delete old;
        return nullptr;
    }
    // The backdrop picture, in software the cover of the bars' area, then the lit parts.
    QSGNode* root = old;
    // From here on, children are found by position: the image first, the cover (if any) second and
    // the shapes last.
    if (!root) {
        root = new QSGNode;
        root->appendChildNode(window()->createImageNode());
        // No cover node may come back; the tree then has two children and the cover step below is
        // skipped.
        QSGNode* cover = updateOpaqueBackdropNode(nullptr, this, {}, {});
        if (cover) root->appendChildNode(cover);
        root->appendChildNode(updateMeterShapesNode(nullptr, this, {}));
        // A new image node has no texture yet.
        backdropStale_ = true;
    }
    auto* image = static_cast<QSGImageNode*>(root->firstChild());
    const qreal ratio = pixelRatio();
    if (backdropStale_) {
        // backdrop_ is kept for coverPicture, and a new backdrop makes the cover stale.
        backdrop_ = backdrop(ratio);
        image->setTexture(window()->createTextureFromImage(backdrop_));
        image->setOwnsTexture(true);
        image->setFiltering(QSGTexture::Linear);
        image->setRect(QRectF(QPointF(0, 0), size()));
        backdropStale_ = false;
        coverStale_ = true;
    }
    QSGNode* levels = root->lastChild();
    if (coverStale_ && root->childCount() > 2) {
        const QRectF area = coversBeneath() ? coverArea() : QRectF();
        updateOpaqueBackdropNode(image->nextSibling(), this, area.isEmpty() ? QImage() : coverPicture(area, ratio), area);
        coverStale_ = false;
    }
    // The lit shapes are rebuilt on every update.
    updateMeterShapesNode(levels, this, levelShapes());
    return root;
}

}  // namespace tessaphone::app
