#pragma once

#include <QQuickItem>

#include <atomic>
#include <memory>

namespace tessaphone::app::testing {

// An item that counts how often the renderer paints its area: known to QML as RepaintProbe of
// Tessaphone.Testing. Laid under another item, it tells whether a frame drew that item's area
// again: Qt Quick's software renderer paints a node only where the frame's changes reach it.
class RepaintProbe : public QQuickItem {
    Q_OBJECT
    Q_PROPERTY(int paints READ paints)

public:
    explicit RepaintProbe(QQuickItem* parent = nullptr);

    int paints() const { return paints_->load(); }

protected:
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData*) override;

private:
    // Shared with the node, which the renderer may still hold after the item has gone.
    std::shared_ptr<std::atomic_int> paints_ = std::make_shared<std::atomic_int>(0);
};

}  // namespace tessaphone::app::testing
