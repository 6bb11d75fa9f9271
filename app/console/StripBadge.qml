import QtQuick
import Tessaphone.Ui
import Tessaphone.Console

// A processing badge of a strip ("NG", "EQ", "CMP"): coloured while its stage is on.
Rectangle {
    id: badge

    property string text
    property bool active
    property color colour

    implicitWidth: label.implicitWidth + 10
    implicitHeight: label.implicitHeight + 5
    radius: 3
    color: active ? Qt.rgba(colour.r, colour.g, colour.b, 0.12) : "transparent"
    border.color: active ? Qt.rgba(colour.r, colour.g, colour.b, 0.3) : Qt.rgba(1, 1, 1, 0.04)
    border.width: 0.5

    PlainText {
        id: label
        anchors.centerIn: parent
        text: badge.text
        font.pixelSize: 9
        font.weight: Font.Black
        font.family: Theme.monospaceFamily
        color: badge.active ? badge.colour : Qt.rgba(1, 1, 1, 0.85 * 0.3)
    }
}
