import QtQuick
import Tessaphone.Ui

// A hairline that fades out towards both ends, inset 20 points.
Item {
    width: parent ? parent.width : 0
    height: 1

    Rectangle {
        anchors.fill: parent
        anchors.leftMargin: 20
        anchors.rightMargin: 20
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: "transparent" }
            GradientStop { position: 0.5; color: Qt.rgba(Theme.primary.r, Theme.primary.g, Theme.primary.b, Theme.primary.a * 0.08) }
            GradientStop { position: 1; color: "transparent" }
        }
    }
}
