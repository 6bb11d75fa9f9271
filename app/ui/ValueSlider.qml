import QtQuick
import QtQuick.Controls.Basic
import Tessaphone.Ui

// A slider that shows the controller's value and writes only when the user moves it (drag,
// click or keys): `userMoved(value)` at every move, and `userReleased(value)` when a press ends,
// with the value the slider showed then. The wheel is not a move: it passes to the view that
// holds the slider and scrolls it, so scrolling a list of sliders changes nothing.
// The one rule of every slider: while pressed, the slider leads (a change of the controller's
// value from elsewhere does not move it under the pointer); after a move without a press (keys)
// and at the release it shows the controller's value again. The slider never writes back a value
// of its own: Qt clamps a value outside from…to, and a two-way binding would store the clamped
// value.
// A screen reader reads the range and the value, and sets the value directly: a value set so,
// which no move of the slider's own follows, is the user's move as a key's is (`userMoved`, at
// the nearest step), after which the slider shows the controller's value again.
//
//   ValueSlider { source: Mixer.masterVolume; onUserMoved: (v) => Mixer.setMasterVolume(v) }
Slider {
    id: control

    // The controller's value; the slider's own `value` follows it.
    property real source: 0
    property color tint: Theme.palette.accent
    property string accessibleName: ""
    // The names under which Qt's accessibility bridge reads a slider's range.
    readonly property real minimumValue: from
    readonly property real maximumValue: to

    signal userMoved(real value)
    signal userReleased(real value)

    function showSource() { control.value = Qt.binding(function() { return control.source }) }

    // The value the slider shows for the controller's: Qt keeps it within from…to.
    function shownSource() { return Math.max(Math.min(from, to), Math.min(Math.max(from, to), source)) }

    // Set by a change of value that neither the controller nor the pointer made; a key's move
    // clears it at once (Qt sets the value first, then reports the move).
    property var outsideValue: undefined

    function applyOutsideValue() {
        const wanted = control.outsideValue
        control.outsideValue = undefined
        if (wanted === undefined || control.pressed || control.value !== wanted) return
        if (control.enabled && wanted !== control.shownSource()) {
            const stepped = control.stepSize > 0
                ? control.from + Math.round((wanted - control.from) / control.stepSize) * control.stepSize : wanted
            control.userMoved(Math.max(Math.min(control.from, control.to),
                                       Math.min(Math.max(control.from, control.to), stepped)))
        }
        control.showSource()
    }

    value: source
    wheelEnabled: false
    // Qt places the pointer along the track less the handle; a track shorter than its handle
    // would run the value against the pointer. A narrow slider gives up padding and handle size
    // so that its track always stays longer than its handle.
    leftPadding: Math.min(6, Math.max(0, width) / 4)
    rightPadding: leftPadding
    // The width a layout asks of it stays what the usual padding makes, so that the narrow
    // padding, which follows the width, never feeds back into the layout that sets the width.
    implicitWidth: 12
    focusPolicy: Qt.StrongFocus
    Accessible.name: accessibleName

    // A screen reader's Increase and Decrease are a key's move (Qt's accessibility bridge runs
    // them through these; its own would add a step of 0 to a slider without one).
    function accessibleIncreaseAction() { if (control.enabled) { control.increase(); control.moved() } }
    function accessibleDecreaseAction() { if (control.enabled) { control.decrease(); control.moved() } }

    onValueChanged: {
        if (control.pressed || isNaN(control.value) || control.value === control.shownSource()) return
        control.outsideValue = control.value
        Qt.callLater(control.applyOutsideValue) // qmllint disable type
    }
    // A new range clamps the shown value anew: the controller's value, not a value of its own.
    onFromChanged: control.showSource()
    onToChanged: control.showSource()
    onMoved: {
        control.outsideValue = undefined
        control.userMoved(control.value)
        if (!control.pressed) control.showSource()
    }
    onPressedChanged: {
        if (control.pressed) {
            // Let go of the controller's value until the release.
            control.value = control.value
        } else {
            control.userReleased(control.value)
            control.showSource()
        }
    }

    background: Rectangle {
        x: control.leftPadding
        y: control.topPadding + control.availableHeight / 2 - height / 2
        width: control.availableWidth
        height: 4
        radius: 2
        color: Qt.rgba(1, 1, 1, 0.1)

        Rectangle {
            width: control.visualPosition * parent.width
            height: parent.height
            radius: 2
            color: control.tint
        }
    }
    handle: Rectangle {
        x: control.leftPadding + control.visualPosition * (control.availableWidth - width)
        y: control.topPadding + control.availableHeight / 2 - height / 2
        width: Math.min(12, Math.max(0, control.availableWidth) / 2)
        height: width
        radius: width / 2
        color: control.pressed ? Qt.rgba(0.9, 0.9, 0.9, 1) : "white"

        FocusMark { shown: control.visualFocus; radius: 7 }
    }
}
