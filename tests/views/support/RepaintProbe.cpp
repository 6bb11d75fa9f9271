/*
 * Counts renders through a scene-graph node covering the whole item. updatePaintNode reuses the
 * old node or makes one sharing the item's counter, resizes it to the item, and marks its material
 * dirty so each update counts as a change.
 */
#include "support/RepaintProbe.h"

#include <QSGRenderNode>

namespace tessaphone::app::testing {

namespace {

// Draws nothing; counts each time it is asked to draw its rectangle.
class CountingNode final : public QSGRenderNode {
public:
    explicit CountingNode(std::shared_ptr<std::atomic_int> paints) : paints_(std::move(paints)) {}

    void render(const RenderState*) override { ++*paints_; }
    StateFlags changedStates() const override { return {}; }
    // Declares that the node draws only inside rect(), so the renderer can limit it to that area.
    RenderingFlags flags() const override { return BoundedRectRendering; }
    QRectF rect() const override { return rect_; }

    QRectF rect_;

private:
    std::shared_ptr<std::atomic_int> paints_;
};

}  // namespace

RepaintProbe::RepaintProbe(QQuickItem* parent) : QQuickItem(parent) { setFlag(ItemHasContents, true); }

QSGNode* RepaintProbe::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
    auto* node = old ? static_cast<CountingNode*>(old) : new CountingNode(paints_);
    node->rect_ = QRectF(0, 0, width(), height());
    node->markDirty(QSGNode::DirtyMaterial);
    return node;
}

}  // namespace tessaphone::app::testing
