#include "ListTabOrder.h"

#include "FocusScroll.h"

#include <QKeyEvent>
#include <QMetaEnum>
#include <QQmlEngine>
#include <QQmlIncubator>

#include <cmath>

namespace tessaphone::app {

namespace {

// The first control of `row` in Tab order, or null when it holds none.
QQuickItem* firstControlIn(QQuickItem& row) {
    QQuickItem* next = row.nextItemInFocusChain(true);
    return next && row.isAncestorOf(next) ? next : nullptr;
}

// The last control of `row` in Tab order, or null when it holds none.
QQuickItem* lastControlIn(QQuickItem& row) {
    QQuickItem* const first = firstControlIn(row);
    QQuickItem* last = first;
    // Bounded, should a chain ever not come back to where it began.
    for (int step = 0; last && step < 1000; ++step) {
        QQuickItem* next = last->nextItemInFocusChain(true);
        if (!next || next == first || !row.isAncestorOf(next)) break;
        last = next;
    }
    return last;
}

}  // namespace

ListTabOrder::ListTabOrder(QObject* parent) : QObject(parent) {}

void ListTabOrder::setList(QQuickItem* list) {
    if (list_ == list) return;
    if (list_) disconnect(list_, nullptr, this, nullptr);
    list_ = list;
    if (list_) connect(list_, &QQuickItem::windowChanged, this, &ListTabOrder::watchWindow);
    watchWindow();
    emit listChanged();
}

void ListTabOrder::watchWindow() {
    if (window_) window_->removeEventFilter(this);
    window_ = list_ ? list_->window() : nullptr;
    // Ahead of the focused control, as Qt's own Tab handling is: no control here takes Tab.
    if (window_) window_->installEventFilter(this);
}

bool ListTabOrder::eventFilter(QObject* watched, QEvent* event) {
    if (watched != window_ || event->type() != QEvent::KeyPress) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    // Qt moves the focus on these keys only.
    if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) return false;
    if (key->key() == Qt::Key_Backtab) return moveFocus(false);
    if (key->key() == Qt::Key_Tab) return moveFocus(!(key->modifiers() & Qt::ShiftModifier));
    return false;
}

bool ListTabOrder::moveFocus(bool forward) {
    QQuickItem* content = contentItem();
    if (!list_ || !window_ || !content || !list_->isVisible()) return false;
    // Where Qt's own move starts: the focused control, or the window's start when the focus rests
    // on an item that takes none from Tab (a view whose focused control went away).
    QQuickItem* current = window_->activeFocusItem();
    while (current && current != window_->contentItem() && !current->activeFocusOnTab()) current = current->parentItem();
    if (!current) current = window_->contentItem();
    QQuickItem* natural = current->nextItemInFocusChain(forward);
    if (!natural) return false;
    // Qt's chain also knows a row the list is still making, not laid out yet: any item in the
    // list's content counts as in the list, a row as the list has it.
    const bool fromList = content->isAncestorOf(current);
    const bool toList = content->isAncestorOf(natural);
    const int from = rowIndexOf(current);
    if ((!fromList && !toList) || (fromList && from < 0)) return false;
    if (from >= 0 && rowIndexOf(natural) == from) return false;
    const int target = from >= 0 ? from + (forward ? 1 : -1) : (forward ? 0 : count() - 1);
    if (target < 0 || target >= count()) {
        // Past the first or the last row the keys leave the list. Qt's chain follows the order in
        // which the list made its rows and may lead into another row first: go on past them.
        if (!toList) return false;
        QQuickItem* outside = natural;
        for (int step = 0; outside && content->isAncestorOf(outside) && step < 1000; ++step)
            outside = outside->nextItemInFocusChain(forward);
        if (!outside || content->isAncestorOf(outside)) return false;
        outside->forceActiveFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        return true;
    }
    QQuickItem* control = rowIndexOf(natural) == target ? natural : nullptr;
    if (!control) {
        QQuickItem* row = buildRow(target);
        control = row ? (forward ? firstControlIn(*row) : lastControlIn(*row)) : nullptr;
        if (!control) return false;
    }
    control->forceActiveFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    // The key is taken here, before a FocusScroll of the window may have seen it: show the control
    // without waiting for one to follow the focus.
    FocusScroll::showControl(*control, *list_);
    revealSectionHeader(target, *control);
    return true;
}

QQuickItem* ListTabOrder::contentItem() const {
    return list_ ? list_->property("contentItem").value<QQuickItem*>() : nullptr;
}

int ListTabOrder::count() const { return list_ ? list_->property("count").toInt() : 0; }

QQuickItem* ListTabOrder::rowAt(int index) const {
    QQuickItem* row = nullptr;
    if (list_) QMetaObject::invokeMethod(list_, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, row), Q_ARG(int, index));
    return row;
}

int ListTabOrder::rowIndexOf(const QQuickItem* item) const {
    const QQuickItem* content = contentItem();
    const QQuickItem* at = item;
    while (at && at->parentItem() != content) at = at->parentItem();
    if (!at || !content) return -1;
    for (int index = 0, rows = count(); index < rows; ++index) {
        if (rowAt(index) == at) return index;
    }
    return -1;
}

QQuickItem* ListTabOrder::buildRow(int index) {
    if (QQuickItem* row = rowAt(index)) return row;
    const QMetaObject& meta = *list_->metaObject();
    const int contain = meta.enumerator(meta.indexOfEnumerator("PositionMode")).keyToValue("Contain");
    QMetaObject::invokeMethod(list_, "positionViewAtIndex", Q_ARG(int, index), Q_ARG(int, contain));
    // A row the list makes across frames (one near its view) is finished now.
    QQmlEngine* engine = qmlEngine(list_);
    QQmlIncubationController* incubation = engine ? engine->incubationController() : nullptr;
    // Bounded, should a row ever make another without end.
    for (int turn = 0; turn < 1000; ++turn) {
        QMetaObject::invokeMethod(list_, "forceLayout");
        if (QQuickItem* row = rowAt(index)) return row;
        if (!incubation || incubation->incubatingObjectCount() == 0) return nullptr;
        incubation->incubateFor(incubationSliceMs);
    }
    return nullptr;
}

QQuickItem* ListTabOrder::sectionHeaderOf(int index) const {
    const QQuickItem* row = rowAt(index);
    QQuickItem* content = contentItem();
    if (!row || !content) return nullptr;
    const bool vertical = list_->property("orientation").toInt() == Qt::Vertical;
    const QQuickItem* before = index > 0 ? rowAt(index - 1) : nullptr;
    // The list puts a section's header right against the start of its first row.
    for (QQuickItem* child : content->childItems()) {
        if (child == row || child == before || !child->isVisible()) continue;
        const QRectF header(child->position(), child->size());
        const QRectF box(row->position(), row->size());
        const bool against =
            vertical
                ? std::abs(header.bottom() - box.top()) < 0.5 && header.left() < box.right() && box.left() < header.right()
                : std::abs(header.right() - box.left()) < 0.5 && header.top() < box.bottom() && box.top() < header.bottom();
        if (against) return child;
    }
    return nullptr;
}

void ListTabOrder::revealSectionHeader(int index, QQuickItem& focused) {
    for (int pass = 0; pass < FocusScroll::maxPasses; ++pass) {
        FocusScroll::settle(focused, *list_);
        const QQuickItem* header = sectionHeaderOf(index);
        if (!header) return;
        const QRectF both =
            FocusScroll::ringBox(focused, *list_).united(header->mapRectToItem(list_, header->boundingRect()));
        if (both.width() > list_->width() || both.height() > list_->height()) return;
        if (!FocusScroll::reveal(*list_, both)) return;
    }
}

}  // namespace tessaphone::app
