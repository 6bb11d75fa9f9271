import QtQuick
import Qt5Compat.GraphicalEffects
import Tessaphone.Ui

// A symbol filled with a gradient from its top-left corner to its bottom-right one.
Icon {
    id: root

    property color startColor
    property color endColor

    color: "white"
    // The symbol's shape, drawn into a layer, masks the gradient.
    layer.enabled: true
    layer.effect: LinearGradient {
        start: Qt.point(0, 0)
        end: Qt.point(width, height)
        gradient: Gradient {
            GradientStop { position: 0; color: root.startColor }
            GradientStop { position: 1; color: root.endColor }
        }
    }
}
