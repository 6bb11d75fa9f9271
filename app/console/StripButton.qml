import QtQuick
import Tessaphone.Ui
import Tessaphone.Console

// Mute, Solo and Rec of a strip: symbol over label, 34 × 34, in the colour while on.
PlainButton {
    id: button

    property string symbol
    property string label
    property bool active
    property color colour

    readonly property color ink: active ? colour : Qt.rgba(1, 1, 1, 0.85 * 0.45)

    implicitWidth: 34
    implicitHeight: 34
    accessibleName: label

    contentItem: Column {
        spacing: 2
        topPadding: 4
        Icon {
            anchors.horizontalCenter: parent.horizontalCenter
            name: button.symbol
            size: 12
            color: button.ink
        }
        PlainText {
            anchors.horizontalCenter: parent.horizontalCenter
            text: button.label
            font.pixelSize: 8
            font.bold: true
            color: button.ink
        }
    }
    background: Rectangle {
        radius: 5
        color: button.active ? Qt.rgba(button.colour.r, button.colour.g, button.colour.b, 0.2) : Qt.rgba(1, 1, 1, 0.025)
        border.color: button.active ? Qt.rgba(button.colour.r, button.colour.g, button.colour.b, 0.5) : Qt.rgba(1, 1, 1, 0.06)
        border.width: 0.5
    }
}
