import QtQuick
import QtQuick.Controls.Basic
import Tessaphone.Ui
import Tessaphone.Popover

// The application's volume, 0 to 2 in steps of 0.01. The slider keeps its own value
// (row.sliderVolume): while pressed it leads and writes every step, and once more on release;
// a change of the bound volume moves it only while it is not pressed. A move without a press
// (keys) writes at once, so that no step is lost.
ValueSlider {
    id: slider
    objectName: "volumeSlider"
    required property Item row
    readonly property string accessibleValue: AppRowRules.volumeAccessibilityValue(row.sliderVolume)

    from: 0
    to: 2
    stepSize: 0.01
    snapMode: Slider.SnapAlways
    implicitHeight: 14
    // The track runs the full width, so that the level meter under it is exactly as wide.
    leftPadding: 0
    rightPadding: 0
    source: row.sliderVolume
    tint: AppRowRules.tintColor(Theme.palette, AppRowRules.volumeTint(row.volume), Theme.palette.accent)
    enabled: !row.isMuted
    opacity: row.isMuted ? 0.35 : 1
    accessibleName: row.app.name + " volume"
    Accessible.description: accessibleValue

    Component.onCompleted: row.sliderVolume = row.volume

    onPressedChanged: {
        row.isDraggingVolume = pressed
        if (!pressed) row.volumeWritten(row.sliderVolume)
    }
    onUserMoved: (value) => {
        row.sliderVolume = value
        row.volumeWritten(value)
    }

    Connections {
        target: slider.row
        function onVolumeChanged() {
            if (!slider.row.isDraggingVolume) slider.row.sliderVolume = slider.row.volume
        }
    }
}
