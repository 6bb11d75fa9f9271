#include "RowLayoutNow.h"

namespace tessaphone::app {

namespace {

// Only layouts wait for the polish to take their sizes; polishing text would drop its caches.
void polishLayoutsInnermostFirst(QQuickItem& item) {
    const QList<QQuickItem*> children = item.childItems();
    for (QQuickItem* child : children) polishLayoutsInnermostFirst(*child);
    if (item.inherits("QQuickLayout")) item.ensurePolished();
}

}  // namespace

RowLayoutNow::RowLayoutNow(QObject* parent) : QObject(parent) {}

void RowLayoutNow::settle(QQuickItem* item) {
    if (!item) return;
    for (int pass = 0; pass < maxPasses; ++pass) {
        const QSizeF before(item->implicitWidth(), item->implicitHeight());
        polishLayoutsInnermostFirst(*item);
        if (QSizeF(item->implicitWidth(), item->implicitHeight()) == before) return;
    }
}

}  // namespace tessaphone::app
