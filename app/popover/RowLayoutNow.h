#pragma once

#include <QObject>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace tessaphone::app {

// Lays out a row at once, as the next frame's polish would: its layouts take their children's
// sizes only then, so a row the list makes while it lays itself out would have a height that is
// not yet its own when the list places it, and grow under the list afterwards.
//
//   Component.onCompleted: RowLayoutNow.settle(row)
class RowLayoutNow : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    // Enough for a layout whose arrangement changes a child's height (text that wraps) to settle.
    static constexpr int maxPasses = 4;

    explicit RowLayoutNow(QObject* parent = nullptr);

    // Polishes the layouts in `item` (and `item` if it is one), the innermost first, until its
    // implicit size holds.
    Q_INVOKABLE static void settle(QQuickItem* item);
};

}  // namespace tessaphone::app
