#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlregistration.h>

namespace tessaphone::app {

// What a control wants shown with it when it takes the keyboard focus in a scrolled view: its
// read-out, where that lies outside the control; and the showing of an item on request.
//
//   BandHandle { FocusScroll.alongWith: valueText }
//   onSwitchedOn: FocusScroll.showInView()
class FocusScrollAttached : public QObject {
    Q_OBJECT
    QML_ANONYMOUS

    Q_PROPERTY(QQuickItem* alongWith READ alongWith WRITE setAlongWith NOTIFY alongWithChanged)

public:
    explicit FocusScrollAttached(QObject* parent = nullptr);

    QQuickItem* alongWith() const { return alongWith_; }
    void setAlongWith(QQuickItem* item);

    // Scrolls the view around this item (the nearest Flickable or ListView) to show the item
    // whole, as a control is shown that takes the keyboard focus: for what opens under a control
    // the user switched (the gate's threshold line under its switch).
    Q_INVOKABLE void showInView();

signals:
    void alongWithChanged();

private:
    QPointer<QQuickItem> alongWith_;
};

// Scrolls `flickable` (a Flickable, ListView or a ScrollView's flickable) so that a control in
// it that takes the keyboard focus is shown whole with its focus ring, and with the item it names
// in FocusScroll.alongWith where both fit: a keyboard user sees what Tab reached.
// It follows the focus only while the keyboard leads, from a key press until the pointer is
// used, the window is resized or it loses the focus: a focus that comes back with the window, or
// that a click, a resize or a rebuilt view moves, leaves the view where the user scrolled it.
//
//   FocusScroll { flickable: list }
class FocusScroll : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_ATTACHED(tessaphone::app::FocusScrollAttached)

    Q_PROPERTY(QQuickItem* flickable READ flickable WRITE setFlickable NOTIFY flickableChanged)

public:
    // The focus ring lies a pixel outside its control; this much room around the control shows
    // the ring whole with a pixel of air.
    static constexpr double ringRoom = 2;
    // Scrolls to show one control, each measured after the layout the scroll before brought.
    static constexpr int maxPasses = 4;

    explicit FocusScroll(QObject* parent = nullptr);

    static FocusScrollAttached* qmlAttachedProperties(QObject* object);

    QQuickItem* flickable() const { return flickable_; }
    void setFlickable(QQuickItem* flickable);

    // The content position along one axis that shows [itemStart, itemEnd] (in view
    // coordinates at `position`) inside a view of `length`, moving as little as possible, kept
    // within [first, last]; `position` when the item is shown whole already. An item longer than
    // the view shows its start.
    static double shown(double position, double length, double itemStart, double itemEnd, double first, double last);

    // Scrolls `flickable` as little as possible to show `box` (in the flickable's coordinates);
    // whether it moved.
    static bool reveal(QQuickItem& flickable, const QRectF& box);
    // `item`'s box in `flickable`'s coordinates where the layout puts it, without the scale or
    // move of an entrance animation that is still running: where it will show.
    static QRectF placeIn(const QQuickItem& item, const QQuickItem& flickable);
    // placeIn with room for its focus ring.
    static QRectF ringBox(const QQuickItem& item, const QQuickItem& flickable);
    // Lays out now what the next frame would, from `flickable` down to `item`: keys pressed
    // quicker than frames come (a busy machine) reach items that a key before built or moved.
    static void settle(QQuickItem& item, QQuickItem& flickable);
    // Scrolls `flickable` to show the control `item` in it whole with its focus ring, and with its
    // FocusScroll.alongWith item where both fit: what follows the focus while the keyboard leads,
    // and what a key handler that moves the focus itself does for the control it moved it to.
    static void showControl(QQuickItem& item, QQuickItem& flickable);

signals:
    void flickableChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void watchWindow();
    void follow();

    QPointer<QQuickItem> flickable_;
    QPointer<QQuickWindow> window_;
    bool keyboardLeads_ = false;
};

}  // namespace tessaphone::app
