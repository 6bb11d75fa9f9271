import QtQuick
import Tessaphone.Ui

// One numbered step of the second page: a round badge with the number, a title and a line below.
Row {
    id: root

    property string number
    property string title
    property string subtitle
    property color badgeColor

    spacing: 10

    Rectangle {
        id: badge
        width: 24
        height: 24
        radius: 12
        color: root.badgeColor

        PlainText {
            anchors.centerIn: parent
            text: root.number
            font.pixelSize: 12
            font.bold: true
            color: "white"
        }
    }

    Column {
        width: root.width - badge.width - root.spacing
        spacing: 2

        PlainText {
            width: parent.width
            text: root.title
            font.pixelSize: 12
            font.weight: Font.DemiBold
            wrapMode: Text.WordWrap
        }
        PlainText {
            width: parent.width
            text: root.subtitle
            font.pixelSize: 11
            color: Theme.secondary
            wrapMode: Text.WordWrap
        }
    }
}
