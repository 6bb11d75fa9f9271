#include "PopoverPlacement.h"

#include <algorithm>

namespace tessaphone::app {

namespace {

enum class Edge { top, bottom, left, right };

// The screen edge the anchor is nearest to: that is where the panel holding the icon is.
Edge nearestEdge(const QRect& anchor, const QRect& screen) {
    const int top = anchor.top() - screen.top();
    const int bottom = screen.bottom() - anchor.bottom();
    const int left = anchor.left() - screen.left();
    const int right = screen.right() - anchor.right();
    const int nearest = std::min({top, bottom, left, right});
    if (nearest == top) return Edge::top;
    if (nearest == bottom) return Edge::bottom;
    return nearest == left ? Edge::left : Edge::right;
}

}  // namespace

QPoint PopoverPlacement::place(const QRect& icon, const QPoint& pointer, const QRect& available, const QSize& size) {
    const QRect anchor = icon.isEmpty() ? QRect(pointer, QSize(1, 1)) : icon;
    QPoint corner;
    switch (nearestEdge(anchor, available)) {
    case Edge::top: corner = {anchor.center().x() - size.width() / 2, anchor.bottom() + 1 + gap}; break;
    case Edge::bottom: corner = {anchor.center().x() - size.width() / 2, anchor.top() - gap - size.height()}; break;
    case Edge::left: corner = {anchor.right() + 1 + gap, anchor.center().y() - size.height() / 2}; break;
    case Edge::right: corner = {anchor.left() - gap - size.width(), anchor.center().y() - size.height() / 2}; break;
    }
    // Kept on screen; a screen smaller than the window shows its top-left part.
    corner.setX(std::max(available.left(), std::min(corner.x(), available.right() + 1 - size.width())));
    corner.setY(std::max(available.top(), std::min(corner.y(), available.bottom() + 1 - size.height())));
    return corner;
}

}  // namespace tessaphone::app
