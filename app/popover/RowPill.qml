import QtQuick
import Tessaphone.Ui
import Tessaphone.Popover

// A small rounded chip that carries a button's or a menu's label.
Rectangle {
    property real horizontalPadding: 6
    property real verticalPadding: 2
    property alias spacing: layout.spacing
    default property alias content: layout.data

    implicitWidth: layout.implicitWidth + 2 * horizontalPadding
    implicitHeight: layout.implicitHeight + 2 * verticalPadding
    radius: 4

    Row {
        id: layout
        anchors.centerIn: parent
    }
}
