import QtQuick
import Tessaphone.Control
import Tessaphone.Ui
import Tessaphone.Console

// The console's master volume. While dragged it writes the devices at most once per 0.033 s and
// leaves the controller's master volume alone; the release sets it once. A keyboard
// move sets it at once. Outside changes move the slider only while it is not dragged.
Row {
    id: strip

    property Item view

    spacing: 8

    Component.onCompleted: view.localConsoleMasterVol = Mixer.masterVolume

    Connections {
        target: Mixer
        function onMasterVolumeChanged() {
            if (!strip.view.isDraggingConsoleMaster) strip.view.localConsoleMasterVol = Mixer.masterVolume
        }
    }

    PlainText {
        anchors.verticalCenter: parent.verticalCenter
        text: "Master"
        font.pixelSize: 11
        font.weight: Font.DemiBold
        color: strip.view.tone("secondary", 0.7)
    }
    ValueSlider {
        id: slider
        objectName: "masterSlider"
        anchors.verticalCenter: parent.verticalCenter
        width: 120
        from: 0
        to: 1
        source: strip.view.localConsoleMasterVol
        tint: Theme.palette.accent
        accessibleName: "Master volume"
        onPressedChanged: {
            if (pressed) {
                strip.view.isDraggingConsoleMaster = true
            } else if (strip.view.isDraggingConsoleMaster) {
                strip.view.isDraggingConsoleMaster = false
                Mixer.setMasterVolume(strip.view.localConsoleMasterVol)
            }
        }
        onUserMoved: (value) => {
            strip.view.localConsoleMasterVol = value
            if (pressed) {
                strip.view.isDraggingConsoleMaster = true
                if (strip.view.lastConsoleMasterWriteTime.admit()) Mixer.queueMasterVolumeWrite(value)
            } else {
                Mixer.setMasterVolume(value)
            }
        }
    }
    PlainText {
        objectName: "masterLevel"
        anchors.verticalCenter: parent.verticalCenter
        width: 50
        horizontalAlignment: Text.AlignRight
        text: ConsoleText.masterLevel(strip.view.localConsoleMasterVol)
        font.pixelSize: 12
        font.bold: true
        font.family: Theme.monospaceFamily
        color: strip.view.tone("primary", 0.7)
    }
}
