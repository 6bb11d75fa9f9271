/*
 * Provides a render node for the software renderer that copies a prepared picture of an item's
 * area straight into the window. updateOpaqueBackdropNode reuses or creates the node there and
 * drops it under other renderers. update() stores the picture and its area. render() then copies
 * the picture within the clip, at the nearest device pixel.
 */
#include "OpaqueBackdropNode.h"

#include "PictureBlit.h"

#include <QPainter>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRenderNode>
#include <QSGRendererInterface>

namespace tessaphone::app {

namespace {

class BackdropNode : public QSGRenderNode {
public:
    explicit BackdropNode(QQuickWindow* window) : window_(window) {}

    void update(const QImage& picture, const QRectF& area) {
        picture_ = picture;
        // Drawn in device pixels as they are.
        picture_.setDevicePixelRatio(1);
        // A null picture gets an empty area, so rect() reports nothing covered.
        area_ = picture.isNull() ? QRectF() : area;
        markDirty(QSGNode::DirtyMaterial);
    }

    void render(const RenderState* state) override {
        // Source composition would overwrite the pixels beneath rather than fade over them, so a
        // translucent node draws nothing.
        if (picture_.isNull() || inheritedOpacity() < 1) return;
        const QRegion* clip = state->clipRegion();
        if (clip && clip->isEmpty()) return;
        QPainter* painter = softwarePainter(window_);
        if (!painter) return;
        painter->save();
        painter->setOpacity(1);
        // Source copies the picture's pixels, alpha included, instead of blending them over what
        // is already drawn.
        painter->setCompositionMode(QPainter::CompositionMode_Source);
        const QTransform windowToDevice = painter->deviceTransform();
        const QTransform toDevice = matrix()->toTransform() * windowToDevice;
        // Placed as the raster engine places an unscaled picture of the item: on the nearest
        // device pixel.
        const QPointF topLeft = toDevice.map(area_.topLeft());
        blitPicture(*painter, picture_, QPoint(qRound(topLeft.x()), qRound(topLeft.y())), clip, windowToDevice);
        painter->restore();
    }

    StateFlags changedStates() const override { return {}; }
    RenderingFlags flags() const override {
        // Opaque rendering is claimed only while there is a picture, and this is what lets the
        // renderer skip the nodes beneath.
        return picture_.isNull() ? RenderingFlags(BoundedRectRendering) : BoundedRectRendering | OpaqueRendering;
    }
    QRectF rect() const override { return area_; }

private:
    QQuickWindow* window_;
    QImage picture_;
    QRectF area_;
};

}  // namespace

QSGNode* updateOpaqueBackdropNode(QSGNode* old, QQuickItem* item, const QImage& picture, const QRectF& area) {
    QQuickWindow* window = item->window();
    if (!window || window->rendererInterface()->graphicsApi() != QSGRendererInterface::Software) {
        delete old;
        return nullptr;
    }
    auto* node = old ? static_cast<BackdropNode*>(old) : new BackdropNode(window);
    node->update(picture, area);
    return node;
}

}  // namespace tessaphone::app
