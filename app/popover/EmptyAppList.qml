import QtQuick
import Tessaphone.Ui
import Tessaphone.Popover

// Shown instead of the list while no application is listed.
Item {
    Column {
        anchors.centerIn: parent
        spacing: 12

        Icon {
            anchors.horizontalCenter: parent.horizontalCenter
            name: "speaker.slash"
            size: 32
            color: AppRowRules.faded(Theme.secondary, 0.6)
            gradientEnd: AppRowRules.faded(Theme.secondary, 0.3)
        }
        PlainText {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "No audio apps detected"
            font.pixelSize: Theme.subheadlineSize
            color: AppRowRules.faded(Theme.primary, 0.75)
        }
        PlainText {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Play audio in any app to see it here"
            font.pixelSize: Theme.caption2Size
            color: AppRowRules.faded(Theme.primary, 0.75)
        }
    }
}
