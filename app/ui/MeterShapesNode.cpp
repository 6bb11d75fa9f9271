#include "MeterShapesNode.h"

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
    explicit PaintedNode(QQuickWindow* window) : window_(window) {}

    void update(const MeterShapes& shapes) {
        shapes_ = shapes;
        bounds_ = bounds(shapes_).adjusted(-1, -1, 1, 1);
        markDirty(QSGNode::DirtyMaterial);
    }

    void render(const RenderState* state) override {
        auto* painter = static_cast<QPainter*>(
            window_->rendererInterface()->getResource(window_, QSGRendererInterface::PainterResource));
        if (!painter) return;
        painter->save();
        if (const QRegion* clip = state->clipRegion(); clip && !clip->isEmpty()) {
            painter->setClipRegion(*clip, Qt::ReplaceClip);
        }
        painter->setTransform(matrix()->toTransform());
        painter->setOpacity(inheritedOpacity());
        paint(*painter, shapes_);
        painter->restore();
    }

    StateFlags changedStates() const override { return {}; }
    RenderingFlags flags() const override { return BoundedRectRendering; }
    QRectF rect() const override { return bounds_; }

private:
    QQuickWindow* window_;
    MeterShapes shapes_;
    QRectF bounds_;
};

}  // namespace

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
