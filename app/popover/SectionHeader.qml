import QtQuick
import Tessaphone.Ui
import Tessaphone.Popover

// The title of one section of the application list, in capitals, with its count in a badge.
Item {
    id: header

    property string title
    property int count
    // Sections after the first stand a little apart.
    property real extraTopPadding: 0

    implicitWidth: line.implicitWidth + 20
    implicitHeight: line.implicitHeight + 8 + 3 + extraTopPadding

    Row {
        id: line
        x: 10
        y: 8 + header.extraTopPadding
        spacing: 6

        PlainText {
            objectName: "sectionTitle"
            anchors.verticalCenter: parent.verticalCenter
            text: header.title.toUpperCase()
            font.pixelSize: 10
            font.weight: Font.DemiBold
            font.letterSpacing: 1.0
            color: AppRowRules.faded(Theme.primary, 0.75)
        }

        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            width: badge.implicitWidth + 10
            height: badge.implicitHeight + 2
            radius: height / 2
            color: AppRowRules.faded(Theme.primary, 0.05)

            PlainText {
                id: badge
                objectName: "sectionCount"
                anchors.centerIn: parent
                text: Format.format("%lld", header.count)
                font.pixelSize: 9
                font.bold: true
                color: AppRowRules.faded(Theme.primary, 0.75)
            }
        }
    }
}
