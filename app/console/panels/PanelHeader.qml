import QtQuick
import Tessaphone.Ui
import Tessaphone.Console.Panels

// The header row of a channel card: its symbol (12 semibold, the card's colour at 0.6) and its
// title (12 bold, secondary at 0.65) at the leading edge.
Row {
    id: header

    property string icon: ""
    property string title: ""
    property color color: Theme.primary

    spacing: 6

    Icon {
        objectName: "panelHeaderIcon"
        name: header.icon
        size: 12
        color: Qt.rgba(header.color.r, header.color.g, header.color.b, header.color.a * 0.6)
        anchors.verticalCenter: parent.verticalCenter
    }
    PlainText {
        text: header.title
        font.pixelSize: 12
        font.bold: true
        color: Theme.toneColor("secondary", 0.65, Theme.palette)
        anchors.verticalCenter: parent.verticalCenter
    }
}
