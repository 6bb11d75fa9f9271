#include "MeterShapesNode.h"

#include "MeterRaster.h"
#include "PictureBlit.h"

#include <QPainter>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGGeometryNode>
#include <QSGRenderNode>
#include <QSGRendererInterface>
#include <QSGVertexColorMaterial>

namespace tessaphone::app {

namespace {

class TriangleNode : public QSGGeometryNode {
public:
    TriangleNode() : geometry_(QSGGeometry::defaultAttributes_ColoredPoint2D(), 0) {
        geometry_.setDrawingMode(QSGGeometry::DrawTriangles);
        setGeometry(&geometry_);
        setMaterial(&material_);
    }

    void update(const MeterShapes& shapes, double pixel) {
        vertices_.clear();
        tessellate(shapes, pixel, vertices_);
        if (geometry_.vertexCount() != static_cast<int>(vertices_.size())) {
            geometry_.allocate(static_cast<int>(vertices_.size()));
        }
        std::copy(vertices_.begin(), vertices_.end(), geometry_.vertexDataAsColoredPoint2D());
        markDirty(QSGNode::DirtyGeometry);
    }

private:
    QSGGeometry geometry_;
    QSGVertexColorMaterial material_;
    std::vector<QSGGeometry::ColoredPoint2D> vertices_;
};

class PaintedNode : public QSGRenderNode {
public:
    // The painter's antialiased fills make up to three spans a row, and it hands fills of 96
    // spans or more to Qt's thread pool.
    static constexpr double kTallRows = 30;

    explicit PaintedNode(QQuickWindow* window) : window_(window) {}

    void update(const MeterShapes& shapes) {
        shapes_ = shapes;
        bounds_ = meterShapesArea(shapes_);
        rasterStale_ = true;
        markDirty(QSGNode::DirtyMaterial);
    }

    void render(const RenderState* state) override {
        // The region left to draw in (window coordinates): empty when the node is clipped away
        // entirely, and then nothing of it may be drawn.
        const QRegion* clip = state->clipRegion();
        if (clip && clip->isEmpty()) return;
        QPainter* painter = softwarePainter(window_);
        if (!painter) return;
        painter->save();
        painter->setOpacity(inheritedOpacity());
        const QTransform toWindow = matrix()->toTransform();
        const QTransform windowToDevice = painter->deviceTransform();
        const QTransform toDevice = toWindow * windowToDevice;
        // Tall shapes (a console strip's bars) are rasterised: the painter splits their
        // antialiased gradient fills over Qt's thread pool, whose hand-off costs more than the
        // pixels. Short ones (the mixer window's meters) are cheaper to paint.
        const bool tall = toDevice.mapRect(bounds_).height() > kTallRows;
        if (tall && toDevice.type() <= QTransform::TxScale) {
            if (rasterStale_ || toDevice != rasteredWith_) {
                raster_.draw(shapes_, toDevice);
                rasteredWith_ = toDevice;
                rasterStale_ = false;
            }
            blitPicture(*painter, raster_.picture(), raster_.area().topLeft(), clip, windowToDevice);
        } else {
            if (clip) painter->setClipRegion(*clip, Qt::ReplaceClip);
            painter->setTransform(toWindow);
            paint(*painter, shapes_);
        }
        painter->restore();
    }

    StateFlags changedStates() const override { return {}; }
    RenderingFlags flags() const override { return BoundedRectRendering; }
    QRectF rect() const override { return bounds_; }

private:
    QQuickWindow* window_;
    MeterShapes shapes_;
    QRectF bounds_;
    MeterRaster raster_;
    QTransform rasteredWith_;
    bool rasterStale_ = true;
};

}  // namespace

QRectF meterShapesArea(const MeterShapes& shapes) { return bounds(shapes).adjusted(-1, -1, 1, 1); }

QSGNode* updateMeterShapesNode(QSGNode* old, QQuickItem* item, const MeterShapes& shapes) {
    QQuickWindow* window = item->window();
    if (!window) return old;
    if (window->rendererInterface()->graphicsApi() == QSGRendererInterface::Software) {
        auto* node = old ? static_cast<PaintedNode*>(old) : new PaintedNode(window);
        node->update(shapes);
        return node;
    }
    auto* node = old ? static_cast<TriangleNode*>(old) : new TriangleNode();
    node->update(shapes, 1.0 / window->effectiveDevicePixelRatio());
    return node;
}

}  // namespace tessaphone::app
