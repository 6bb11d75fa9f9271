import QtQuick
import QtQuick.Layouts
import Tessaphone.Ui
import Tessaphone.Popover

// Shown while recording: a pulsing red dot, "REC" and the elapsed time.
RowLayout {
    id: indicator
    required property AppRowBase row

    spacing: 6

    Rectangle {
        implicitWidth: 6; implicitHeight: 6; radius: 3
        color: Theme.palette.red
        opacity: 0.4 + 0.6 * indicator.row.pulseLevel
    }
    PlainText {
        text: "REC"
        font.pixelSize: 9; font.bold: true; font.family: Theme.monospaceFamily
        color: Theme.palette.red
    }
    PlainText {
        objectName: "recordingTime"
        text: Format.durationOf(indicator.row.recordingDuration)
        font.pixelSize: 9; font.weight: Font.Medium; font.family: Theme.monospaceFamily
        color: AppRowRules.faded(Theme.primary, 0.75)
    }
    Item { Layout.fillWidth: true }
}
