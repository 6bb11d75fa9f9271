#include "FocusScroll.h"

#include <QEvent>

#include <algorithm>

namespace tessaphone::app {

FocusScroll::FocusScroll(QObject* parent) : QObject(parent) {}

double FocusScroll::shown(double position, double length, double itemStart, double itemEnd, double first,
                          double last) {
    if (itemStart >= 0 && itemEnd <= length) return position;
    const double target = itemStart < 0 || itemEnd - itemStart > length ? position + itemStart
                                                                        : position + itemEnd - length;
    return std::clamp(target, first, std::max(first, last));
}

void FocusScroll::setFlickable(QQuickItem* flickable) {
    if (flickable_ == flickable) return;
    if (flickable_) disconnect(flickable_, nullptr, this, nullptr);
    flickable_ = flickable;
    if (flickable_) connect(flickable_, &QQuickItem::windowChanged, this, &FocusScroll::watchWindow);
    watchWindow();
    emit flickableChanged();
}

void FocusScroll::watchWindow() {
    if (window_) {
        disconnect(window_, nullptr, this, nullptr);
        window_->removeEventFilter(this);
    }
    window_ = flickable_ ? flickable_->window() : nullptr;
    keyboardLeads_ = false;
    if (!window_) return;
    connect(window_, &QQuickWindow::activeFocusItemChanged, this, &FocusScroll::follow);
    window_->installEventFilter(this);
}

bool FocusScroll::eventFilter(QObject* watched, QEvent* event) {
    if (watched != window_) return false;
    switch (event->type()) {
    case QEvent::KeyPress:
        keyboardLeads_ = true;
        break;
    case QEvent::MouseButtonPress:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::Resize:
    case QEvent::FocusOut:
        keyboardLeads_ = false;
        break;
    default:
        break;
    }
    return false;
}

void FocusScroll::follow() {
    if (!flickable_ || !window_ || !keyboardLeads_) return;
    QQuickItem* item = window_->activeFocusItem();
    auto* content = flickable_->property("contentItem").value<QQuickItem*>();
    if (!item || !content || !content->isAncestorOf(item)) return;
    const QRectF box = item->mapRectToItem(flickable_, item->boundingRect());
    scroll("contentY", "originY", "contentHeight", "topMargin", "bottomMargin", flickable_->height(), box.top(),
           box.bottom());
    scroll("contentX", "originX", "contentWidth", "leftMargin", "rightMargin", flickable_->width(), box.left(),
           box.right());
}

void FocusScroll::scroll(const char* positionName, const char* originName, const char* sizeName,
                         const char* startMargin, const char* endMargin, double viewLength, double itemStart,
                         double itemEnd) {
    const double position = flickable_->property(positionName).toDouble();
    const double first = flickable_->property(originName).toDouble() - flickable_->property(startMargin).toDouble();
    const double last = flickable_->property(originName).toDouble() + flickable_->property(sizeName).toDouble() +
                        flickable_->property(endMargin).toDouble() - viewLength;
    const double target = shown(position, viewLength, itemStart, itemEnd, first, last);
    if (target != position) flickable_->setProperty(positionName, target);
}

}  // namespace tessaphone::app
