/*
 * Puts a container's children into reading order by restacking them. setContainer watches the
 * container's child list. watchChildren hooks the position signals of each current child. sort
 * restacks the children whenever the list changes or any child moves.
 */
#include "ReadingOrder.h"

#include <algorithm>
#include <cmath>

namespace tessaphone::app {

ReadingOrder::ReadingOrder(QObject* parent) : QObject(parent) {}

bool ReadingOrder::readBefore(QPointF a, QPointF b) {
    // Half a pixel apart is the same line: layouts place items at fractional positions.
    if (std::abs(a.y() - b.y()) >= 0.5) return a.y() < b.y();
    // On one line, a comes first only when it is more than half a pixel left of b. For example,
    // (10, 5.2) precedes (40, 5.6), because their y values differ by only 0.4.
    return a.x() < b.x() - 0.5;
}

void ReadingOrder::setContainer(QQuickItem* container) {
    if (container_ == container) return;
    // Removes every connection from the old container to this object, its childrenChanged hook
    // included.
    if (container_) disconnect(container_, nullptr, this, nullptr);
    container_ = container;
    if (container_) {
        connect(container_, &QQuickItem::childrenChanged, this, &ReadingOrder::watchChildren);
        watchChildren();
    }
    emit containerChanged();
}

void ReadingOrder::watchChildren() {
    // The old hooks are dropped first so that no child is connected twice. Children already
    // destroyed read as null and are skipped.
    for (const auto& child : std::as_const(watched_)) {
        if (child) disconnect(child, nullptr, this, nullptr);
    }
    watched_.clear();
    if (!container_) return;
    for (QQuickItem* child : container_->childItems()) {
        connect(child, &QQuickItem::xChanged, this, &ReadingOrder::sort);
        connect(child, &QQuickItem::yChanged, this, &ReadingOrder::sort);
        watched_.append(child);
    }
    sort();
}

void ReadingOrder::sort() {
    if (!container_) return;
    const auto before = [](const QQuickItem* a, const QQuickItem* b) { return readBefore(a->position(), b->position()); };
    const QList<QQuickItem*> children = container_->childItems();
    // Moves that keep the order cause no restacking.
    if (std::is_sorted(children.begin(), children.end(), before)) return;
    QList<QQuickItem*> sorted = children;
    std::stable_sort(sorted.begin(), sorted.end(), before);
    // Moving each child behind the one before it leaves them in the sorted order.
    for (qsizetype i = 1; i < sorted.size(); ++i) sorted[i]->stackAfter(sorted[i - 1]);
}

}  // namespace tessaphone::app
