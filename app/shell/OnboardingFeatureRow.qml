import QtQuick
import Tessaphone.Ui

// One feature of the welcome page: its symbol on a tinted tile, then what it does.
Row {
    id: root

    property string icon
    property string text
    property color tint

    spacing: 12

    Rectangle {
        anchors.verticalCenter: parent.verticalCenter
        width: 28
        height: 28
        radius: 7
        color: Qt.rgba(root.tint.r, root.tint.g, root.tint.b, 0.12)

        Icon {
            anchors.centerIn: parent
            name: root.icon
            size: 13
            color: root.tint
        }
    }

    PlainText {
        anchors.verticalCenter: parent.verticalCenter
        text: root.text
        font.pixelSize: 12
        opacity: 0.8
    }
}
