/*
 * Keeps a keyboard-focused control visible in a scrolled view. A FocusScroll watches its
 * flickable's window: its event filter records whether the keyboard leads, and each change of the
 * active focus item then runs showControl, which polishes the layout, measures the control's box
 * and scrolls each axis through shown, repeating while a scroll still moves the view. The attached
 * object asks for the same scroll on demand, finding its view among the item's ancestors.
 */
#include "FocusScroll.h"

#include <QEvent>

#include <algorithm>
#include <utility>

namespace tessaphone::app {

namespace {

// Scrolls `flickable` along one axis so that [itemStart, itemEnd] (view coordinates) shows;
// whether it moved.
bool scrollAxis(QQuickItem& flickable, const char* positionName, const char* originName, const char* sizeName,
                const char* startMargin, const char* endMargin, double viewLength, double itemStart, double itemEnd) {
    const double position = flickable.property(positionName).toDouble();
    const double origin = flickable.property(originName).toDouble();
    // The scroll range along the axis: margins widen it past the content, and last puts the
    // content's far end at the view's far end. Content from origin 0, 1000 long, in a 300 view
    // without margins ranges over [0, 700].
    const double first = origin - flickable.property(startMargin).toDouble();
    const double last =
        origin + flickable.property(sizeName).toDouble() + flickable.property(endMargin).toDouble() - viewLength;
    const double target = FocusScroll::shown(position, viewLength, itemStart, itemEnd, first, last);
    // An unchanged target reports no movement, which ends showControl's passes.
    if (target == position) return false;
    flickable.setProperty(positionName, target);
    return true;
}

}  // namespace

FocusScrollAttached::FocusScrollAttached(QObject* parent) : QObject(parent) {}

void FocusScrollAttached::setAlongWith(QQuickItem* item) {
    if (alongWith_ == item) return;
    alongWith_ = item;
    emit alongWithChanged();
}

void FocusScrollAttached::showInView() {
    auto* item = qobject_cast<QQuickItem*>(parent());
    if (!item) return;
    // The first ancestor whose contentItem holds this item and that has a contentY is taken as the
    // view; with none the call does nothing.
    for (QQuickItem* view = item->parentItem(); view; view = view->parentItem()) {
        auto* content = view->property("contentItem").value<QQuickItem*>();
        if (content && content->isAncestorOf(item) && view->property("contentY").isValid()) {
            FocusScroll::showControl(*item, *view);
            return;
        }
    }
}

FocusScroll::FocusScroll(QObject* parent) : QObject(parent) {}

FocusScrollAttached* FocusScroll::qmlAttachedProperties(QObject* object) { return new FocusScrollAttached(object); }

double FocusScroll::shown(double position, double length, double itemStart, double itemEnd, double first, double last) {
    if (itemStart >= 0 && itemEnd <= length) return position;
    // An item above the view, or longer than it, aligns its start with the view's start; one below
    // aligns its end. At position 100 in a 300 view, an item at [350, 400] gives 100 + 400 − 300 =
    // 200.
    const double target =
        itemStart < 0 || itemEnd - itemStart > length ? position + itemStart : position + itemEnd - length;
    // The max keeps the range valid when the content is shorter than the view (last below first):
    // the target then clamps to first.
    return std::clamp(target, first, std::max(first, last));
}

bool FocusScroll::reveal(QQuickItem& flickable, const QRectF& box) {
    const bool down = scrollAxis(flickable, "contentY", "originY", "contentHeight", "topMargin", "bottomMargin",
                                 flickable.height(), box.top(), box.bottom());
    const bool across = scrollAxis(flickable, "contentX", "originX", "contentWidth", "leftMargin", "rightMargin",
                                   flickable.width(), box.left(), box.right());
    return down || across;
}

QRectF FocusScroll::placeIn(const QQuickItem& item, const QQuickItem& flickable) {
    QPointF at;
    const QQuickItem* in = &item;
    // Summing plain positions up to the flickable gives the box in the flickable's coordinates
    // while leaving out every item's scale and other transforms.
    for (; in && in != &flickable; in = in->parentItem()) at += in->position();
    // Not inside the flickable: where it shows.
    if (!in) return item.mapRectToItem(&flickable, item.boundingRect());
    return QRectF(at, item.size());
}

QRectF FocusScroll::ringBox(const QQuickItem& item, const QQuickItem& flickable) {
    return placeIn(item, flickable).adjusted(-ringRoom, -ringRoom, ringRoom, ringRoom);
}

void FocusScroll::settle(QQuickItem& item, QQuickItem& flickable) {
    flickable.ensurePolished();
    QList<QQuickItem*> chain;
    // Prepending orders the chain from the outermost item down, so each parent lays out before the
    // children it places.
    for (QQuickItem* at = &item; at && at != &flickable; at = at->parentItem()) chain.prepend(at);
    for (QQuickItem* at : std::as_const(chain)) at->ensurePolished();
}

void FocusScroll::setFlickable(QQuickItem* flickable) {
    if (flickable_ == flickable) return;
    if (flickable_) disconnect(flickable_, nullptr, this, nullptr);
    flickable_ = flickable;
    // Moving the flickable to another window re-runs watchWindow; the call right after attaches to
    // the current window.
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
    // A newly watched window starts with the pointer leading, so no scroll follows until a key is
    // pressed in it.
    keyboardLeads_ = false;
    if (!window_) return;
    connect(window_, &QQuickWindow::activeFocusItemChanged, this, &FocusScroll::follow);
    window_->installEventFilter(this);
}

bool FocusScroll::eventFilter(QObject* watched, QEvent* event) {
    if (watched != window_) return false;
    switch (event->type()) {
    case QEvent::KeyPress: keyboardLeads_ = true; break;
    case QEvent::MouseButtonPress:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::Resize:
    case QEvent::FocusOut: keyboardLeads_ = false; break;
    default: break;
    }
    return false;
}

void FocusScroll::showControl(QQuickItem& item, QQuickItem& flickable) {
    // Looked up without creating, so items that never set FocusScroll.alongWith get no attached
    // object.
    const auto* attached = qobject_cast<FocusScrollAttached*>(qmlAttachedPropertiesObject<FocusScroll>(&item, false));
    // A scroll can build items (a list's rows) that move the control once laid out: measure again.
    for (int pass = 0; pass < maxPasses; ++pass) {
        settle(item, flickable);
        QRectF box = ringBox(item, flickable);
        if (attached && attached->alongWith() && attached->alongWith()->isVisible()) {
            const QQuickItem& along = *attached->alongWith();
            const QRectF both = box.united(placeIn(along, flickable));
            if (both.width() <= flickable.width() && both.height() <= flickable.height()) box = both;
        }
        // Stops at the first pass that scrolls nothing, or after maxPasses.
        if (!reveal(flickable, box)) break;
    }
}

void FocusScroll::follow() {
    if (!flickable_ || !window_ || !keyboardLeads_) return;
    QQuickItem* item = window_->activeFocusItem();
    auto* content = flickable_->property("contentItem").value<QQuickItem*>();
    // Focus outside the view's content, such as a control beside the view, leaves the scroll
    // alone.
    if (!item || !content || !content->isAncestorOf(item)) return;
    showControl(*item, *flickable_);
}

}  // namespace tessaphone::app
