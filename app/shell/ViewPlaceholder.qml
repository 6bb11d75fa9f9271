import QtQuick
import Tessaphone.Ui

// Stands in a frame for a view that a later part of the program brings.
Rectangle {
    id: placeholder

    property string viewName
    property string summary

    implicitWidth: 340
    implicitHeight: 200
    color: "transparent"

    Column {
        anchors.centerIn: parent
        width: parent.width - 40
        spacing: 10

        Icon {
            anchors.horizontalCenter: parent.horizontalCenter
            name: "AppIcon"
            size: 48
        }
        GradientText {
            anchors.horizontalCenter: parent.horizontalCenter
            text: placeholder.viewName
            font.family: Theme.fontFamily
            font.pixelSize: Theme.title3Size
            font.bold: true
            startColor: Theme.palette.gradientStart
            endColor: Theme.palette.gradientEnd
        }
        PlainText {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: placeholder.summary
            color: Theme.secondary
            font.pixelSize: Theme.captionSize
        }
    }
}
