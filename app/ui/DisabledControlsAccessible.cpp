#include "DisabledControlsAccessible.h"

#include <QAccessible>
#include <QQuickItem>
#include <QtQuick/private/qaccessiblequickitem_p.h>
#include <QtQuick/private/qquickitem_p.h>

namespace tessaphone::app {

namespace {

// Qt's own interface of an item, with the state of an item that is not enabled.
class EnabledStateItemAccessible final : public QAccessibleQuickItem {
public:
    using QAccessibleQuickItem::QAccessibleQuickItem;

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleQuickItem::state();
        if (!item()->isEnabled()) {
            state.disabled = true;
            state.focusable = false;
        }
        return state;
    }
};

// Asked with the item's most derived class first, so it answers before Qt's own factory (which
// answers at QQuickItem) for every item Qt would give its plain interface. Pages keep the
// interface Qt Quick Controls give them.
QAccessibleInterface* enabledStateFactory(const QString&, QObject* object) {
    auto* item = qobject_cast<QQuickItem*>(object);
    if (!item || !QQuickItemPrivate::get(item)->isAccessible || object->inherits("QQuickPage")) return nullptr;
    return new EnabledStateItemAccessible(item);
}

}  // namespace

void reportDisabledControls() { QAccessible::installFactory(enabledStateFactory); }

}  // namespace tessaphone::app
