import QtQuick
import QtQuick.Layouts
import Tessaphone.Ui
import Tessaphone.Popover

// The row's header line: application icon, name, tap button and, when tapped, record button.
RowLayout {
    id: header
    required property AppRowBase row

    spacing: 10

    RowAppIcon {
        source: header.row.app.icon || ""
    }

    PlainText {
        objectName: "appName"
        Layout.fillWidth: true
        text: OutsideText.isolated(header.row.app.name)
        font.pixelSize: Theme.subheadlineSize
        font.weight: Font.Medium
        elide: Text.ElideRight
        maximumLineCount: 1
    }

    PlainButton {
        id: tapButton
        objectName: "tapButton"
        readonly property bool tapped: header.row.isTapped
        implicitWidth: 20
        implicitHeight: 20
        toolTip: tapped ? "Remove audio tap" : "Tap this app's audio"
        accessibleName: tapped ? "Remove tap from " + OutsideText.isolated(header.row.app.name)
                              : "Tap " + OutsideText.isolated(header.row.app.name) + " audio"
        Accessible.description: tapped ? "Double tap to stop controlling this app's audio"
                                       : "Double tap to control this app's volume and effects"
        contentItem: Icon {
            name: tapButton.tapped ? "waveform.circle.fill" : "waveform.circle"
            size: 18
            color: tapButton.tapped ? Theme.palette.gradientStart : AppRowRules.faded(Theme.secondary, 0.8)
            gradientEnd: tapButton.tapped ? Theme.palette.gradientEnd : AppRowRules.faded(Theme.secondary, 0.8)
        }
        onClicked: header.row.toggleTap()
    }

    RecordButton {
        visible: header.row.isTapped
        row: header.row
    }
}
