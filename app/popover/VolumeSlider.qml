import QtQuick
import QtQuick.Controls.Basic
import Tessaphone.Ui
import Tessaphone.Popover

// The application's volume, 0 to 2 in steps of 0.01: every step of a drag or a key writes at
// once, and the release writes once more.
ValueSlider {
    id: slider
    objectName: "volumeSlider"
    required property AppRowBase row
    readonly property string accessibleValue: AppRowRules.volumeAccessibilityValue(value)

    from: 0
    to: 2
    stepSize: 0.01
    snapMode: Slider.SnapAlways
    implicitHeight: 14
    // The track runs the full width, so that the level meter under it is exactly as wide.
    leftPadding: 0
    rightPadding: 0
    source: row.volume
    tint: AppRowRules.tintColor(Theme.palette, AppRowRules.volumeTint(row.volume), Theme.palette.accent)
    enabled: !row.isMuted
    opacity: row.isMuted ? 0.35 : 1
    accessibleName: OutsideText.isolated(row.app.name) + " volume"
    Accessible.description: accessibleValue

    onUserMoved: (value) => row.volumeWritten(value)
    onUserReleased: (value) => row.volumeWritten(value)
}
