import QtQuick
import Tessaphone.Ui
import Tessaphone.Popover

// Starts and stops the application's recording; its face pulses while a recording runs.
PlainButton {
    id: button
    objectName: "recordButton"
    required property AppRowBase row
    readonly property bool recording: row.isRecording

    implicitWidth: 20
    implicitHeight: 20
    toolTip: recording ? "Stop recording" : "Record audio"
    accessibleName: recording ? "Stop recording " + OutsideText.isolated(row.app.name)
                              : "Record " + OutsideText.isolated(row.app.name) + " audio"
    Accessible.description: recording ? "Recording, " + Format.durationOf(row.recordingDuration) : "Not recording"

    contentItem: Item {
        opacity: button.recording ? 0.6 + 0.4 * button.row.pulseLevel : 1

        Rectangle {
            anchors.centerIn: parent
            width: 20; height: 20; radius: 10
            color: button.recording ? Theme.palette.red : AppRowRules.faded(Theme.primary, 0.08)
        }
        // Stop mark while recording, record mark otherwise.
        Rectangle {
            anchors.centerIn: parent
            width: button.recording ? 8 : 9
            height: width
            radius: button.recording ? 2 : 4.5
            color: button.recording ? "white" : Theme.palette.red
        }
    }
    onClicked: row.toggleRecording()
}
