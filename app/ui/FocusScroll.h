#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlregistration.h>

namespace tessaphone::app {

// Scrolls `flickable` (a Flickable, ListView or a ScrollView's flickable) so that a control in
// it that takes the keyboard focus is shown whole: a keyboard user sees what Tab reached.
// It follows the focus only while the keyboard leads, from a key press until the pointer is
// used, the window is resized or it loses the focus: a focus that comes back with the window, or
// that a click, a resize or a rebuilt view moves, leaves the view where the user scrolled it.
//
//   FocusScroll { flickable: list }
class FocusScroll : public QObject {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QQuickItem* flickable READ flickable WRITE setFlickable NOTIFY flickableChanged)

public:
    explicit FocusScroll(QObject* parent = nullptr);

    QQuickItem* flickable() const { return flickable_; }
    void setFlickable(QQuickItem* flickable);

    // The content position along one axis that shows [itemStart, itemEnd] (in view
    // coordinates at `position`) inside a view of `length`, moving as little as possible, kept
    // within [first, last]; `position` when the item is shown whole already. An item longer than
    // the view shows its start.
    static double shown(double position, double length, double itemStart, double itemEnd, double first, double last);

signals:
    void flickableChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void watchWindow();
    void follow();
    void scroll(const char* positionName, const char* originName, const char* sizeName, const char* startMargin,
                const char* endMargin, double viewLength, double itemStart, double itemEnd);

    QPointer<QQuickItem> flickable_;
    QPointer<QQuickWindow> window_;
    bool keyboardLeads_ = false;
};

}  // namespace tessaphone::app
