import QtQuick
import Tessaphone.Shell

// The program's own icon, cut to a rounded square and casting a soft shadow downwards.
Item {
    id: root

    property real size: 80
    property real cornerRadius: 18
    property real shadowOpacity: 0.3
    property real shadowRadius: 12
    property real shadowOffset: 4

    implicitWidth: size
    implicitHeight: size

    // Larger than the icon by the shadow's reach on every side.
    ShadowedAppIcon {
        readonly property real reach: root.shadowRadius + root.shadowOffset
        x: -reach
        y: -reach
        width: root.width + 2 * reach
        height: root.height + 2 * reach
        margin: reach
        cornerRadius: root.cornerRadius
        shadowOpacity: root.shadowOpacity
        shadowRadius: root.shadowRadius
        shadowOffset: root.shadowOffset
    }
}
