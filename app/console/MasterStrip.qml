import QtQuick
import Tessaphone.Control
import Tessaphone.Ui
import Tessaphone.Console

// The console's master volume. While dragged it writes the devices at most once per 0.033 s and
// leaves the controller's master volume alone; the release sets it once. A keyboard
// move sets it at once.
Row {
    id: strip

    required property MasterVolumeThrottle throttle

    spacing: 8

    PlainText {
        anchors.verticalCenter: parent.verticalCenter
        text: "Master"
        font.pixelSize: 11
        font.weight: Font.DemiBold
        color: Theme.toneColor("secondary", 0.7, Theme.palette)
    }
    ValueSlider {
        id: slider
        objectName: "masterSlider"
        anchors.verticalCenter: parent.verticalCenter
        width: 120
        from: 0
        to: 1
        source: Mixer.masterVolume
        tint: Theme.palette.accent
        accessibleName: "Master volume"
        Accessible.description: ConsoleText.masterLevel(slider.value)
        onUserMoved: (value) => {
            if (!pressed) Mixer.setMasterVolume(value)
            else if (strip.throttle.admit()) Mixer.queueMasterVolumeWrite(value)
        }
        onUserReleased: (value) => Mixer.setMasterVolume(value)
    }
    PlainText {
        objectName: "masterLevel"
        anchors.verticalCenter: parent.verticalCenter
        width: 50
        horizontalAlignment: Text.AlignRight
        text: ConsoleText.masterLevel(slider.value)
        font.pixelSize: 12
        font.bold: true
        font.family: Theme.monospaceFamily
        color: Theme.toneColor("primary", 0.7, Theme.palette)
    }
}
