import QtQuick
import Tessaphone.Ui

// Last page of the introduction.
Item {
    Column {
        anchors.centerIn: parent
        topPadding: 24
        spacing: 16

        DiagonalGradientSymbol {
            objectName: "readySymbol"
            anchors.horizontalCenter: parent.horizontalCenter
            name: "sparkles"
            size: 44
            startColor: Theme.palette.gradientStart
            endColor: Theme.palette.gradientEnd
        }

        PlainText {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Ready to explore"
            font.pixelSize: 20
            font.bold: true
        }
    }
}
